// The CSV table writer: one line per row, fields separated by commas, texts in
// double quotes with their quotes doubled, backslashes doubled and control
// characters written as backslash sequences (\b \f \n \r \t \v); numbers and
// bytes unquoted (reals with 18 significant digits, bytes as upper-case hex).
// No header line. There is no CSV reader: `to` reads nothing.
#pragma once

#include <vector>

#include "vedivodo/rm_converter.h"

namespace RM {

class CsvConverter : public Converter<wchar_t> {
public:
  CORE_MEMMGR_OPERATORS
  CsvConverter() = default;
  ~CsvConverter() override = default;
  CoreSizeType to(std::wistream& stream, VedivodO& model) override;
  // Every table of the store, one after another, in name order.
  CoreSizeType from(std::wostream& stream, VedivodO& model) override;
  // The table of the first name (a warning when more are given); 0 or 1.
  CoreSizeType from(std::wostream& stream, const std::vector<CoreString>& tableNames, VedivodO& model);
};

// The rows of one table; 1 when the table exists, 0 otherwise.
CoreSizeType writeCSVStream(std::wostream& os, const CoreString& tableName, VedivodO& rm);
// Replaces every occurrence of search (not empty) from left to right; inserted
// text is not searched again.
void replaceSubstring(CoreString& subject, const CoreString& search, const CoreString& replace);

}  // namespace RM
