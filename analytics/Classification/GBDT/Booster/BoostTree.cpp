/*
 * Holds the ensemble of a gradient boosted tree model: it grows new trees, sums their leaf values
 * into predictions, and writes and reads the model as table rows. Each tree belongs to one output
 * group, kept at the same index in m_treeInfo, and per-row results are interleaved by group.
 * configure must precede boost, as it sets up the grower and the pruner. Prediction and leaf
 * lookup share one block-wise row loop, while load rebuilds from named blocks what save wrote and
 * raises the load error when a required block, a count or a tree's structure does not fit.
 */
#include "Classification/GBDT/Booster/BoostTree.h"

#include <algorithm>
#include <map>
#include <string>

#include <KoltUtils/BitVector.h>

#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "Classification/GBDT/Tree/TreeWalk.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

namespace {

[[noreturn]] void gbdtLoadFail(const char* part) {
  KIB_TRACE(TRACE_KIB_GBDT, 1) << "Load GBDT model in " << part << " fails";
  KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL, "MSG", part);
}

// These names must match the keys that save writes for each node and statistic, and the ones
// compared in gbdtLoadTree.
const std::vector<std::string> kGbdtNodeFields = {"parent", "left", "right", "sindex", "info"};
const std::vector<std::string> kGbdtStatFields = {"loss_chg", "sum_hess", "base_weight", "leaf_child_cnt"};

std::string gbdtText(std::uint32_t v) { return std::to_string(v); }
std::string gbdtText(std::int32_t v) { return std::to_string(v); }

// Tree i of a model table (nodes and their statistics); any fault is the
// load error.
std::unique_ptr<RegressionTree> gbdtLoadTree(const ItabIO& io, std::uint32_t i, std::uint32_t numFeature,
                                             qtk::allocator& allocator) {
  const std::string id = std::to_string(i);
  std::map<std::string, std::string> tp;
  if (!io.readNamedBlock("TREEPARAM_" + id, tp)) gbdtLoadFail("TreeModel");
  auto tree = std::make_unique<RegressionTree>(allocator);
  // A node takes 11 rows: a header and 5 values for NODE, a header and 4 values for STAT. Checking
  // the count against the table before the vectors are sized keeps a damaged number from causing a
  // huge allocation. The product is formed in 64 bits, since 400,000,000 * 11 no longer fits in
  // 32.
  if (!convert(tp["num_roots"], tree->param.numRoots) || !convert(tp["num_nodes"], tree->param.numNodes) ||
      !convert(tp["num_deleted"], tree->param.numDeleted) ||
      !convert(tp["size_leaf_vector"], tree->param.sizeLeafVector) || tree->param.sizeLeafVector != 0 ||
      tree->param.numNodes == 0 || static_cast<std::uint64_t>(tree->param.numNodes) * 11 > io.rows())
    gbdtLoadFail("TreeModel");
  tree->nodes.assign(tree->param.numNodes, RegressionNode{});
  tree->stats.assign(tree->param.numNodes, RegressionNodeStat{});
  for (std::uint32_t j = 0; j < tree->param.numNodes; ++j) {
    const std::string suffix = id + "_" + std::to_string(j);
    std::uint64_t n = 0;
    const std::int64_t start = io.readHeader("NODE_" + suffix, n);
    KeyValueList pairs;
    // Start and length both 0 mean that the header was not found. A node is required, so this
    // fails the load, unlike the statistics below.
    if ((start == 0 && n == 0) || !io.readBlock(static_cast<std::uint64_t>(start),
                                                static_cast<std::uint64_t>(start) + n, pairs, &kGbdtNodeFields))
      gbdtLoadFail("TreeModel");
    RegressionNode& node = tree->nodes[j];
    for (const auto& [k, v] : pairs) {
      if (k == "parent")
        convert(v, node.parent);
      else if (k == "left")
        convert(v, node.left);
      else if (k == "right")
        convert(v, node.right);
      else if (k == "sindex")
        convert(v, node.sindex);
      else if (k == "info")
        convert(v, node.info);
    }
    const std::int64_t sstart = io.readHeader("STAT_" + suffix, n);
    // Statistics are optional: without a STAT block the node keeps its default values and the load
    // goes on.
    if (sstart != 0 || n != 0) {
      io.readBlock(static_cast<std::uint64_t>(sstart), static_cast<std::uint64_t>(sstart) + n, pairs, &kGbdtStatFields);
      RegressionNodeStat& s = tree->stats[j];
      for (const auto& [k, v] : pairs) {
        if (k == "loss_chg")
          convert(v, s.lossChg);
        else if (k == "sum_hess")
          convert(v, s.sumHess);
        else if (k == "base_weight")
          convert(v, s.baseWeight);
        else if (k == "leaf_child_cnt")
          convert(v, s.leafChildCnt);
      }
    }
    // The list of deleted nodes is not stored in the table; it is rebuilt here from the node
    // flags. Roots are left out.
    if (node.isDeleted() && j >= tree->param.numRoots) tree->deleted.push_back(static_cast<std::int32_t>(j));
  }
  // Runs once all nodes are filled in, since links between nodes can only be checked then. The
  // feature count is the model's, as read by load.
  if (!tree->isWellFormed(numFeature)) gbdtLoadFail("TreeModel");
  return tree;
}

}  // namespace

