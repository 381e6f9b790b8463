// The file connector: whole tables of the session's store to and from files.
//
// put writes named tables (or all, in name order) into a UTF-8 file as
// fixed-width table text (TEXT), XML Spreadsheet 2003 (EXCEL_XML) or one CSV
// file per table beside an overview file (CSV); a new file starts with the
// byte-order mark, an appended block has none. get reads fixed-width table
// text (any type but EXCEL_XML, which it refuses) and is refused while the
// application's remote connection reports itself up. Both log their start,
// their end with the elapsed real and CPU time, and add these times to the
// session's run information. writeStream writes tables in the text format
// into any wide stream (the store's table traces use it).
//
// A CSV table file is named after its table: a table name that holds "/",
// "\", "..", NUL or another control character is refused (reported, not
// written), so no table file lands outside the target directory. get is
// false when the text reader reported errors in the file.
#pragma once

#include <vector>

#include "core_common/CoreUtf8Stream.h"
#include "vedivodo/rm_connector.h"

namespace RM {

class FileConnector : public Connector {
public:
  CORE_MEMMGR_OPERATORS
  enum FILE_TYPE : int { TEXT = 0, EXCEL_XML = 1, CSV = 2 };

  class Reader {
  public:
    CORE_MEMMGR_OPERATORS
    Reader() = default;
    ~Reader() { close(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // Opens url as UTF-8 (a byte-order mark is passed over); false for a
    // missing, unreadable or empty file. The stream is kept either way.
    bool open(const CoreString& url);
    void close();
    CORE::UTF8IFStream* getStream() { return m_inputfile; }

  private:
    CORE::UTF8IFStream* m_inputfile = nullptr;
  };

  FileConnector() = default;
  ~FileConnector() override = default;

  static const CoreChar* FILE_TYPE2String(FILE_TYPE fileType);
  // Whether the path `rest`, taken after a directory (none: `dirEmpty`),
  // stays in it: no ".." component, no leading slash without a directory, no
  // NUL character.
  static bool staysInDirectory(const CoreString& rest, bool dirEmpty);

  bool put(const CoreString& file, const std::vector<CoreString>& tableNames, VedivodO& rm, bool bAppend,
           FILE_TYPE fileType);
  bool put(const CoreString& file, VedivodO& rm, bool bAppend, FILE_TYPE fileType);
  bool put(const CoreString& file, VedivodO& rm) override;
  bool get(const CoreString& url, VedivodO& rm, FILE_TYPE fileType);
  bool get(const CoreString& url, VedivodO& rm) override;
  CoreSizeType writeStream(std::wostream& os, const std::vector<CoreString>& tableNames, VedivodO& rm);
  CoreSizeType writeStream(std::wostream& os, VedivodO& rm);

private:
  CoreSizeType putCsv(CORE::UTF8OFStream& overview, const CoreString& file, const std::vector<CoreString>& tableNames,
                      VedivodO& rm, bool bAppend);
  Reader m_reader;
};

}  // namespace RM
