// A forest tree text read straight into the compiled arrays the scoring
// walks, without the PMML parser's node objects.
//
// The reader takes only the layout the forest's training writes (compact
// names, one TreeModel of true and simple predicates, numbers the parser
// converts without a fault) and only trees the compiler covers; for any
// other text it answers false and the caller parses the text as before, so
// that every accepted text scores as the parsed tree would and every
// malformed one fails with the parser's own error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Classification/RandomForests/Scoring/RFFlatTree.h"

namespace ZFN_KIB {
namespace rf {

// Tree hints (the Application's "h") above this are not trusted: the
// parser then takes its default nesting allowance.
constexpr int kRfLargestHint = 1024;
// The parser's nesting allowance for a text's hint.
int rfDepthAllowance(int hint);

// The score texts of a read tree's nodes (document order), as the parsed
// tree's nodes give them back.
class RFNodeScores {
public:
  std::size_t size() const noexcept { return m_ends.size(); }
  // The node's score as text: for an integer or double target the number
  // read and written back, as the parsed node holds it.
  void text(std::int32_t node, std::string& out) const;

  std::int32_t m_targetType = 0;      // 0 text, 1 integer, 3 double
  std::string m_raw;                  // the score attributes one after another
  std::vector<std::uint32_t> m_ends;  // per node: end of its score in m_raw
};

// What a tree must agree with: the forest's predictors (names, data types)
// and its kind.
struct RFTreeReadFields {
  std::vector<std::string_view> names;
  std::vector<std::int32_t> types;
  bool classification = false;
};

// True with `flat` and `scores` filled when the reader takes the text;
// false (both left empty) otherwise.
bool rfReadTree(const std::string& text, const RFTreeReadFields& fields, RFFlatTree& flat, RFNodeScores& scores);

}  // namespace rf
}  // namespace ZFN_KIB
