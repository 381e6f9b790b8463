// Labels and IDs of evaluation tables as texts. A text column gives its
// texts; an integer column (and a decimal column of scale 0) its values in
// decimal; any other numeric column its doubles with 17 significant digits,
// so distinct numbers always give distinct texts (1234567 and 1234568 stay
// apart, 0.1 is "0.10000000000000001", 7.0 is "7").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class ColumnBase;
}

namespace ZFN_KIB {
namespace ModelEvaluation {

// The kind of a label column by its type letter: texts, integers or other
// numbers.
enum class LabelKind { Text, Integer, Number };
LabelKind labelKind(const KoltCommonObjects::ColumnBase* column);

// The text of one cell (NULL reads as the empty text).
std::string labelText(const KoltCommonObjects::ColumnBase* column, std::uint64_t row);
// The texts of rows [0, n).
std::vector<std::string> labelTexts(const KoltCommonObjects::ColumnBase* column, std::uint64_t n);
// A double in the exact text form of numeric labels ("%.17g").
std::string numberText(double v);
// A double as a text stream writes it by default (six significant digits,
// general notation): the display form of numeric class names.
std::string streamText(double v);

// Rows [0, n) as doubles / as 64-bit integers (NULL reads as 0).
std::vector<double> readDoubles(const KoltCommonObjects::ColumnBase* column, std::uint64_t n);
std::vector<std::int64_t> readIntegers(const KoltCommonObjects::ColumnBase* column, std::uint64_t n);

// The text of one cell into `out`, in out's allocator.
void labelText(const KoltCommonObjects::ColumnBase* column, std::uint64_t row, qtk::string& out);
// The same three reads into vectors (and texts) of the given allocator.
qtk::vector<qtk::string> labelTexts(const KoltCommonObjects::ColumnBase* column, std::uint64_t n,
                                    qtk::allocator& allocator);
qtk::vector<double> readDoubles(const KoltCommonObjects::ColumnBase* column, std::uint64_t n,
                                qtk::allocator& allocator);
qtk::vector<std::int64_t> readIntegers(const KoltCommonObjects::ColumnBase* column, std::uint64_t n,
                                       qtk::allocator& allocator);

}  // namespace ModelEvaluation
}  // namespace ZFN_KIB
