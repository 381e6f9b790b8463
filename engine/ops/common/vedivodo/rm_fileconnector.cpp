/*
 * Moves whole tables between the store and UTF-8 files, leaving the formats themselves to the
 * text, XML and CSV converters. The short overloads of get and put fill in defaults and end in one
 * full version each, which opens the file, runs a converter, checks the outcome, and logs and
 * records the time. Success is judged by the number of tables written and the state of the stream
 * when saving, and by the reader's error count when loading. CSV output goes through putCsv, which
 * opens a further file per table.
 */
#include "vedivodo/rm_fileconnector.h"

#include <sys/stat.h>

#include <ostream>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreSession.h"
#include "core_helpers/CoreTimer.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vedivodo/rm_csvconverter.h"
#include "vedivodo/rm_messages.h"
#include "vedivodo/rm_smlconverter.h"
#include "vedivodo/rm_textconverter.h"

#include "CoreRunInfoTypes.h"

namespace RM {

namespace {
// Goes into the head of TEXT and EXCEL_XML files; the CSV overview has a head of its own.
const wchar_t* const kFileConnectorRevision = L"vedivodo/rm_fileconnector 1.0";

CORE::CoreRunInformationManager& fileConnectorRunInfo() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>();
}
}  // namespace

const CoreChar* FileConnector::FILE_TYPE2String(FILE_TYPE fileType) {
  switch (fileType) {
    case TEXT:
      return L"TEXT";
    case EXCEL_XML:
      return L"EXCEL_XML";
    case CSV:
      return L"CSV";
  }
  return L"<unknown file-type!>";
}

// Compares whole path components, not substrings. "a/../b.csv" is split into "a", ".." and "b.csv"
// and refused at the second, while "a..b.csv" is one component and accepted.
bool FileConnector::staysInDirectory(const CoreString& rest, bool dirEmpty) {
  if (rest.find(CoreChar(0)) != CoreString::npos) return false;  // no file name can hold it
  // Without a directory in front, a leading slash would make the path absolute. After a directory
  // such as "out/" it only doubles the slash, so it is allowed there.
  if (dirEmpty && !rest.empty() && rest[0] == L'/') return false;
  for (std::size_t from = 0;;) {
    const std::size_t to = rest.find(L'/', from);
    if (rest.compare(from, to == CoreString::npos ? CoreString::npos : to - from, L"..") == 0) return false;
    if (to == CoreString::npos) return true;
    from = to + 1;
  }
}

// ---------------------------------------------------------------- reader

bool FileConnector::Reader::open(const CoreString& url) {
  // Releases the stream of an earlier call, so one reader can open several files in turn.
  close();
  m_inputfile = new CORE::UTF8IFStream(url.c_str());
  if (!m_inputfile->good()) return false;
  // peek looks at the first character without consuming it, so the converter still gets the text
  // from its start.
  if (m_inputfile->peek() != std::char_traits<wchar_t>::eof()) return true;
  // Nothing to read: the file holds at most the byte-order mark (then it is
  // opened), or it is empty or missing.
  m_inputfile->clear();
  // Reached only when no character could be read. A size above 0 then means a file that holds no
  // text but does exist, which counts as opened with zero tables; size 0 or a failing stat counts
  // as an error.
  struct stat st {};
  return ::stat(static_cast<const char*>(CORE::CoreFilepath(url)), &st) == 0 && st.st_size > 0;
}

void FileConnector::Reader::close() {
  delete m_inputfile;
  m_inputfile = nullptr;
}

// ---------------------------------------------------------------- get

bool FileConnector::get(const CoreString& url, VedivodO& rm) { return get(url, rm, TEXT); }