void BoostTree::configure(GBDTCtrlArgs& args) {
  // Only the address is kept, so args must outlive its use by this object.
  m_args = &args;
  // A model that already has trees keeps its shape, so further training continues with the same
  // groups and features. For a new one, up to 2 classes need a single output, while 3 classes give
  // 3 groups.
  if (m_trees.empty()) {
    m_numOutputGroup = args.numClass <= 2 ? 1 : args.numClass;
    m_sizeLeafVector = 0;
    m_numFeature = args.numFeature;
  }
  m_grower.init(args);
  m_pruner.init(args);
}

void BoostTree::boost(const GradientList& gradients, DMatrix& train) {
  const std::uint32_t groups = m_numOutputGroup;
  // Trees of the round are collected here first and join the model only after every group is done.
  // An exception while growing or pruning therefore leaves m_trees without a partial round.
  qtk::vector<TreeList> grown{qtk::stl_allocator<TreeList>(*m_allocator)};
  grown.reserve(groups);
  for (std::uint32_t g = 0; g < groups; ++g)
    grown.emplace_back(qtk::stl_allocator<std::unique_ptr<RegressionTree>>(*m_allocator));
  GradientList part{qtk::stl_allocator<Gradients>(*m_allocator)};
  for (std::uint32_t g = 0; g < groups; ++g) {
    const GradientList* gp = &gradients;
    if (groups > 1) {
      part.resize(gradients.size() / groups);
      // Gradients lie row by row with the groups side by side: with 3 groups, row 2 of group 1 is
      // element 2 * 3 + 1 = 7. A single group uses the input directly, without a copy.
      for (std::size_t i = 0; i < part.size(); ++i) part[i] = gradients[i * groups + g];
      gp = &part;
    }
    grown[g].push_back(std::make_unique<RegressionTree>(*m_allocator));
    m_grower.update(*gp, train, grown[g]);
    // The pruner works on the trees the grower has just put into the same list, so this order is
    // fixed.
    m_pruner.update(*gp, train, grown[g]);
  }
  for (std::uint32_t g = 0; g < groups; ++g)
    for (auto& t : grown[g]) {
      // m_trees, m_treeInfo and m_numTrees must advance together, because the prediction code
      // looks up a tree's group by its index.
      m_trees.push_back(std::move(t));
      m_treeInfo.push_back(g);
      ++m_numTrees;
    }
}

void BoostTree::checkFeatureCount(const DMatrix& data) const {
  // Data without rows passes whatever its width, as there is nothing to read from it.
  if (data.getInfo().num_col != m_numFeature && data.getInfo().num_row != 0)
    KIB_RAISE(ERR_KIB_CLASSIFY_TAB_NO_MATCH, "APPEND",
              "The rows hold " + std::to_string(data.getInfo().num_col) + " features, the model " +
                  std::to_string(m_numFeature) + ".");
}

void BoostTree::predict(const DMatrix& data, Doubles& out, std::uint32_t ntreeLimit) const {
  // A limit of 0, or one not below the tree count, uses all trees. The limit counts trees, not
  // rounds: with 3 groups, 6 means two rounds.
  const std::size_t used = ntreeLimit != 0 && ntreeLimit < m_trees.size() ? ntreeLimit : m_trees.size();
  checkFeatureCount(data);
  out.assign(data.getInfo().num_row * m_numOutputGroup, 0.0);
  sumTrees(data, out, 0, used);
}

// Adds the trees from firstTree on to the sums already present, which are not reset, so a caller
// can bring earlier predictions up to date after new trees were added. The span must hold one
// value per row and group.
void BoostTree::addTreeSums(const DMatrix& data, std::span<double> sums, std::uint32_t firstTree) const {
  checkFeatureCount(data);
  if (sums.size() != data.getInfo().num_row * m_numOutputGroup) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  sumTrees(data, sums, firstTree, m_trees.size());
}

