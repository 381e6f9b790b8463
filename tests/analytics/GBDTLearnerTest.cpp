// Boosted trees against xgboost's exact method (margins and every tree node
// on hidden data, five objectives), the objectives' gradient rules, and the
// model rows: written, read back in another physical order, and malformed
// tables refused with the load error.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Classification/GBDT/Booster/Learner.h"
#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/DataStructure/ItabIO.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace gbdt_learner_test {

using namespace kibtest;
using namespace ZFN_KIB::gbdt;

#include "GBDTXgboostFixtures.inc"

namespace {

// Translates a fixture's xgboost objective name into the one createObjective is asked for here.
// Names without a counterpart listed here pass through unchanged, so "count:poisson" stays
// "count:poisson".
std::string ourObjective(const std::string& xgb) {
  if (xgb == "reg:squarederror") return "reg:linear";
  if (xgb == "multi:softprob") return "multi:softmax";
  return xgb;
}

// The learner with everything it refers to. args holds raw pointers to learn and boost, and the
// learner is built on a raw pointer to store, so a filled Trained must stay at its address. store
// is declared before learner so that the learner is destroyed first.
struct Trained {
  GBDTLearnArgs learn;
  GBDTBoostArgs boost;
  GBDTCtrlArgs args;
  std::unique_ptr<DMatrix> store;
  std::unique_ptr<LearnerImpl> learner;
};

// The fixture keeps its matrix column by column: feature j occupies x[j * rows] up to x[(j + 1) *
// rows]. With 10 rows, feature 2 is x[20] to x[29].
std::unique_ptr<DMatrix> storeOf(const GbdtXgbCase& c) {
  Columns cols(static_cast<std::size_t>(c.cols));
  for (int j = 0; j < c.cols; ++j) cols[j].assign(c.x + j * c.rows, c.x + (j + 1) * c.rows);
  return std::make_unique<DMatrix>(std::move(cols), Doubles(c.y, c.y + c.rows));
}

// Trains on one fixture case with that case's own settings. The order matters: the argument blocks
// are filled and linked before configure reads them, and initModel comes before the first update.
// Returning a unique_ptr keeps the addresses stored in args valid.
std::unique_ptr<Trained> train(const GbdtXgbCase& c) {
  auto t = std::make_unique<Trained>();
  t->learn.objective = ourObjective(c.objective);
  t->learn.seed = 1;
  t->boost.iterNum = c.iters;
  t->boost.maxTreeDepth = c.depth;
  t->boost.learningRate = c.eta;
  t->boost.lambda = c.lambda;
  t->boost.alpha = c.alpha;
  t->boost.minSplitLoss = c.gamma;
  t->boost.minLeafSampleWeight = c.minChildWeight;
  t->boost.maxWInSplit = c.maxDeltaStep;
  t->boost.baseScore = c.baseScore;
  // Binary classification is passed as two classes whatever the fixture says. Other objectives
  // take the fixture's count, which the tests use again to work out the number of margins per row.
  t->args.numClass = t->learn.objective == "binary:logistic" ? 2 : static_cast<std::uint32_t>(c.numClass);
  t->args.learnArgs = &t->learn;
  t->args.boostArgs = &t->boost;
  t->store = storeOf(c);
  t->learner = std::make_unique<LearnerImpl>(t->store.get());
  t->learner->configure(t->args);
  t->learner->initModel();
  // One call is one boosting iteration and adds a tree per output group: a three-class case with 5
  // iterations ends with 15 trees.
  for (int i = 0; i < c.iters; ++i) t->learner->singleUpdate(*t->store);
  return t;
}

// The tolerance is relative for large values and absolute for small ones: 200 may be off by 2e-3,
// while 0.01 may be off by 1e-5, not by 1e-7.
void expectNear(double expected, double actual, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << what;
}

// The helpers below address these columns by position: 0 is read as a 32-bit integer, 1 and 2 as
// text. A change of order here has to be made there too.
TableHandle modelTable() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"KEY", 83, {}}, {"VALUE", 83, {}}}); }

