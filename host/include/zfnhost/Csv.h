// CSV files of the command-line host: an RFC 4180 reader and writer with the
// host's conventions (first row is the header, "NAME:TYPE" gives a column's
// type, an empty unquoted cell is NULL, a quoted empty cell "" is the empty
// text). Pure text handling; turning cells into table columns is TableIO.h's.
#pragma once

#include <cstdint>
#include <iosfwd>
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

// One cell: nullopt is NULL.
using CsvCell = std::optional<std::string>;

struct CsvData {
  std::vector<std::string> header;           // raw header texts
  std::vector<std::vector<CsvCell>> rows;    // every row has header.size() cells
  std::vector<size_t> rowLines;              // line number (from 1) where each row starts
};

// Parses a whole CSV text. `source` names it in error messages. Accepts LF and
// CRLF line ends, a leading UTF-8 byte-order mark and trailing blank lines.
ZFNHOST_API CsvData parseCsv(std::string_view text, const std::string& source);
// Reads and parses a file; a missing or unreadable file is a CsvError too.
ZFNHOST_API CsvData readCsvFile(const std::string& path);

// Column types a CSV header can name.
enum class CsvType { Unknown, Integer, Double, Varchar, Bigint };
ZFNHOST_API const char* csvTypeName(CsvType t);

// Splits "NAME:TYPE" (type case-insensitive: INTEGER, INT, DOUBLE, VARCHAR,
// NVARCHAR, BIGINT) into name and type; without a suffix the type is Unknown. Throws
// CsvError for an empty name or an unknown type word.
ZFNHOST_API std::pair<std::string, CsvType> splitTypedHeader(const std::string& field);

// Strict number syntax used for inference and for typed columns: an integer is
// an optional sign and decimal digits within 32 bits; a double is anything
// strtod reads completely (for inference it must also contain a digit, so
// that texts like "nan" or "inf" stay text unless the column says DOUBLE).
ZFNHOST_API bool parseInt32(const std::string& s, int32_t& out);
ZFNHOST_API bool parseDouble(const std::string& s, double& out, bool requireDigit);

// Writing: quotes a field when it holds a comma, quote, CR or LF, or when it
// is empty (an empty text must not read back as NULL); NULL is written empty.
ZFNHOST_API std::string csvField(const CsvCell& cell);
ZFNHOST_API void writeCsvRow(std::ostream& out, const std::vector<CsvCell>& cells);
// Doubles in 17 significant digits ("%.17g"); non-finite as nan, inf, -inf.
ZFNHOST_API std::string formatDouble17(double v);

}  // namespace zfnhost
