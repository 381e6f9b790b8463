// Prefix tree: supports against brute-force counts (PrefixTreeFixtures.py),
// the worked example, empty trees and a long path torn down without
// recursion.
#include <gtest/gtest.h>

#include <vector>

#include "Utilities/PrefixTree/PrefixTree.h"
#include "services/kibDefines.h"

namespace prefix_tree_test {

using namespace ZFN_KIB;

namespace {
#include "PrefixTreeFixtures.inc"
using Tree = PrefixTree<unsigned, double>;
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

}  // namespace prefix_tree_test