// Writes a complete model table from a trained learner. Both maps get a header with count 0 ahead
// of the learner's own rows, which is the layout the row count in ModelRowsRoundTripInAnyOrder
// assumes. The flush comes after the last write and before the table is handed out.
TableHandle saved(const Trained& t) {
  TableHandle model = modelTable();
  ItabIO io(model.get());
  io.writeHeader("FEATURE_MAP", 0);
  io.writeHeader("LABEL_MAP", 0);
  t.learner->save(io);
  io.flush();
  return model;
}

// The rows of a model table in another physical order.
TableHandle shuffled(const TableHandle& model, unsigned seed) {
  // A permutation of the physical row numbers. The seed is fixed, so a run can be repeated with
  // the same order.
  std::vector<std::uint64_t> order(model->size64());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  Col idx{"ROW_INDEX", 73, {}}, key{"KEY", 83, {}}, val{"VALUE", 83, {}};
  for (std::uint64_t p : order) {
    std::int32_t i = 0;
    // ROW_INDEX travels with its row. The logical order of the model is therefore unchanged, and a
    // reader that relied on physical position would see a scrambled model.
    model->getColumn(0)->get(p, i);
    idx.cells.push_back(i);
    const std::string k = textAt(model.get(), 1, p), v = textAt(model.get(), 2, p);
    // textAt shows a NULL cell as "<null>". It has to become an empty cell again, otherwise the
    // copy would hold that text as a value.
    key.cells.push_back(k == "<null>" ? Cell() : Cell(k));
    val.cells.push_back(v == "<null>" ? Cell() : Cell(v));
  }
  return makeTable("MODEL", {idx, key, val});
}

std::string loadError(const TableHandle& model, std::int32_t threads = 1) {
  try {
    GBDTCtrlArgs args;
    args.numThreads = threads;
    const ItabIO io(model.get());
    if (!io.readable()) return "unreadable";
    // One row with three features, valued 1, 2 and 3, and a label of 0.
    DMatrix store({{1.0}, {2.0}, {3.0}}, {0.0});
    LearnerImpl learner(&store);
    learner.load(io, args);
    Doubles out;
    // Predicting is part of the check, so an error that shows up while the trees are walked is
    // reported as well. The limit 0 uses all trees.
    learner.predict(store, out, true, 0);
  } catch (const qtk::exception& e) {
    return std::to_string(e.error_no());
  }
  return "<none>";
}

// Sets the value of the row whose key is `key` (first match).
void setValue(TableHandle& model, const std::string& key, const std::string& value) {
  for (std::uint64_t r = 0; r < model->size64(); ++r)
    if (textAt(model.get(), 1, r) == key) {
      // First means first in physical order. A key such as num_nodes occurs once per tree, so in a
      // shuffled table the row order decides which tree is changed.
      model->getColumn(2)->set(r, value);
      return;
    }
}

// Sets field `key` of block `block` (the root node is NODE_0_0).
void setBlockValue(TableHandle& model, const std::string& block, const std::string& key, const std::string& value) {
  // The block must exist in the table. The search below goes by ROW_INDEX relative to the block's
  // header row, because physical neighbours mean nothing after a shuffle.
  std::int32_t header = -1;
  for (std::uint64_t r = 0; r < model->size64(); ++r)
    if (textAt(model.get(), 1, r) == block) model->getColumn(0)->get(r, header);
  for (std::uint64_t r = 0; r < model->size64(); ++r) {
    std::int32_t index = -1;
    model->getColumn(0)->get(r, index);
    // Field names such as "left" repeat in other nodes, so the match is limited to the five rows
    // that follow the header logically. With the header at index 40 these are 41 to 45.
    if (index > header && index <= header + 5 && textAt(model.get(), 1, r) == key) model->getColumn(2)->set(r, value);
  }
}

// Makes a row unfindable without removing it. Row count and row indices stay intact, so the table
// is still readable and the failure has to come from load.
void renameKey(TableHandle& model, const std::string& key, const std::string& to) {
  for (std::uint64_t r = 0; r < model->size64(); ++r)
    if (textAt(model.get(), 1, r) == key) {
      model->getColumn(1)->set(r, to);
      return;
    }
}

}  // namespace

