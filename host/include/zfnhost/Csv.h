// CSV files of the command-line host: an RFC 4180 reader and writer with the
// host's conventions (first row is the header, "NAME:TYPE" gives a column's
// type, an empty unquoted cell is NULL, a quoted empty cell "" is the empty
// text). Pure text handling; turning cells into table columns is TableIO.h's.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zfnhost/Export.h"

namespace zfnhost {

// A malformed file; the message names the source and the line.
class ZFNHOST_API CsvError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The bytes of one CSV source: a file mapped into memory, or all of standard
// input. The bytes stay valid while the object lives.
class ZFNHOST_API CsvText {
public:
  // "-" reads standard input to its end; any other path is mapped (or read,
  // when it cannot be mapped, e.g. a pipe). A missing or unreadable file is a
  // CsvError "<path>: cannot open file (<the system's reason>)"; a text read
  // (not mapped) of more than `readLimit` bytes (0: no limit) is a CsvError
  // too, raised before its memory is taken.
  static std::shared_ptr<const CsvText> open(const std::string& path, uint64_t readLimit = 0);
  static std::shared_ptr<const CsvText> fromString(std::string text, std::string source);
  ~CsvText();
  CsvText(const CsvText&) = delete;
  CsvText& operator=(const CsvText&) = delete;

  // The text, without a leading UTF-8 byte-order mark.
  std::string_view bytes() const { return m_bytes; }
  // The name used in messages ("standard input" for "-").
  const std::string& source() const { return m_source; }
  // Bytes [from, to) of bytes() are not needed for now: the pages of a mapped
  // file are given back (the next access reads them again). A hint; does
  // nothing for other sources.
  void dropPages(size_t from, size_t to) const;

  // What reading columns from the text found worth telling the user that
  // is no error (a column read as text though most of its cells are
  // numbers), one line each, in the order found.
  std::vector<std::string> warnings() const;
  void addWarning(std::string text) const;

private:
  CsvText() = default;
  mutable std::mutex m_warningsMutex;
  mutable std::vector<std::string> m_warnings;
  std::string m_source;
  std::string m_owned;    // standard input or a given string
  void* m_map = nullptr;  // mapped file
  size_t m_mapSize = 0;
  std::string_view m_bytes;
};

// One cell: nullopt is NULL.
using CsvCell = std::optional<std::string>;

struct CsvData {
  std::vector<std::string> header;         // raw header texts
  std::vector<std::vector<CsvCell>> rows;  // every row has header.size() cells
  std::vector<size_t> rowLines;            // line number (from 1) where each row starts
};

// Parses a whole CSV text into cells (small texts: parameter tables, tests).
// `source` names it in error messages. Accepts LF and CRLF line ends, a
// leading UTF-8 byte-order mark and trailing blank lines.
ZFNHOST_API CsvData parseCsv(std::string_view text, const std::string& source);

// The header row of a CSV text: its raw field texts. Throws CsvError for an
// empty text or a header field without a name. `bodyStart` and `bodyLine`
// receive the offset in text.bytes() and the line number where the first data
// row begins.
ZFNHOST_API std::vector<std::string> csvHeader(const CsvText& text, size_t* bodyStart = nullptr,
                                               size_t* bodyLine = nullptr);

// Column types a CSV header can name.
enum class CsvType { Unknown, Integer, Double, Varchar, Bigint, Geometry };
ZFNHOST_API const char* csvTypeName(CsvType t);

// Splits "NAME:TYPE" (type case-insensitive: INTEGER, INT, DOUBLE, VARCHAR,
// NVARCHAR, BIGINT, GEOMETRY) into name and type; without a suffix the type is Unknown. Throws
// CsvError for an empty name or an unknown type word.
ZFNHOST_API std::pair<std::string, CsvType> splitTypedHeader(const std::string& field);

// Strict number syntax used for inference and for typed columns: an integer is
// an optional sign and decimal digits within 32 bits; a double is a decimal
// number, "inf", "infinity" or "nan" with an optional sign, read completely
// (for inference it must also contain a digit and not be a word, so that
// texts like "nan" or "inf" stay text unless the column says DOUBLE). No
// blanks around the number.
ZFNHOST_API bool parseInt32(std::string_view s, int32_t& out);
ZFNHOST_API bool parseInt64(std::string_view s, int64_t& out);  // at most 18 digits
// A number literal beyond the range of a double (1e400, 1e-400) reads as no
// number: doubleOutOfRange tells such a literal from a text.
ZFNHOST_API bool parseDouble(std::string_view s, double& out, bool requireDigit);
ZFNHOST_API bool doubleOutOfRange(std::string_view s);

// Writing: quotes a field when it holds a comma, quote, CR or LF, or when it
// is empty (an empty text must not read back as NULL); NULL is written empty.
ZFNHOST_API std::string csvField(const CsvCell& cell);
ZFNHOST_API void writeCsvRow(std::ostream& out, const std::vector<CsvCell>& cells);
// Appends a field's text (quoted where needed) to `out`.
ZFNHOST_API void appendCsvField(std::string& out, std::string_view text);
// A double in the shortest form that reads back to the same value (0.95 is
// "0.95"); non-finite values as nan, inf, -inf.
ZFNHOST_API std::string formatDouble(double v);
// Appends formatDouble(v) to `out`.
ZFNHOST_API void appendDouble(std::string& out, double v);

}  // namespace zfnhost
