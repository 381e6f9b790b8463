/*
 * Turns a table of child counts into a checked tree and lists the nonzero cells of its summing
 * matrix. readHierarchyStructure sorts the rows, walks the depths from the root down and keeps the
 * child counts of each depth above the bottom; summingEntries later rebuilds the cell positions
 * from those counts. Both rely on the breadth-first order, which puts the bottom series in the
 * last bottomCount rows.
 */
#include "TimeSeries/HierarchyTimeSeries/HierarchyStructure.h"

#include <algorithm>
#include <numeric>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace hierarchy_structure_impl {

[[noreturn]] void raiseIncorrect(const KoltCommonObjects::InternalTable* structure) {
  const std::string name(structure->getName().data(), structure->getName().size());
  KIB_RAISE(ERR_KIB_LOGIC_ERROR, "MSG", "The structure of " + name + " is incorrect");
}

std::int64_t levelSum(const std::vector<std::int32_t>& level) {
  return std::accumulate(level.begin(), level.end(), std::int64_t{0});
}

}  // namespace hierarchy_structure_impl

std::uint64_t HierarchyStructure::indexOf(const std::string& name) const {
  // Scans from the front, so of two equal names only the first can be found.
  for (std::uint64_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return names.size();
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> HierarchyStructure::summingEntries() const {
  const std::uint64_t n = names.size();
  const std::uint64_t m = bottomCount;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
  // bottom descendants of every node above the bottom, deepest level first
  std::vector<std::vector<std::int64_t>> descendants(levels.size());
  for (std::size_t d = levels.size(); d-- > 0;) {
    const std::vector<std::int32_t>& level = levels[d];
    descendants[d].resize(level.size());
    // Runs on across the whole level, since the children of node k + 1 follow those of node k at
    // the next depth. Levels {2} and {2, 1} give 2 and 1 descendants at depth 1 and 3 for the
    // root.
    std::size_t child = 0;
    for (std::size_t k = 0; k < level.size(); ++k) {
      if (d + 1 == levels.size()) {
        descendants[d][k] = level[k];
        continue;
      }
      std::int64_t sum = 0;
      for (std::int32_t c = 0; c < level[k]; ++c) sum += descendants[d + 1][child++];
      descendants[d][k] = sum;
    }
  }
  // row 0 is the root; then the nodes of depth 1, 2, ... in level order,
  // each depth dealing the bottom columns out in order
  std::uint64_t row = 0;
  for (std::size_t d = 0; d < levels.size(); ++d) {
    // Restarts for each depth, as every depth covers all m bottom series once. With levels {2} and
    // {2, 1}, row 0 gets columns 0 to 2, row 1 gets 0 and 1, row 2 gets 2.
    std::uint64_t column = 0;
    for (std::size_t k = 0; k < levels[d].size(); ++k, ++row)
      for (std::int64_t c = 0; c < descendants[d][k]; ++c) entries.emplace_back(row, column++);
  }
  for (std::uint64_t j = 0; j < m; ++j) entries.emplace_back(n - m + j, j);
  return entries;
}

HierarchyStructure readHierarchyStructure(const KoltCommonObjects::InternalTable* structure) {
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> sorted;
  sorted.adopt(structure->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
  HierarchyStructure h;
  h.tableName.assign(structure->getName().data(), structure->getName().size());
  const std::uint64_t rows = sorted->size64();
  std::vector<std::int32_t> counts(rows, 0);
  h.names.resize(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    sorted->getColumn(1)->get(r, h.names[r]);
    sorted->getColumn(2)->get(r, counts[r]);
  }
  h.levels.push_back({counts[0]});
  if (counts[0] < 1) hierarchy_structure_impl::raiseIncorrect(structure);
  std::uint64_t first = 1;  // first row of the next depth
  for (;;) {
    const std::int64_t t = hierarchy_structure_impl::levelSum(h.levels.back());
    // Checked before the iterators below are formed, which could otherwise run past the end.
    // Counts 2, 2, 1, 0, 0, 0 pass with first = 1, 3, 6; without the last row, 3 + 3 > 5 raises.
    if (first + static_cast<std::uint64_t>(t) > rows) hierarchy_structure_impl::raiseIncorrect(structure);
    std::vector<std::int32_t> next(counts.begin() + static_cast<std::ptrdiff_t>(first),
                                   counts.begin() + static_cast<std::ptrdiff_t>(first + t));
    first += static_cast<std::uint64_t>(t);
    const bool bottom = std::all_of(next.begin(), next.end(), [](std::int32_t c) { return c == 0; });
    if (bottom) break;
    // a leaf above the bottom depth, or a negative count
    if (std::any_of(next.begin(), next.end(), [](std::int32_t c) { return c < 1; }))
      hierarchy_structure_impl::raiseIncorrect(structure);
    // Only counts of 1 or more are stored, so each turn moves first on and the loop must end.
    h.levels.push_back(std::move(next));
  }
  if (first != rows) hierarchy_structure_impl::raiseIncorrect(structure);
  h.bottomCount = static_cast<std::uint64_t>(hierarchy_structure_impl::levelSum(h.levels.back()));
  return h;
}

}  // namespace ZFN_KIB