TEST(GBDTLearner, LeafIndicesMatchXgboostPredLeaf) {
  for (const GbdtXgbCase& c : kGbdtXgbCases) {
    SCOPED_TRACE(c.name);
    auto t = train(c);
    const std::size_t trees = t->learner->booster().getNumTrees();
    Doubles leaves;
    // outputMargin is ignored with predLeaf.
    t->learner->predict(*t->store, leaves, false, 0, true);
    // One value per row and tree, stored row by row: the leaf of row r in tree k is at r * trees +
    // k. Leaves are compared by node id, so the node numbering has to agree with xgboost, not just
    // the leaf values.
    ASSERT_EQ(leaves.size(), static_cast<std::size_t>(c.rows) * trees);
    for (std::size_t i = 0; i < leaves.size(); ++i)
      EXPECT_EQ(leaves[i], c.leaf[i]) << "row " << i / trees << " tree " << i % trees;
    // A tree limit takes the first trees of every group: their columns.
    const std::size_t limit = trees > 3 ? 3 : 1;
    Doubles first;
    // The margin flag is true here and false above, and neither changes the result. With 6 trees
    // and a limit of 3, row 2 is first[6] to first[8] and is compared with c.leaf[12] to
    // c.leaf[14].
    t->learner->predict(*t->store, first, true, static_cast<std::uint32_t>(limit), true);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(c.rows) * limit);
    for (int r = 0; r < c.rows; ++r)
      for (std::size_t k = 0; k < limit; ++k) EXPECT_EQ(first[r * limit + k], c.leaf[r * trees + k]);
  }
}

TEST(GBDTLearner, MatchesXgboostExact) {
  for (const GbdtXgbCase& c : kGbdtXgbCases) {
    SCOPED_TRACE(c.name);
    auto t = train(c);
    Doubles margin;
    t->learner->predict(*t->store, margin, true, 0);
    // Three or more classes have one margin, and one tree per iteration, for each class.
    // Regression and two classes need just one.
    const std::size_t per = c.numClass > 2 ? static_cast<std::size_t>(c.numClass) : 1;
    ASSERT_EQ(margin.size(), static_cast<std::size_t>(c.rows) * per);
    for (std::size_t i = 0; i < margin.size(); ++i) expectNear(c.margin[i], margin[i], "margin " + std::to_string(i));
    const BoostTree& booster = t->learner->booster();
    EXPECT_EQ(booster.getNumTrees(), static_cast<std::uint32_t>(c.iters) * per);
    // Every live xgboost node, by id: the same split or leaf.
    TableHandle model = saved(*t);
    // The nodes are compared through the saved rows and not in memory, so the written form of the
    // model is checked along with the training.
    const ItabIO io(model.get());
    for (int k = 0; k < c.nodeCount; ++k) {
      const GbdtXgbNode& x = c.nodes[k];
      std::map<std::string, std::string> node;
      ASSERT_TRUE(io.readNamedBlock("NODE_" + std::to_string(x.tree) + "_" + std::to_string(x.node), node));
      const std::string where = "tree " + std::to_string(x.tree) + " node " + std::to_string(x.node);
      double info = 0;
      convert(node["info"], info);
      // The fixture marks a leaf with a negative feature, the model with a left child of -1. The
      // field info is the leaf value in a leaf and the split point elsewhere, which is why one
      // comparison at the end serves both.
      if (x.feature < 0) {
        EXPECT_EQ(node["left"], "-1") << where;
      } else {
        std::uint32_t sindex = 0;
        convert(node["sindex"], sindex);
        // sindex packs two things: the low 31 bits are the feature and the top bit is 1 if missing
        // values go left. For example 2147483655 is 2^31 + 7, feature 7 with missing values to the
        // left.
        EXPECT_EQ(static_cast<int>(sindex & 0x7FFFFFFFu), x.feature) << where;
        // missing values follow the direction learned at this split
        EXPECT_EQ(static_cast<int>(sindex >> 31), x.defaultLeft) << where;
      }
      expectNear(x.value, info, where);
    }
  }
}

