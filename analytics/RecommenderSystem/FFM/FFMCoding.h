// Input coding of the field-aware factorization machine: every data column
// but the last (the response) is a field; a categorical integer column gives
// one feature per distinct value, a string column one per distinct token of
// its cells (split at DELIMITER, trimmed, empty pieces dropped), a numeric
// column one feature. Rows become (feature, field, value) entries, the
// response a label (category index or value; +1 / -1 for classification).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "RecommenderSystem/FFM/FFMModel.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace ffm {

// The distinct trimmed, non-empty pieces of `text` split at `delimiter`
// (none for an empty delimiter), in ascending byte order.
std::set<std::string> splitTokens(const std::string& text, const std::string& delimiter);

// The coded rows and labels live in the allocator the data is made with,
// the text columns' categories in an arena of it (before the columns: it
// outlives their maps).
struct CodedData {
  explicit CodedData(qtk::allocator& a) : allocator(a), categoryNodes(a), rows(a), labels(a) {}
  qtk::allocator& allocator;
  PrefixTreeArena categoryNodes;
  SparseRows rows;
  qtk::vector<double> labels;
  std::vector<ColumnInfo> columns;  // fields in column order, the response last
};

// Codes the listed rows of `data` (response last), in their order; sets
// args.nC (and includeConstant for ranking); returns the feature count.
std::size_t readInput(const KoltCommonObjects::InternalTable* data, const qtk::vector<std::uint64_t>& rows,
                      const std::vector<std::int8_t>& codes, LArgs& args, const std::vector<std::string>& ordering,
                      CodedData& out);

}  // namespace ffm
}  // namespace ZFN_KIB
