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

#include <qtk/containers.h>
#include <qtk/string.h>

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
  explicit RFNodeScores(qtk::allocator& allocator)
      : m_raw(qtk::stl_allocator<char>(allocator)), m_ends(qtk::stl_allocator<std::uint32_t>(allocator)) {}
  std::size_t size() const noexcept { return m_ends.size(); }
  void clear() noexcept {
    m_targetType = 0;
    m_raw.clear();
    m_ends.clear();
  }
  // The node's score as text: for an integer or double target the number
  // read and written back, as the parsed node holds it.
  void text(std::int32_t node, std::string& out) const;

  std::int32_t m_targetType = 0;      // 0 text, 1 integer, 3 double
  qtk::string m_raw;                  // the score attributes one after another
  qtk::vector<std::uint32_t> m_ends;  // per node: end of its score in m_raw
};

// What a tree must agree with: the forest's predictors (names, data types)
// and its kind.
struct RFTreeReadFields {
  explicit RFTreeReadFields(qtk::allocator& allocator)
      : names(qtk::stl_allocator<std::string_view>(allocator)), types(qtk::stl_allocator<std::int32_t>(allocator)) {}
  qtk::vector<std::string_view> names;
  qtk::vector<std::int32_t> types;
  bool classification = false;
};

// A field of a tree's data dictionary, as the reader takes it.
struct RFReadDictField {
  std::string_view name;
  std::int32_t optype = 0;  // 0 categorical, 1 ordinal, 2 continuous
  std::int32_t dataType = 0;
  std::int32_t variable = -1;
};

// One read node: its children, the test of entering it.
struct RFReadNode {
  std::int32_t parent = -1;
  std::int32_t firstChild = 0;
  std::int32_t childCount = 0;
  RFTreeSource::Entry entry = RFTreeSource::Entry::Always;
  std::int32_t op = 0;
  std::int32_t valueType = 0;
  unsigned variable = 0;
  double number = 0.0;
  std::uint32_t valueFrom = 0, valueTo = 0;  // text constants: in `values`
};

// The lists the reader fills while it reads a text, in the allocator they
// are made with; one set serves text after text (each read empties them and
// keeps their room).
struct RFTreeReadLists {
  explicit RFTreeReadLists(qtk::allocator& allocator)
      : dict(qtk::stl_allocator<RFReadDictField>(allocator)),
        nodes(qtk::stl_allocator<RFReadNode>(allocator)),
        children(qtk::stl_allocator<std::int32_t>(allocator)),
        within(qtk::stl_allocator<std::int32_t>(allocator)),
        positions(qtk::stl_allocator<unsigned>(allocator)),
        values(qtk::stl_allocator<char>(allocator)) {}
  qtk::vector<RFReadDictField> dict;
  qtk::vector<RFReadNode> nodes;       // document order
  qtk::vector<std::int32_t> children;  // node numbers, each node's together
  qtk::vector<std::int32_t> within;    // the nodes whose content is being read
  qtk::vector<unsigned> positions;     // per variable: the predictor position
  qtk::string values;                  // text constants of the predicates
};

// True with `flat` and `scores` filled when the reader takes the text;
// false (both left empty) otherwise. `lists` is the reader's room.
bool rfReadTree(std::string_view text, const RFTreeReadFields& fields, RFTreeReadLists& lists, RFFlatTree& flat,
                RFNodeScores& scores);

}  // namespace rf
}  // namespace ZFN_KIB