TEST(GBDTLearner, ObjectiveGradientRules) {
  GBDTBoostArgs boost;
  GBDTCtrlArgs args;
  args.boostArgs = &boost;
  args.numClass = 3;
  MetaInfo info;
  info.labels = {0.0};
  GradientList g;
  auto poisson = createObjective("count:poisson");
  poisson->configure(args);
  poisson->calcGradient({0.0}, info, g);
  // At margin 0 the mean is e^0 = 1, so the gradient is 1 - 0. The second derivative is not 1 but
  // e^0.7 = 2.0137527, taken 0.7 above the margin.
  EXPECT_DOUBLE_EQ(g[0].grad, 1.0);
  EXPECT_NEAR(g[0].hess, 2.0137527, 1e-7);
  // Softmax truncates labels: 2.7 is class 2; -1 and K are refused.
  auto softmax = createObjective("multi:softmax");
  softmax->configure(args);
  info.labels = {2.7};
  softmax->calcGradient({0.0, 0.0, 0.0}, info, g);
  // Three equal margins give each class p = 1/3. The true class gets p - 1 = -2/3, and the second
  // derivative is 2p(1 - p) = 4/9.
  EXPECT_NEAR(g[2].grad, 1.0 / 3 - 1.0, 1e-12);
  EXPECT_NEAR(g[0].hess, 2.0 / 3 * (2.0 / 3), 1e-12);
  for (double bad : {-1.0, 3.0}) {
    info.labels = {bad};
    EXPECT_THROW(softmax->calcGradient({0.0, 0.0, 0.0}, info, g), qtk::exception);
  }
  // The message can still be read from the objective after the throw. Its upper bound is the
  // configured class count.
  EXPECT_EQ(softmax->getErrMsg(), "y must be inside the range of [0, 3)");
  // SCALE_POS_W weights a label of exactly 1, also for least squares.
  boost.scalePosW = 4;
  auto linear = createObjective("reg:linear");
  // configure has to follow the change of scalePosW. The margin 0.5 against label 1 gives a
  // gradient of (0.5 - 1) * 4 = -2 and a second derivative of 1 * 4.
  linear->configure(args);
  info.labels = {1.0};
  linear->calcGradient({0.5}, info, g);
  EXPECT_DOUBLE_EQ(g[0].grad, -2.0);
  EXPECT_DOUBLE_EQ(g[0].hess, 4.0);
  // An unknown name yields a null pointer, not an exception, so the caller has to test the result.
  EXPECT_EQ(createObjective("reg:unknown"), nullptr);
}

TEST(GBDTLearner, ModelRowsRoundTripInAnyOrder) {
  for (const GbdtXgbCase& c : kGbdtXgbCases) {
    SCOPED_TRACE(c.name);
    auto t = train(c);
    TableHandle model = saved(*t);
    // 17 leading rows without features and labels, 5 + 11 N per tree and
    // T + 1 of TREE_INFO.
    std::uint64_t expected = 17 + t->learner->booster().getNumTrees() + 1;
    const ItabIO io(model.get());
    for (std::uint32_t i = 0; i < t->learner->booster().getNumTrees(); ++i) {
      std::map<std::string, std::string> tp;
      ASSERT_TRUE(io.readNamedBlock("TREEPARAM_" + std::to_string(i), tp));
      // A tree of 3 nodes takes 5 + 33 = 38 rows. A model made of that single tree has 17 + 1 + 1
      // + 38 = 57.
      expected += 5 + 11 * std::stoull(tp["num_nodes"]);
    }
    EXPECT_EQ(model->size64(), expected);
    Doubles before, after;
    t->learner->predict(*t->store, before, false, 0);
    TableHandle mixed = shuffled(model, 7);
    // No learn or boost arguments are linked: what the prediction needs has to come from the model
    // rows.
    GBDTCtrlArgs args;
    const ItabIO reread(mixed.get());
    ASSERT_TRUE(reread.readable());
    auto store = storeOf(c);
    LearnerImpl loaded(store.get());
    loaded.load(reread, args);
    loaded.predict(*store, after, false, 0);
    // Exact equality on purpose: the numbers are stored as text, and reading them back must not
    // shift a prediction even in the last digit.
    EXPECT_EQ(before, after);
    // NTREE_LIMIT of one iteration uses the first iteration's trees only.
    Doubles first;
    loaded.predict(*store, first, true, c.numClass > 2 ? static_cast<std::uint32_t>(c.numClass) : 1);
    EXPECT_NE(first, after);
  }
}