// Calls blockBody(first, count, block) for consecutive row ranges; first is the absolute row
// number, which the callers need to find their place in the output.
template <class BlockBody>
void BoostTree::forRowBlocks(const DMatrix& data, const BlockBody& blockBody) const {
  const std::uint64_t rows = data.getInfo().num_row;
  const std::size_t width = data.getInfo().num_col;
  // Rows serially on the calling thread. A block of rows is read column by
  // column into one small buffer and steps through one tree after another
  // (block and tree stay in cache); the cancel is polled between blocks.
  constexpr std::size_t kHeight = TreeWalk::kMaxRows;
  constexpr std::uint64_t kRowsPerPoll = 16 * kHeight;
  Doubles block(kHeight * width, qtk::stl_allocator<double>(*m_allocator));
  KoltUtils::BitVector nulls;
  for (std::uint64_t first = 0; first < rows; first += kHeight) {
    if (first % kRowsPerPoll == 0) kibPollCancel();
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kHeight, rows - first));
    // Column c starts at c * kHeight even in a shorter last block, so the stride does not depend
    // on count.
    for (std::size_t c = 0; c < width; ++c) data.readColumn(c, first, count, block.data() + c * kHeight, nulls);
    blockBody(first, count, block.data());
  }
}

void BoostTree::sumTrees(const DMatrix& data, std::span<double> sums, std::size_t firstTree,
                         std::size_t endTree) const {
  if (firstTree >= endTree) return;
  const std::uint32_t groups = m_numOutputGroup;
  const TreeWalk walk(m_trees, firstTree, endTree, *m_allocator);
  // Each row's sum is added in tree order.
  forRowBlocks(data, [&](std::uint64_t first, std::size_t count, const double* block) {
    // The walk numbers its trees from 0 while m_treeInfo covers the whole model, hence firstTree +
    // t. With 3 groups, a tree of group 2 writes to elements 2, 5, 8 and so on. Floating-point
    // addition depends on order, so reordering the trees could change the last digits.
    for (std::size_t t = 0; t < walk.size(); ++t)
      walk.addLeafValues(t, block, count, sums.data() + first * groups + m_treeInfo[firstTree + t], groups);
  });
}

void BoostTree::leafPredict(const DMatrix& data, Doubles& out, std::uint32_t ntreeLimit) const {
  const std::size_t used = ntreeLimit != 0 && ntreeLimit < m_trees.size() ? ntreeLimit : m_trees.size();
  checkFeatureCount(data);
  // One leaf id per row and tree: row r, tree t lands at r * used + t. With 4 trees, row 2 and
  // tree 1 give element 9.
  out.assign(data.getInfo().num_row * used, 0.0);
  if (used == 0) return;
  const TreeWalk walk(m_trees, 0, used, *m_allocator);
  forRowBlocks(data, [&](std::uint64_t first, std::size_t count, const double* block) {
    for (std::size_t t = 0; t < used; ++t) walk.leafIds(t, block, count, out.data() + first * used + t, used);
  });
}

