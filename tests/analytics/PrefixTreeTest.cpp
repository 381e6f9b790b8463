// Prefix tree: supports against brute-force counts (PrefixTreeFixtures.py),
// the worked example, empty trees, a long path torn down without recursion,
// and subtrees built in per-job arenas.
#include <gtest/gtest.h>

#include <vector>

#include "Utilities/PrefixTree/PrefixTree.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/kibDefines.h"

namespace prefix_tree_test {

using namespace ZFN_KIB;

namespace {
#include "PrefixTreeFixtures.inc"
using Tree = PrefixTree<unsigned, double>;

// item, count and children of a node, compared whole
struct Shape {
  unsigned item;
  std::uint32_t count;
  std::vector<Shape> children;
  bool operator==(const Shape&) const = default;
};
Shape shapeOf(const Tree::Node& n) {
  Shape s{n.item, n.count, {}};
  for (const auto& c : n.children) s.children.push_back(shapeOf(*c));
  return s;
}
}  // namespace

TEST(PrefixTree, SupportsAgainstBruteForce) {
  KIBSubAllocator sub("PrefixTreeTest");
  Tree tree(sub.get());
  std::size_t pos = 0;
  for (int len : kPtTransLen) {
    tree.insert(kPtTrans + pos, static_cast<std::uint64_t>(len));
    pos += static_cast<std::size_t>(len);
  }
  pos = 0;
  for (std::size_t s = 0; s < sizeof(kPtSetLen) / sizeof(kPtSetLen[0]); ++s) {
    EXPECT_EQ(tree._getItemsSupport(kPtSets + pos, static_cast<std::uint64_t>(kPtSetLen[s] - 1)), kPtSupport[s])
        << "set " << s;
    pos += static_cast<std::size_t>(kPtSetLen[s]);
  }
  Tree::destoryPrefixTree(tree.root());
  EXPECT_FALSE(tree.root());
}

TEST(PrefixTree, WorkedExampleAndEmptyTree) {
  KIBSubAllocator sub("PrefixTreeTest");
  Tree tree(sub.get());
  const unsigned one3 = 3;
  EXPECT_EQ(tree._getItemsSupport(&one3, 0), 0u);
  const std::vector<std::vector<unsigned>> trans{{1, 2, 3}, {1, 3}, {2, 3}};
  for (const auto& t : trans) tree.insert(t.data(), t.size());
  ASSERT_EQ(tree.root()->children.size(), 2u);
  EXPECT_EQ(tree.root()->children[0]->count, 2u);
  EXPECT_EQ(tree.root()->children[1]->count, 1u);
  const unsigned s13[] = {1, 3}, s3[] = {3}, s0[] = {0}, s123[] = {1, 2, 3}, s12[] = {1, 2};
  EXPECT_EQ(tree._getItemsSupport(s13, 1), 2u);
  EXPECT_EQ(tree._getItemsSupport(s3, 0), 3u);
  EXPECT_EQ(tree._getItemsSupport(s0, 0), 0u);
  EXPECT_EQ(tree._getItemsSupport(s123, 2), 1u);
  EXPECT_EQ(tree._getItemsSupport(s12, 1), 1u);  // includes the transactions that extend it
  Tree::NodePtr none;
  Tree::destoryPrefixTree(none);
  Tree::destoryPrefixTree(tree.root());
}

TEST(PrefixTree, LongPathTornDownWithoutRecursion) {
  KIBSubAllocator sub("PrefixTreeTest");
  Tree tree(sub.get());
  std::vector<unsigned> path(100000);
  for (unsigned i = 0; i < path.size(); ++i) path[i] = i + 1;
  tree.insert(path.data(), path.size());
  const unsigned last[] = {1, 100000};
  EXPECT_EQ(tree._getItemsSupport(last, 1), 1u);
  Tree::NodePtr keep = tree.root()->children[0]->children[0];  // held elsewhere: survives
  Tree::destoryPrefixTree(tree.root());
  EXPECT_EQ(keep->item, 2u);
  EXPECT_TRUE(keep->children.empty());
}

TEST(PrefixTree, SubtreesFromArenasMatchThePlainTreeAndReturnTheirMemory) {
  // The fixture's transactions with first item 1 or 2, each group inserted
  // below its root child from an arena of its own (two jobs' arenas): the
  // same tree and supports as the plain inserts; the arenas' parent holds
  // one block per arena (not one per node) once the tree is torn down,
  // and all its bytes come back when the arenas go.
  KIBSubAllocator plainSub("PrefixTreeTest"), pooledSub("PrefixTreeTest");
  qtk::allocator& parent = pooledSub.get();
  const std::uint64_t before = parent.bytes_in_use(), blocksBefore = parent.live_blocks();
  Tree plain(plainSub.get());
  {
    Tree pooled(parent);
    PrefixTreeArena arenas[2] = {PrefixTreeArena(parent), PrefixTreeArena(parent)};
    Tree::Node* heads[3] = {nullptr, nullptr, nullptr};
    std::size_t pos = 0, inserted = 0;
    for (int len : kPtTransLen) {
      const unsigned* t = kPtTrans + pos;
      pos += static_cast<std::size_t>(len);
      if (len == 0 || t[0] < 1 || t[0] > 2) continue;
      plain.insert(t, static_cast<std::uint64_t>(len));
      if (!heads[t[0]]) heads[t[0]] = pooled.appendChild(pooled.root().get(), t[0]);
      ++heads[t[0]]->count;
      pooled.insertBelow(heads[t[0]], t + 1, static_cast<std::uint64_t>(len - 1), arenas[t[0] - 1]);
      ++inserted;
    }
    ASSERT_GT(inserted, 10u);
    EXPECT_TRUE(shapeOf(*plain.root()) == shapeOf(*pooled.root()));
    pos = 0;
    for (std::size_t s = 0; s < sizeof(kPtSetLen) / sizeof(kPtSetLen[0]); ++s) {
      const auto last = static_cast<std::uint64_t>(kPtSetLen[s] - 1);
      EXPECT_EQ(pooled._getItemsSupport(kPtSets + pos, last), plain._getItemsSupport(kPtSets + pos, last)) << s;
      pos += static_cast<std::size_t>(kPtSetLen[s]);
    }
    EXPECT_GE(parent.bytes_in_use() - before, arenas[0].reserved() + arenas[1].reserved());
    Tree::destoryPrefixTree(pooled.root());
    EXPECT_EQ(parent.live_blocks() - blocksBefore, 2u);
  }
  EXPECT_EQ(parent.bytes_in_use(), before);
  EXPECT_EQ(parent.live_blocks(), blocksBefore);
  Tree::destoryPrefixTree(plain.root());
}

TEST(PrefixTree, ArenaPiecesAreAlignedAndLargeOnesGetTheirOwnBlock) {
  KIBSubAllocator sub("PrefixTreeTest");
  const std::uint64_t before = sub.get().bytes_in_use();
  {
    PrefixTreeArena arena(sub.get());
    void* a = arena.allocate(3);
    void* b = arena.allocate(40, 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 64, 0u);
    EXPECT_GE(static_cast<char*>(b) - static_cast<char*>(a), 3);
    const std::size_t first = arena.reserved();
    EXPECT_EQ(first, std::size_t{1} << 16);  // one block so far
    char* big = static_cast<char*>(arena.allocate(std::size_t{1} << 20));
    big[(std::size_t{1} << 20) - 1] = 1;
    EXPECT_EQ(arena.reserved(), first + (std::size_t{1} << 20));
    void* c = arena.allocate(16);  // still from the first block
    EXPECT_GT(static_cast<char*>(c), static_cast<char*>(b));
    EXPECT_LT(static_cast<char*>(c), static_cast<char*>(a) + (std::size_t{1} << 16));
    arena.deallocate(c);  // nothing until the arena goes
    EXPECT_EQ(arena.reserved(), first + (std::size_t{1} << 20));
  }
  EXPECT_EQ(sub.get().bytes_in_use(), before);
}

}  // namespace prefix_tree_test