TEST(GBDTLearner, MalformedModelTablesAreRefused) {
  const std::string loadFail = "73001278";  // ERR_KIB_CLASSIFY_GBDT_LOAD_MODEL_FAIL
  auto t = train(kGbdtXgbCases[0]);
  const TableHandle good = saved(*t);
  // The undamaged model has to load first, otherwise the refusals below would prove nothing.
  EXPECT_EQ(loadError(good), "<none>");
  struct Damage {
    const char* what;
    std::function<void(TableHandle&)> apply;
    std::string expected;
  };
  // The first two cases break the row numbering and are caught by readable(). The others keep it
  // intact and have to fail in load. The sindex value is 2^31 + 7, which names feature 7.
  const std::vector<Damage> damages = {
      {"repeated row index", [](TableHandle& m) { m->getColumn(0)->set(3, static_cast<std::int32_t>(2)); },
       "unreadable"},
      {"row index out of range", [](TableHandle& m) { m->getColumn(0)->set(1, static_cast<std::int32_t>(100000)); },
       "unreadable"},
      {"no NAMES", [](TableHandle& m) { renameKey(m, "NAMES", "OTHER"); }, loadFail},
      {"unknown objective", [](TableHandle& m) { setValue(m, "name_obj", "reg:unknown"); }, loadFail},
      {"cyclic child", [](TableHandle& m) { setBlockValue(m, "NODE_0_0", "left", "0"); }, loadFail},
      {"child out of range", [](TableHandle& m) { setBlockValue(m, "NODE_0_0", "right", "999"); }, loadFail},
      {"feature out of range", [](TableHandle& m) { setBlockValue(m, "NODE_0_0", "sindex", "2147483655"); }, loadFail},
      {"huge node count", [](TableHandle& m) { setValue(m, "num_nodes", "4000000000"); }, loadFail},
      {"huge tree count", [](TableHandle& m) { setValue(m, "num_trees", "4000000000"); }, loadFail},
      {"no TREEPARAM", [](TableHandle& m) { renameKey(m, "TREEPARAM_0", "OTHER"); }, loadFail},
  };
  for (const Damage& d : damages) {
    // A fresh copy per case keeps the damages apart. Shuffling first means they are found without
    // help from the physical order.
    TableHandle copy = shuffled(good, 1);
    d.apply(copy);
    EXPECT_EQ(loadError(copy), d.expected) << d.what;
    // An error raised while trees are read in several jobs has to reach the caller with the same
    // number as in a serial read.
    EXPECT_EQ(loadError(copy, 3), d.expected) << d.what << ", trees read in 3 jobs";
  }
}

namespace {

// The sums of the node-by-node walk of each row through the first `used`
// trees (rows x groups), the reference for the booster's row-group walk.
Doubles nodeWalkSums(const BoostTree& booster, const Columns& cols, std::size_t used) {
  const std::size_t rows = cols.empty() ? 0 : cols[0].size(), groups = booster.numOutputGroup();
  // The sums start at 0 and are added in tree order. The results are compared for equality, and
  // floating-point addition in another order could differ in the last digit.
  Doubles sums(rows * groups, 0.0), row(cols.size());
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols.size(); ++c) row[c] = cols[c][r];
    for (std::size_t t = 0; t < used; ++t) {
      const RegressionTree& tree = booster.tree(t);
      sums[r * groups + booster.treeGroup(t)] +=
          tree.nodes[static_cast<std::size_t>(tree.getLeafIndex(row.data()))].info;
    }
  }
  return sums;
}

}  // namespace

