// The fixed-width table text format: the engine's readable dump of store
// tables, written and read back by RM::TextConverter.
//
// A text is a comment line "# converted by ...", a "// DATE yyyy/mm/dd" and a
// "// TIME hh:mm:ss" line, then per table a lone "//" line, "// TABLE name",
// a names line and a types line (both begin with "//") and one row line per
// row. Every column starts at a fixed position (3 for the first, then the
// previous start plus its width plus one); row lines begin with three blanks.
// Texts keep their characters, except that a line feed, a carriage return and
// a backslash are written as "\n", "\r" and "\\" (so a row stays one line);
// reals are written with 17 significant digits, "nan(ind)", "inf" and "-inf".
//
// The reader is tolerant: it skips comment lines and unknown keyword lines,
// reports what it cannot read (counted in getNbOfErrors) and goes on.
#pragma once

#include <string>
#include <vector>

#include "vedivodo/rm_converter.h"

namespace RM {

class TextConverter : public Converter<wchar_t> {
public:
  CORE_MEMMGR_OPERATORS
  TextConverter() = default;
  ~TextConverter() override = default;

  CoreSizeType to(std::wistream& stream, VedivodO& model) override;
  CoreSizeType from(std::wostream& stream, VedivodO& model) override;
  CoreSizeType from(std::wostream& stream, const std::vector<CoreString>& tableNames, VedivodO& model);
  // The date and time lines and one block per name (no comment line); the
  // number of tables written.
  CoreSizeType writeStream(std::wostream& os, const std::vector<CoreString>& tableNames, VedivodO& rm);
  CoreSizeType writeStream(std::wostream& os, VedivodO& rm);

  // Problems the last `to` reported at error level (parse errors, illegal
  // types, tables without a name).
  CoreSizeType getNbOfErrors() const { return m_nErrors; }

  // The text form of a string cell, and back.
  static void escapeText(const CoreChar* text, CoreString& out);
  static void unescapeText(const CoreString& text, CoreString& out);

private:
  using SizeTypeVector = std::vector<CoreSizeType, CORE::CoreAllocator<CoreSizeType>>;

  class Reader {
  public:
    void setStream(std::wistream& s) {
      m_inputStream = &s;
      m_nLineno = 0;
    }
    void close() {
      m_inputStream = nullptr;
      m_nLineno = 0;
    }
    bool good() const { return m_inputStream && m_inputStream->good(); }
    void readline(CoreString& line);
    CoreSizeType getLineNumber() const { return m_nLineno; }

  private:
    CoreSizeType m_nLineno = 0;
    std::wistream* m_inputStream = nullptr;
    std::wstring m_lineBuffer;  // the line as read, before it is copied out
  };

  bool writeTable(const Table* table, std::wostream& fs);
  SizeTypeVector detectColumnWiths(const Table& table);
  void loadTables(VedivodO& rm, CoreSizeType& tcount);
  bool readTable(const CoreString& tableName, CoreString& nextLine, VedivodO& rm);
  void error();

  Reader m_reader;
  CoreSizeType m_nErrors = 0;
};

}  // namespace RM