bool FileConnector::get(const CoreString& url, VedivodO& rm, FILE_TYPE fileType) {
  CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  if (sv.isKWIBConnected()) {
    RMMessage(CORE::MSGMGR_WARN_LEVEL) << L"<RM> refused to read from '" << url << L"', since KWIB is connected";
    return false;
  }
  if (!m_reader.open(url)) {
    // open keeps its stream even when it fails, so it is released here and not held until the next
    // call.
    m_reader.close();
    RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> error opening file " << url << L" - aborting";
    return false;
  }
  RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> reading tables from " << url;
  COREHelpers::Timer timer;
  CoreSizeType count = 0;
  bool result = true;
  // The type is checked only after the file was opened, so this refusal still passes through the
  // close, the final log line and the time records below, with a count of 0.
  if (fileType == EXCEL_XML) {
    RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> reading RM-data in EXCEL-XML-format is not supported";
    result = false;
  } else {
    // CSV lands here too and is parsed as fixed-width text, so the per-table files that put writes
    // as CSV are not what this branch expects.
    TextConverter reader;
    count = reader.to(*m_reader.getStream(), rm);
    // Errors make the result false, but nothing here removes tables the converter has already put
    // into the store.
    if (reader.getNbOfErrors() > 0) {
      RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> " << reader.getNbOfErrors() << L" error(s) while reading " << url;
      result = false;
    }
  }
  m_reader.close();
  timer.stop();
  RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> finished reading tables from " << url << L" [" << count
                                     << L" tables, real time: " << timer.getElapsedRealTime() << L"s, CPU time: "
                                     << timer.getElapsedCPUTime() << L"s]";
  fileConnectorRunInfo().add(CORE::riAdd_fRM_FILE_READ_REAL_TIME, timer.getElapsedRealTime());
  fileConnectorRunInfo().add(CORE::riAdd_fRM_FILE_READ_CPU_TIME, timer.getElapsedCPUTime());
  return result;
}

// ---------------------------------------------------------------- put

bool FileConnector::put(const CoreString& file, VedivodO& rm) { return put(file, rm, false, TEXT); }

bool FileConnector::put(const CoreString& file, VedivodO& rm, bool bAppend, FILE_TYPE fileType) {
  std::vector<CoreString> names;
  rm.getTableNames(names);
  return put(file, names, rm, bAppend, fileType);
}

bool FileConnector::put(const CoreString& file, const std::vector<CoreString>& tableNames, VedivodO& rm, bool bAppend,
                        FILE_TYPE fileType) {
  const CoreChar* typeText = FILE_TYPE2String(fileType);
  if (fileType == CSV)
    RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> saving tables as CSV to " << file << L"+<table_name>.csv";
  else
    RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> saving tables as " << typeText << L" to " << file;
  const std::ios_base::openmode mode = bAppend ? std::ios_base::app : std::ios_base::trunc;
  // The last argument is true only for a new file: a byte-order mark belongs at the start of a
  // file, not in the middle of an appended one.
  CORE::UTF8OFStream fs(file.c_str(), mode, !bAppend);
  if (!fs.isOpen() || !fs.good()) {
    RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> couldn't open " << file << L" for writing";
    return false;
  }
  COREHelpers::Timer timer;
  CoreSizeType written = 0;
  if (fileType == EXCEL_XML) {
    fs << L"<?xml version='1.0'?>\n"
       << L"<!-- written by " << kFileConnectorRevision << L" -->\n"
       << L"<!-- take care when editing manually to keep the formatting of the tags -->\n"
       << L"\n"
       << L"<!-- If you need information regarding the xml-spreadsheet format please take a look into the MSDN "
          L"documentation -->\n"
       << L"<!-- FILE " << file << L" -->\n";
    SmlConverter sml;
    written = sml.from(fs, tableNames, rm, false);
  } else if (fileType == CSV) {
    written = putCsv(fs, file, tableNames, rm, bAppend);
  } else {
    fs << L"# written by " << kFileConnectorRevision << L"\n"
       << L"# take care when editing manually to keep the formatting of the columns\n"
       << L"#\n"
       << L"// FILE " << file << L"\n";
    written = writeStream(fs, tableNames, rm);
  }
  bool result = true;
  // This is how tables skipped along the way reach the caller: with three names and one refused by
  // putCsv, written is 2 and put returns false although the other two files exist.
  if (tableNames.size() != written) {
    RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> size of tableNames (" << tableNames.size()
                                        << L") and number of written tables (" << written << L") doesn't match!";
    result = false;
  }
  // Buffered output may fail only when it reaches the file, so the state is tested after the
  // flush.
  fs.flush();
  if (!fs.good()) {
    RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> writing " << file << L" failed";
    result = false;
  }
  timer.stop();
  RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> finished saving tables as " << typeText << L" to " << file << L" ["
                                     << written << L" tables, real time: " << timer.getElapsedRealTime()
                                     << L"s, CPU time: " << timer.getElapsedCPUTime() << L"s]";
  fileConnectorRunInfo().add(CORE::riAdd_fRM_FILE_WRITE_REAL_TIME, timer.getElapsedRealTime());
  fileConnectorRunInfo().add(CORE::riAdd_fRM_FILE_WRITE_CPU_TIME, timer.getElapsedCPUTime());
  return result;
}

CoreSizeType FileConnector::putCsv(CORE::UTF8OFStream& overview, const CoreString& file,
                                   const std::vector<CoreString>& tableNames, VedivodO& rm, bool bAppend) {
  // The directory keeps its slash so that names can simply be appended. "out/list" gives "out/"
  // and "list", and table T goes to "out/list_T.csv"; for "out/nooutput" it goes to "out/T.csv".
  const std::size_t slash = file.rfind(L'/');
  const CoreString dir = slash == CoreString::npos ? CoreString() : file.substr(0, slash + 1);
  const CoreString fileName = slash == CoreString::npos ? file : file.substr(slash + 1);
  overview << L"Conversion from Vedivodo tables format into csv format.\n"
           << L"Table -> csv-file containing the table\n"
           << L"The following tables have been converted:\n"
           << L"\n";
  const std::ios_base::openmode mode = bAppend ? std::ios_base::app : std::ios_base::trunc;
  CoreSizeType written = 0;
  for (const CoreString& name : tableNames) {
    // The table file lies in the overview's directory (a slash in a name
    // leads into a subdirectory of it, which must exist); a name whose file
    // would lie elsewhere ("..", or an absolute path) is not written.
    const CoreString rest = fileName == L"nooutput" ? name + L".csv" : fileName + L"_" + name + L".csv";
    if (!staysInDirectory(rest, dir.empty())) {
      RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> table name '" << name << L"' would name a CSV file outside "
                                          << (dir.empty() ? L"." : dir) << L" - table not written";
      continue;
    }
    const CoreString tableFile = dir + rest;
    CORE::UTF8OFStream ts(tableFile.c_str(), mode, false);
    // Skipped without a message of its own; the missing count makes put report the mismatch.
    if (!ts.isOpen()) continue;
    CsvConverter csv;
    const CoreSizeType n = csv.from(ts, std::vector<CoreString>{name}, rm);
    ts.flush();
    if (!ts.good()) {
      RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> writing " << tableFile << L" failed";
      continue;
    }
    // Counted and listed only after a good flush, so the overview names no file whose writing
    // failed.
    written += n;
    overview << name << L" -> " << tableFile << L"\n";
  }
  overview << L"\n" << written << L" tables written.";
  return written;
}

// ---------------------------------------------------------------- streams

CoreSizeType FileConnector::writeStream(std::wostream& os, const std::vector<CoreString>& tableNames, VedivodO& rm) {
  // Writes the tables without the file head that put adds, which lets traces use the same text in
  // a log message.
  TextConverter writer;
  return writer.from(os, tableNames, rm);
}

CoreSizeType FileConnector::writeStream(std::wostream& os, VedivodO& rm) {
  std::vector<CoreString> names;
  rm.getTableNames(names);
  return writeStream(os, names, rm);
}

}  // namespace RM