TEST(GBDTLearner, RowGroupWalkEqualsNodeWalk) {
  for (const GbdtXgbCase& c : kGbdtXgbCases) {
    SCOPED_TRACE(c.name);
    auto t = train(c);
    const BoostTree& booster = t->learner->booster();
    // The training rows, then per split copies of a training row with the
    // split's feature on the split point, just around it and missing, then
    // more training rows past several row blocks of the walk.
    Columns cols(static_cast<std::size_t>(c.cols));
    for (int j = 0; j < c.cols; ++j) cols[j].assign(c.x + j * c.rows, c.x + (j + 1) * c.rows);
    std::size_t base = 0;
    // Appends a copy of fixture row `from` with one feature replaced. The feature ~0u matches no
    // column and gives an unchanged copy.
    auto addRow = [&](std::size_t from, std::uint32_t feature, double v) {
      for (int j = 0; j < c.cols; ++j)
        cols[j].push_back(static_cast<std::uint32_t>(j) == feature ? v : c.x[j * c.rows + from]);
    };
    for (std::size_t i = 0; i < booster.getNumTrees(); ++i)
      for (const RegressionNode& n : booster.tree(i).nodes) {
        if (n.isLeaf() || n.isDeleted()) continue;
        const double point = n.info + kTieEps;
        // nextafter gives the closest doubles on either side of the point, so a walk that compares
        // with < instead of <=, or in lower precision, sends at least one of these rows elsewhere.
        for (double v :
             {n.info, point, std::nextafter(point, -HUGE_VAL), std::nextafter(point, HUGE_VAL), std::nan("")})
          addRow(base++ % static_cast<std::size_t>(c.rows), n.feature(), v);
      }
    while (cols[0].size() < 2 * 4096 + 77) addRow(base++ % static_cast<std::size_t>(c.rows), ~0u, 0.0);
    // At least 2 * 4096 + 77 = 8269 rows, so the count need not be a multiple of 4096.
    const std::size_t rows = cols[0].size();
    const Doubles expected = nodeWalkSums(booster, cols, booster.getNumTrees());
    const std::size_t firstIteration = c.numClass > 2 ? static_cast<std::size_t>(c.numClass) : 1;
    const Doubles expectedFirst = nodeWalkSums(booster, cols, firstIteration);
    DMatrix store(cols, Doubles(rows, 0.0));
    store.init(false);
    // The same rows read from host columns as a prediction takes them: odd
    // columns from the table (missing values as NULL cells), even ones as
    // built columns.
    std::vector<Col> hostCols;
    // Each feature has exactly one source: even ones fill built and stay null in fromTable, odd
    // ones the reverse. hostStore is given raw column pointers, so the table has to outlive it.
    Columns built(cols.size());
    for (std::size_t j = 0; j < cols.size(); ++j) {
      Col col{"C" + std::to_string(j), 100, {}};
      for (double v : cols[j]) col.cells.push_back(std::isnan(v) ? Cell() : Cell(v));
      hostCols.push_back(std::move(col));
      if (j % 2 == 0) built[j] = cols[j];
    }
    const TableHandle table = makeTable("ROWS", hostCols);
    DMatrix::HostColumns fromTable(cols.size(), nullptr);
    for (std::size_t j = 1; j < cols.size(); j += 2) fromTable[j] = table->getColumn(j);
    DMatrix hostStore(fromTable, built, Doubles(rows, 0.0));
    hostStore.init(false);
    for (const DMatrix* m : {&store, &hostStore}) {
      const char* which = m == &store ? "built columns" : "host columns";
      Doubles sums;
      booster.predict(*m, sums, 0);
      EXPECT_EQ(sums, expected) << which;
      // The same vector is passed again without clearing, so predict has to replace its contents
      // and not add to them.
      booster.predict(*m, sums, static_cast<std::uint32_t>(firstIteration));
      EXPECT_EQ(sums, expectedFirst) << which << ", first iteration";
    }
  }
}

// 240 rows x 9 columns with exact ties between columns (6 and 7 repeat 0 and
// 2), coarse values (many equal cells) and missing cells, so that the search
// meets tied gains, blocked nodes and both default directions.
struct TiedData {
  Columns cols;
  Doubles labels;
};