void BoostTree::save(ItabIO& io) const {
  // The number given to writeHeader must equal the rows written after it, because load uses it to
  // find the end of the block. A field added to a block has to be counted here too.
  io.writeHeader("GBTREE_MODEL_PARAM", 4);
  io.writeBlock(std::map<std::string, std::string>{{"num_feature", gbdtText(m_numFeature)},
                                                   {"num_output_group", gbdtText(m_numOutputGroup)},
                                                   {"num_trees", gbdtText(m_numTrees)},
                                                   {"size_leaf_vector", gbdtText(m_sizeLeafVector)}});
  io.writeHeader("TREE_STRUCT_INFO", 2);
  io.writeBlock(std::map<std::string, std::string>{{"node_info", "parent,left,right,sindex,info"},
                                                   {"stat_info", "loss_chg,sum_hess,base_weight,leaf_child_cnt"}});
  for (std::size_t i = 0; i < m_trees.size(); ++i) {
    const RegressionTree& tree = *m_trees[i];
    const std::string id = std::to_string(i);
    io.writeHeader("TREEPARAM_" + id, 4);
    io.writeBlock(std::map<std::string, std::string>{{"num_deleted", gbdtText(tree.param.numDeleted)},
                                                     {"num_nodes", gbdtText(tree.param.numNodes)},
                                                     {"num_roots", gbdtText(tree.param.numRoots)},
                                                     {"size_leaf_vector", gbdtText(tree.param.sizeLeafVector)}});
    // Block names carry the tree and node index, so NODE_3_0 is the first node of tree 3; load
    // looks them up by that name. Floating-point fields go through exactText, integers through
    // gbdtText.
    for (std::size_t j = 0; j < tree.nodes.size(); ++j) {
      const RegressionNode& n = tree.nodes[j];
      io.writeHeader("NODE_" + id + "_" + std::to_string(j), 5);
      io.writeBlock(KeyValueList{{"parent", gbdtText(n.parent)},
                                 {"left", gbdtText(n.left)},
                                 {"right", gbdtText(n.right)},
                                 {"sindex", gbdtText(n.sindex)},
                                 {"info", exactText(n.info)}},
                    true, true);
    }
    for (std::size_t j = 0; j < tree.stats.size(); ++j) {
      const RegressionNodeStat& s = tree.stats[j];
      io.writeHeader("STAT_" + id + "_" + std::to_string(j), 4);
      io.writeBlock(KeyValueList{{"loss_chg", exactText(s.lossChg)},
                                 {"sum_hess", exactText(s.sumHess)},
                                 {"base_weight", exactText(s.baseWeight)},
                                 {"leaf_child_cnt", gbdtText(static_cast<std::uint32_t>(s.leafChildCnt))}},
                    true, true);
    }
  }
  // With no trees, no TREE_INFO header is written, and load does not need one in that case.
  if (!m_trees.empty()) {
    io.writeHeader("TREE_INFO", m_trees.size());
    for (std::size_t i = 0; i < m_trees.size(); ++i) io.writeRow(std::to_string(i), gbdtText(m_treeInfo[i]));
  }
}

void BoostTree::load(const ItabIO& io, GBDTCtrlArgs& args) {
  std::map<std::string, std::string> block;
  if (!io.readNamedBlock("GBTREE_MODEL_PARAM", block)) gbdtLoadFail("Booster");
  // Every count must be readable and fit the table: a tree takes at least
  // 5 + 11 rows, a node 11.
  std::uint32_t numTrees = 0, numFeature = 0, groups = 0, leafVector = 0;
  // The 16 is the 5 rows of a TREEPARAM block plus one node of 11, so 100 trees need at least 1600
  // rows. The check comes before m_trees is resized to the count read.
  if (!convert(block["num_trees"], numTrees) || !convert(block["num_feature"], numFeature) ||
      !convert(block["num_output_group"], groups) || !convert(block["size_leaf_vector"], leafVector) || groups == 0 ||
      leafVector != 0 || static_cast<std::uint64_t>(numTrees) * 16 > io.rows())
    gbdtLoadFail("Booster");
  m_args = &args;
  std::map<std::string, std::string> structInfo;
  if (!io.readNamedBlock("TREE_STRUCT_INFO", structInfo) || !structInfo.count("node_info") ||
      !structInfo.count("stat_info"))
    gbdtLoadFail("Booster");
  // The trees are read in order on the calling thread; any failure is the
  // load error.
  m_trees.clear();
  m_trees.resize(numTrees);
  for (std::uint32_t i = 0; i < numTrees; ++i) {
    kibPollCancel();
    m_trees[i] = gbdtLoadTree(io, i, numFeature, *m_allocator);
  }
  // Group 0 is the default and remains when TREE_INFO is absent or its length differs from the
  // tree count.
  m_treeInfo.assign(numTrees, 0);
  std::uint64_t n = 0;
  const std::int64_t start = io.readHeader("TREE_INFO", n);
  if (numTrees != 0 && n == numTrees) {
    TextMap info{TextMap::allocator_type(*m_allocator)};
    io.readBlock(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(start) + n, info);
    for (std::uint32_t i = 0; i < numTrees; ++i) {
      std::uint32_t g = 0;
      const auto it = info.find(std::string_view(std::to_string(i)));
      if (it != info.end()) convert(std::string(it->second), g);
      // The group is later used as an offset into each row's sums, so a value at or above the
      // group count would write outside the row.
      if (g >= groups) gbdtLoadFail("TreeModel");
      m_treeInfo[i] = g;
    }
  }
  // The counts are taken over only after every tree and group number has been accepted.
  m_numTrees = numTrees;
  m_numFeature = numFeature;
  m_numOutputGroup = groups;
  m_sizeLeafVector = 0;
  // The feature count goes back to the caller's arguments, so that they agree with the loaded
  // model.
  args.numFeature = numFeature;
}

}  // namespace gbdt
}  // namespace ZFN_KIB
