// Table files of the engine's table store: a store written as fixed-width
// table text, CSV and spreadsheet XML, the files zipped, the archive read
// back and the text file loaded into a fresh store, which must hold the
// same tables.
//
//   table_files_example OUTPUT_DIR
//
// Exit 0 when everything read back as written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core_common/CoreSession.h"
#include "core_common/CoreUtfConverter.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_helpers/CoreZipStream.h"
#include "core_supervisor/CoreGlobalInit.h"
#include "table_files_store.h"
#include "vedivodo/rm_fileconnector.h"

namespace {

using CORE::CoreString;

CoreString wide(const std::string& s) {
  return CORE::CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(s.c_str()));
}

bool sameTable(const RM::Table& a, const RM::Table& b) {
  if (a.getNbOfRows() != b.getNbOfRows() || !(a.getTableStructure() == b.getTableStructure())) return false;
  for (CORE::CoreSizeType r = 0; r < a.getNbOfRows(); ++r)
    for (CORE::CoreSizeType c = 0; c < a.getNbOfColumns(); ++c) {
      std::wostringstream x, y;
      a.getRow(r).output(x, c);
      b.getRow(r).output(y, c);
      if (x.str() != y.str()) return false;
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: table_files_example OUTPUT_DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  CORE::GlobalInit(CORE::library);
  int rc = 0;
  {
    CORE::CoreSession session(L"tables");
    CORE::CoreSession::setSession(&session);
    RM::VedivodO& rm = RM::VedivodO::current();
    table_files_example::fillStore(rm);
    RM::FileConnector fc;
    const bool written = fc.put(wide(dir + "/tables.txt"), rm, false, RM::FileConnector::TEXT) &&
                         fc.put(wide(dir + "/tables"), rm, false, RM::FileConnector::CSV) &&
                         fc.put(wide(dir + "/tables.xml"), rm, false, RM::FileConnector::EXCEL_XML);
    const bool zipped = COREHelpers::zipFiles(wide(dir), L"tables.zip", L"tables*", false);
    // The text file once more as a gzip stream.
    bool gzipped = false;
    {
      std::ifstream text(dir + "/tables.txt", std::ios::binary);
      std::ofstream gz(dir + "/tables.txt.gz", std::ios::binary);
      COREHelpers::ZipOStreamBuf zbuf(gz.rdbuf(), true, false);
      std::ostream zs(&zbuf);
      zs << text.rdbuf();
      gzipped = zbuf.finish();
    }
    std::cout << "written: " << (written ? "yes" : "no") << ", zipped: " << (zipped ? "yes" : "no") << "\n";
    // Back from the archive into a fresh store.
    std::ifstream in(dir + "/tables.zip", std::ios::binary);
    COREHelpers::ZipExtract archive(in);
    const CORE::CoreStringSet entries = archive.listFiles();
    std::cout << "archive entries: " << entries.size() << "\n";
    const bool extracted = archive.extractFileTo(L"tables.txt", wide(dir + "/tables_from_zip.txt").c_str());
    std::vector<CORE::CoreString> names;
    rm.getTableNames(names);
    CORE::CoreSession second(L"readback");
    CORE::CoreSession::setSession(nullptr);
    CORE::CoreSession::setSession(&second);
    RM::VedivodO& back = RM::VedivodO::current();
    const bool read = extracted && fc.get(wide(dir + "/tables_from_zip.txt"), back);
    std::size_t same = 0;
    for (const CoreString& n : names) {
      const RM::Table* t = back.getTable(n);
      CORE::CoreSession::setSession(nullptr);
      CORE::CoreSession::setSession(&session);
      const RM::Table* o = rm.getTable(n);
      if (t && o && sameTable(*o, *t)) ++same;
      CORE::CoreSession::setSession(nullptr);
      CORE::CoreSession::setSession(&second);
    }
    std::cout << "tables read back unchanged: " << same << " of " << names.size() << "\n";
    rc = written && zipped && gzipped && entries.size() >= 5 && read && same == names.size() ? 0 : 1;
    second.clear(true, true);
    CORE::CoreSession::setSession(nullptr);
    CORE::CoreSession::setSession(&session);
    session.clear(true, true);
    CORE::CoreSession::setSession(nullptr);
  }
  CORE::GlobalClear();
  return rc;
}