// The generator is seeded anew on each call, so two calls with the same class count return
// identical data. The class count affects the labels alone.
TiedData tiedData(std::uint32_t classes) {
  TiedData d;
  std::mt19937 gen(23);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::size_t rows = 240;
  d.cols.assign(9, Doubles(rows));
  for (std::size_t r = 0; r < rows; ++r) {
    // Even columns take 9 values from 0 to 2 in steps of 0.25, odd ones 41 values from 0 to 10.
    // With 240 rows, many cells in a column must be equal.
    for (std::size_t c = 0; c < 6; ++c) d.cols[c][r] = std::round(u(gen) * (c % 2 == 0 ? 8 : 40)) / 4;
    d.cols[6][r] = d.cols[0][r];
    d.cols[7][r] = d.cols[2][r];
    d.cols[8][r] = u(gen) < 0.3 ? std::nan("") : u(gen);
    if (u(gen) < 0.1) d.cols[1][r] = std::nan("");
    const double s =
        d.cols[0][r] + 0.5 * d.cols[2][r] - 0.2 * d.cols[1][r] + (std::isnan(d.cols[8][r]) ? 1.0 : 0.0) + u(gen);
    const auto k = static_cast<std::int64_t>(std::floor(s)), n = static_cast<std::int64_t>(classes);
    d.labels.push_back(static_cast<double>(((k % n) + n) % n));
  }
  return d;
}

TEST(GBDTLearner, ThreadCountDoesNotChangeTheModel) {
  // The third setting samples rows and columns, so the random draws too must come out the same for
  // any thread count tested.
  struct Setting {
    const char* objective;
    std::uint32_t classes;
    double rowSample, colSplit;
  };
  for (const Setting& s : {Setting{"binary:logistic", 2, 1.0, 1.0}, Setting{"multi:softmax", 3, 1.0, 1.0},
                           Setting{"reg:linear", 5, 0.8, 0.6}}) {
    SCOPED_TRACE(s.objective);
    std::vector<TableHandle> models;
    std::vector<Doubles> importances;
    for (std::int32_t threads : {1, 4}) {
      TiedData d = tiedData(s.classes);
      Doubles importance(d.cols.size(), 0.0);
      // Filled in place and not moved, because args points into it. importance is declared earlier
      // and so outlives the learner that is given its address.
      Trained t;
      t.learn.objective = s.objective;
      t.learn.seed = 5;
      t.learn.importance = &importance;
      t.boost.iterNum = 6;
      t.boost.maxTreeDepth = 3;
      t.boost.rowSampleRate = s.rowSample;
      t.boost.colSampleRateSplit = s.colSplit;
      t.args.numThreads = threads;
      t.args.numClass = s.objective == std::string("reg:linear") ? 0 : s.classes;
      t.args.learnArgs = &t.learn;
      t.args.boostArgs = &t.boost;
      t.store = std::make_unique<DMatrix>(std::move(d.cols), std::move(d.labels), threads);
      t.learner = std::make_unique<LearnerImpl>(t.store.get());
      t.learner->configure(t.args);
      t.learner->initModel();
      for (int i = 0; i < t.boost.iterNum; ++i) t.learner->singleUpdate(*t.store);
      models.push_back(saved(t));
      importances.push_back(importance);
    }
    const TableHandle& one = models[0];
    const TableHandle& four = models[1];
    ASSERT_EQ(one->size64(), four->size64());
    // Both tables are in the order they were written, so they can be compared row by row as text,
    // including ROW_INDEX.
    for (std::uint64_t r = 0; r < one->size64(); ++r)
      for (std::size_t c = 0; c < 3; ++c)
        ASSERT_EQ(textAt(one.get(), c, r), textAt(four.get(), c, r)) << "row " << r << " column " << c;
    EXPECT_EQ(importances[0], importances[1]);
    EXPECT_GT(importances[0][0], 0.0);
    // This holds only while each split sees all columns. With a share of 0.6, column 6 could be
    // offered without column 0 and win the split.
    if (s.colSplit == 1.0) {
      // the repeated columns tie: the lower column takes every split
      EXPECT_EQ(importances[0][6], 0.0);
      EXPECT_EQ(importances[0][7], 0.0);
    }
  }
}

}  // namespace gbdt_learner_test
