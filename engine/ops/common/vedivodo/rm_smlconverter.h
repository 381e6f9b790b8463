// The spreadsheet XML writer (XML Spreadsheet 2003): one workbook, one
// worksheet per table with a bold header row of the column names (each with a
// comment naming the column's type), then one row per table row. Texts from
// the store are written with XML entities. Reals that are not finite (nan,
// inf, -inf) are written as String cells, which spreadsheet programs accept,
// rather than as Number cells, which they refuse. It cannot read: `to` reads
// nothing.
#pragma once

#include <vector>

#include "vedivodo/rm_converter.h"

namespace RM {

class SmlConverter : public Converter<wchar_t> {
public:
  CORE_MEMMGR_OPERATORS
  SmlConverter() = default;
  ~SmlConverter() override = default;
  CoreSizeType to(std::wistream& stream, VedivodO& model) override;
  CoreSizeType from(std::wostream& stream, VedivodO& model) override;
  // withDeclaration false: the caller has written the XML declaration already.
  CoreSizeType from(std::wostream& stream, const std::vector<CoreString>& tableNames, VedivodO& model,
                    bool withDeclaration = true);
  // The dated workbook of the named tables; the number of worksheets written
  // (a name without a table gets none and is not counted).
  CoreSizeType writeXMLStream(std::wostream& os, const std::vector<CoreString>& tableNames, VedivodO& rm);
};

}  // namespace RM
