// The hierarchy of HTS_ANY read from its structure table "ISI" (order key,
// series name, number of children): the rows in order-key order list the
// tree breadth-first (the root, then its children, then theirs in the order
// of their parents), each row telling how many children follow for it at the
// next depth. Every leaf must lie at the bottom depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct HierarchyStructure {
  std::string tableName;                          // the structure table's name (for messages)
  std::vector<std::string> names;                 // series index -> name (order-key order)
  std::vector<std::vector<std::int32_t>> levels;  // child counts of the nodes of each depth above the bottom
  std::uint64_t bottomCount = 0;                  // m: the bottom series are the last m

  std::uint64_t seriesCount() const { return names.size(); }
  // Series index of a name (the first equal one), or seriesCount().
  std::uint64_t indexOf(const std::string& name) const;
  // Column positions of the summing matrix S (n x m): entry (r, c) = 1.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> summingEntries() const;
};

// Reads and checks the structure; raises ERR_KIB_LOGIC_ERROR "The structure
// of <table> is incorrect" for a tree that does not match its rows (missing
// or extra rows, a root without children, a leaf above the bottom depth or a
// node with children at the bottom depth).
HierarchyStructure readHierarchyStructure(const KoltCommonObjects::InternalTable* structure);

}  // namespace ZFN_KIB
