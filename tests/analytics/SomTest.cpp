// Self-organizing maps against a numpy transcription (SomFixtures.py): cell
// weights, best and second-best cells, adjacency; SOM models assign their
// training rows as trained; the slight silhouette (KmeansFixtures.py) and the
// k-means validation silhouette joined by ID; anomaly detection against
// scikit-learn KMeans and the Anderson-Darling statistic against scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ClusterAnalysis/AnomalyDetection/GMeans.h"
#include "ClusterAnalysis/AnomalyDetection/KIBADDriverPop.h"
#include "ClusterAnalysis/ClusterAssignment/KIBClusterAssignmentDriverPop.h"
#include "ClusterAnalysis/SOM/KIBSOMDriverPop.h"
#include "ClusterAnalysis/SOM/SelfOrgMap.h"
#include "ClusterAnalysis/Silhouette/KIBkmeansValidateDriverPop.h"
#include "ClusterAnalysis/Silhouette/SilhouetteDriverPop.h"
#include "../support/JobCapture.h"
#include "ClusterAnalysis/Kmeans/KmeansUnitAllocator.h"
#include "../support/TraceCapture.h"
#include "ClusterAnalysis/Silhouette/ValidateSilhouette.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "zfnhost/TestHooks.h"

namespace som_test {

#include "KmeansFixtures.inc"
#include "SomFixtures.inc"

using kibtest::Cell;
using kibtest::Col;
using kibtest::doubleAt;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::ParamRow;
using kibtest::TableHandle;

// These are the error codes the refusal tests compare with what errorOf returns. Codes needed in
// one place only, such as 73001041 or 73001065, stay as literals there.
constexpr int kParamInvalid = 73001043, kNoMatch = 73001100, kNullInCol = 73001032, kTableType = 73001022,
              kMemory = 73001008, kInternal = 73001060;

// Takes the first n rows of the row-major array kSomX, three values to a row, so n must not exceed
// kSomN. IDs run from 1, which the map test relies on when it expects ID j + 1 in assignment row
// j.
TableHandle somData(int n = kSomN) {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  for (int r = 0; r < n; ++r) {
    id.cells.push_back(r + 1);
    a.cells.push_back(kSomX[r * 3]);
    b.cells.push_back(kSomX[r * 3 + 1]);
    c.cells.push_back(kSomX[r * 3 + 2]);
  }
  return makeTable("DATA", {id, a, b, c});
}

// The result tables of one run. The model table exists even when the driver was given no model
// table, so a test can check that it stayed empty.
struct SomRun {
  TableHandle map, assign, model;
};

// Shapes the result tables to fit the data, runs the driver and hands the filled tables back. An
// error passes through to the caller, which lets errorOf read its code. With assignCols the tests
// choose the two-column form, the five-column form, or a width that must be refused.
SomRun runSom(const TableHandle& data, const std::vector<ParamRow>& params, bool model = true, int assignCols = 5) {
  SomRun r;
  std::vector<Col> mapCols{{"CELL_ID", 73, {}}};
  // Starts at 1 to leave out the ID column. Data with an ID and three attributes gives CELL_ID,
  // W1, W2, W3 and COUNT, five columns.
  for (std::size_t c = 1; c < data->getColumnCount(); ++c) mapCols.push_back({"W" + std::to_string(c), 100, {}});
  mapCols.push_back({"COUNT", 73, {}});
  r.map = makeTable("SOM_MAP", mapCols);
  std::vector<Col> assignAll{{"ID", 73, {}}, {"BMU", 73, {}}, {"DIST", 100, {}}, {"SECOND", 73, {}}, {"ADJ", 73, {}}};
  // Only a prefix of the five columns is kept, so 2 gives ID and BMU, and 5 adds DIST, SECOND and
  // ADJ.
  r.assign = makeTable("SOM_ASSIGN", std::vector<Col>(assignAll.begin(), assignAll.begin() + assignCols));
  r.model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  // The parameter table is a temporary that lives until the end of the full expression.
  // Construction and execute() therefore have to stay in one statement, or the driver would be
  // left with a dangling pointer.
  ZFN_KIB::KIBSOMDriverPop(data.get(), makeParams(params).get(), r.map.get(), r.assign.get(),
                           model ? r.model.get() : nullptr)
      .execute();
  return r;
}

// One fixture map, as pointers into the included arrays. The weights are row-major by cell, cell *
// kSomD + attribute; counts has one entry per cell; best, second, adjacent and bestDist have one
// per data row. The array lengths are not stored, so the loops take them from setup, kSomN and
// kSomD.
struct SomCase {
  const char* name;
  const int* setup;
  const double* real;
  const double* weights;
  const int *best, *second, *adjacent, *counts;
  const double* bestDist;
};

// Pastes the case name into the fixture array names: SOM_CASE(BatchMeanAad) yields the text
// "BatchMeanAad" and then kBatchMeanAadSetup, kBatchMeanAadReal and so on. The initialisers are
// positional, so their order must follow the members of SomCase; best, second, adjacent and counts
// share one type, and swapping them would still compile.
#define SOM_CASE(N)                                                                                                    \
  SomCase {                                                                                                            \
#N, k##N##Setup, k##N##Real, k##N##Weights, k##N##Best, k##N##Second, k##N##Adjacent, k##N##Counts, k##N##BestDist \
  }

// Unpacks the fixture's setup by position, so the order of the integers s[0] to s[8] and of the
// reals c.real[0] to c.real[2] has to match the arrays in SomFixtures.inc. Integer parameters fill
// the first slot after the name, real ones the second.
std::vector<ParamRow> somParams(const SomCase& c) {
  const int* s = c.setup;
  return {{"HEIGHT_OF_MAP", s[0], {}, {}}, {"WIDTH_OF_MAP", s[1], {}, {}},
          {"SHAPE_OF_GRID", s[2], {}, {}}, {"KERNEL_FUNCTION", s[3], {}, {}},
          {"LEARNING_RATE", s[4], {}, {}}, {"RANDOM_SEED", s[5], {}, {}},
          {"MAX_ITERATION", s[6], {}, {}}, {"BATCH_SOM", s[7], {}, {}},
          {"NORMALIZATION", s[8], {}, {}}, {"CONVERGENCE_CRITERION", {}, c.real[0], {}},
          {"ALPHA", {}, c.real[1], {}},    {"RADIUS", {}, c.real[2], {}},
          {"THREAD_NUMBER", 3, {}, {}}};
}

// Trains each fixture map through the driver and compares both result tables. Cell numbers, counts
// and adjacency flags must match exactly, while weights and distances may differ by 1e-12.
TEST(SelfOrgMap, MapsEqualTheNumpyTranscription) {
  for (const SomCase& c : {SOM_CASE(HexGaussExp), SOM_CASE(RectBubbleLinear), SOM_CASE(BatchMeanAad),
                           SOM_CASE(HexZeroSeedLinear), SOM_CASE(RectGaussDiagonal)}) {
    const SomRun r = runSom(somData(), somParams(c));
    const int cells = c.setup[0] * c.setup[1];
    // Fatal on purpose: with a wrong row count the loop below would read cells the table does not
    // hold.
    ASSERT_EQ(r.map->getColumn(0)->size(), static_cast<std::uint32_t>(cells)) << c.name;
    for (int i = 0; i < cells; ++i) {
      EXPECT_EQ(doubleAt(r.map, 0, i), i);
      for (int k = 0; k < kSomD; ++k)
        EXPECT_NEAR(doubleAt(r.map, k + 1, i), c.weights[i * kSomD + k], 1e-12) << c.name << " cell " << i;
      // COUNT follows the CELL_ID column and the kSomD weight columns, hence column kSomD + 1.
      EXPECT_EQ(doubleAt(r.map, kSomD + 1, i), c.counts[i]) << c.name << " cell " << i;
    }
    for (int j = 0; j < kSomN; ++j) {
      EXPECT_EQ(doubleAt(r.assign, 0, j), j + 1);
      EXPECT_EQ(doubleAt(r.assign, 1, j), c.best[j]) << c.name << " row " << j;
      EXPECT_NEAR(doubleAt(r.assign, 2, j), c.bestDist[j], 1e-12) << c.name << " row " << j;
      EXPECT_EQ(doubleAt(r.assign, 3, j), c.second[j]) << c.name << " row " << j;
      EXPECT_EQ(doubleAt(r.assign, 4, j), c.adjacent[j]) << c.name << " row " << j;
    }
  }
}

// The second cell is adjacent when it is among the first (neighbour count
// + 1) entries of the best cell's neighbour list (ties in id order). Hand
// lists: on a 2 x 2 rectangle every cell's list holds all four cells, so a
// diagonal second is flagged; on a 3 x 4 rectangle (cells r * 4 + c) corner
// 0 lists 0, 1, 4 (2 away), 5 (2.83), 2 (4); inner 5 lists 5, 1, 4, 6, 9;
// border 2 lists 2, 1, 3, 6, 5; on a 3 x 4 hexagon (odd rows shifted right)
// inner 5 lists 5, 4, 6 (2 away), 1, 2, 9, 10 (2.24), corner 0 lists 0,
// 1 (2), 4 (2.24), 5 (3.61), 2, 8 (4), 9 (4.47), and 6 (5.39) after them.
TEST(SelfOrgMap, AdjacentMeansAmongTheFirstEntriesOfTheBestCellsList) {
  using ZFN_KIB::som::GridShape;
  // The entry count depends on the grid shape, not on the cell's place: five for a rectangle,
  // seven for a hexagon, fewer only when the map has fewer cells. From corner 0 of the 3 x 4
  // rectangle, cells 2 and 8 are both 4 away; the lower id takes the fifth place, so 2 is adjacent
  // and 8 is not. From cell 2, cells 5 and 7 tie at 2.83 in the same way, and 7 drops out.
  struct Case {
    std::uint32_t height, width;
    GridShape shape;
    std::uint32_t best, second;
    bool adjacent;
  };
  const Case cases[] = {
      {2, 2, GridShape::RECTANGLE, 0, 3, true},  {2, 2, GridShape::RECTANGLE, 1, 2, true},
      {3, 4, GridShape::RECTANGLE, 0, 5, true},  {3, 4, GridShape::RECTANGLE, 0, 2, true},
      {3, 4, GridShape::RECTANGLE, 0, 8, false}, {3, 4, GridShape::RECTANGLE, 5, 2, false},
      {3, 4, GridShape::RECTANGLE, 5, 9, true},  {3, 4, GridShape::RECTANGLE, 2, 5, true},
      {3, 4, GridShape::RECTANGLE, 2, 7, false}, {3, 4, GridShape::RECTANGLE, 5, 5, true},
      {3, 4, GridShape::HEXAGON, 5, 10, true},   {3, 4, GridShape::HEXAGON, 5, 8, false},
      {3, 4, GridShape::HEXAGON, 0, 5, true},    {3, 4, GridShape::HEXAGON, 0, 2, true},
      {3, 4, GridShape::HEXAGON, 0, 9, true},    {3, 4, GridShape::HEXAGON, 0, 6, false},
      {1, 1, GridShape::HEXAGON, 0, 0, true},
  };
  for (const Case& c : cases) {
    // The map is set up directly, without the driver, data or training, so any best and second
    // pair can be asked for, including pairs that training would hardly produce.
    ZFN_KIB::som::MapSetup setup;
    setup.height = c.height;
    setup.width = c.width;
    setup.shape = c.shape;
    setup.seed = 0;
    ZFN_KIB::som::SelfOrgMap map(setup, 2, ZFN_KIB::getGlobalKIBAllocator());
    // The distances between cells have to be worked out before the lists can be asked about
    // adjacency.
    map.realCalcDistance(2);
    EXPECT_EQ(map.adjacentInList(c.best, c.second), c.adjacent)
        << c.height << " x " << c.width << " shape " << static_cast<int>(c.shape) << ": " << c.best << " - "
        << c.second;
  }
}

// Covers how the map's side is chosen and what the optional outputs do when they are left out. The
// first run passes no model table and the short assignment table, the second run uses both in
// full.
TEST(SelfOrgMap, SmallMapsAndTheTwoColumnAssignment) {
  // 1 x 1 stands for "not given": SIZE_OF_MAP 4 gives 16 cells.
  SomRun r = runSom(somData(),
                    {{"HEIGHT_OF_MAP", 1, {}, {}},
                     {"WIDTH_OF_MAP", 1, {}, {}},
                     {"SIZE_OF_MAP", 4, {}, {}},
                     {"RANDOM_SEED", 3, {}, {}},
                     {"MAX_ITERATION", 5, {}, {}}},
                    false, 2);
  // SIZE_OF_MAP is the side of a square map: 4 gives 4 x 4 = 16 cells.
  EXPECT_EQ(r.map->getColumn(0)->size(), 16u);
  EXPECT_EQ(r.assign->getColumnCount(), 2u);
  EXPECT_EQ(r.model->getColumn(0)->size(), 0u);
  // A real 1 x 1 map: every row has cell 0 as best and second cell, adjacent.
  r = runSom(somData(), {{"SIZE_OF_MAP", 1, {}, {}}, {"RANDOM_SEED", 0, {}, {}}, {"MAX_ITERATION", 3, {}, {}}});
  // With a single cell there is no other candidate for second place, so the best cell is repeated
  // instead of an invalid number being returned.
  for (int j = 0; j < kSomN; ++j) {
    EXPECT_EQ(doubleAt(r.assign, 1, j), 0);
    EXPECT_EQ(doubleAt(r.assign, 3, j), 0);
    EXPECT_EQ(doubleAt(r.assign, 4, j), 1);
  }
}

// Assigns the rows of data with a trained model and returns ID, CLUSTER_ID and DISTANCE. The tests
// compare columns 1 and 2 with BMU and DIST of the training run, which sit at the same positions.
TableHandle assignWith(const TableHandle& data, const TableHandle& model) {
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
  ZFN_KIB::KIBClusterAssignmentDriverPop(data.get(), model.get(), makeParams({}).get(), result.get()).execute();
  return result;
}

// No RANDOM_SEED is given, so the start weights depend on the clock. Runs 0 and 1 see the same
// pinned time and must agree bit for bit; run 2 is one second (1,000,000 microseconds) later and
// must differ.
TEST(SelfOrgMap, ClockSeedRepeatsUnderAPinnedClock) {
  const std::vector<ParamRow> p{
      {"HEIGHT_OF_MAP", 2, {}, {}}, {"WIDTH_OF_MAP", 3, {}, {}}, {"MAX_ITERATION", 4, {}, {}}};
  std::vector<std::vector<double>> maps;
  for (int run = 0; run < 3; ++run) {
    zfnhost::test::setNowMicros(run < 2 ? 1700000000000000ull : 1700000001000000ull);
    const SomRun r = runSom(somData(), p, false);
    maps.emplace_back();
    // The first weight column of the 2 x 3 = 6 cells is enough to tell two maps apart.
    for (int i = 0; i < 6; ++i) maps.back().push_back(doubleAt(r.map, 1, i));
  }
  // The pinned clock belongs to the host, not to this test, so it is released before later tests
  // run.
  zfnhost::test::resetClock();
  EXPECT_EQ(maps[0], maps[1]);
  EXPECT_NE(maps[0], maps[2]);
}

// A model has to carry whatever normalisation its training used: raw rows are given to the
// assignment, and they reach the trained cells and distances only if they are scaled as in
// training. The cell must be identical, and the distance, which has gone through the model's text,
// may differ by 1e-9.
TEST(SelfOrgMap, ModelsAssignTheirTrainingRowsAsTrained) {
  for (int normalization : {0, 1, 2}) {
    TableHandle data = somData();
    const SomRun r = runSom(data, {{"HEIGHT_OF_MAP", 3, {}, {}},
                                   {"WIDTH_OF_MAP", 3, {}, {}},
                                   {"RANDOM_SEED", 5, {}, {}},
                                   {"MAX_ITERATION", 20, {}, {}},
                                   {"NORMALIZATION", normalization, {}, {}}});
    const TableHandle a = assignWith(data, r.model);
    for (int j = 0; j < kSomN; ++j) {
      EXPECT_EQ(doubleAt(a, 1, j), doubleAt(r.assign, 1, j)) << normalization << " row " << j;
      EXPECT_NEAR(doubleAt(a, 2, j), doubleAt(r.assign, 2, j), 1e-9) << normalization << " row " << j;
    }
  }
}

// A constant column has an average absolute deviation of 0, so dividing by it would give no usable
// number. The test checks the trained weights first and then the same rule in assignment from the
// model.
TEST(SelfOrgMap, ConstantColumnIsZeroedAndTheOthersStillNormalised) {
  TableHandle data = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                                        {"K", 100, {2.0, 2.0, 2.0, 2.0, 2.0, 2.0}},
                                        {"X", 100, {0.0, 1.0, 2.0, 10.0, 11.0, 12.0}}});
  const SomRun r = runSom(data, {{"HEIGHT_OF_MAP", 2, {}, {}},
                                 {"WIDTH_OF_MAP", 2, {}, {}},
                                 {"RANDOM_SEED", 0, {}, {}},
                                 {"BATCH_SOM", 1, {}, {}},
                                 {"MAX_ITERATION", 30, {}, {}},
                                 {"NORMALIZATION", 2, {}, {}}});
  // X has mean 6 and AAD 5: its weights lie on the normalised scale, K's at 0.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(doubleAt(r.map, 1, i), 0.0);
    // The deviations of X from 6 are 6, 5, 4, 4, 5 and 6, which average to 5. The extreme values 0
    // and 12 therefore scale to -1.2 and 1.2, and 1.3 leaves a small margin; unscaled weights
    // would go far beyond it.
    EXPECT_LE(std::fabs(doubleAt(r.map, 2, i)), 1.3);
  }
  // The model compares a value of the constant column with its mean: rows at
  // the mean assign as trained, another value lands 1 away.
  const TableHandle a = assignWith(data, r.model);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(doubleAt(a, 1, j), doubleAt(r.assign, 1, j));
  // X = 6 is the mean and scales to 0, while K = 5 differs from the constant 2. K alone
  // contributes 1 and the X weight of the nearest cell can only add to it, so the check is a lower
  // bound and not an equality.
  TableHandle off = makeTable("NEW", {{"ID", 73, {7}}, {"K", 100, {5.0}}, {"X", 100, {6.0}}});
  const TableHandle b = assignWith(off, r.model);
  EXPECT_GE(doubleAt(b, 2, 0), 1.0 - 1e-12);
}

// A map of more than 4,096 cells runs: its size is bounded by the memory its
// neighbour lists take, nothing else.
TEST(SelfOrgMap, LargeMapsRunWithinTheirMemory) {
  // 64 x 65 = 4,160 cells, just past 4,096. A single iteration is enough, because the size is what
  // is tested and not the training.
  const SomRun r = runSom(somData(), {{"HEIGHT_OF_MAP", 64, {}, {}},
                                      {"WIDTH_OF_MAP", 65, {}, {}},
                                      {"MAX_ITERATION", 1, {}, {}},
                                      {"RANDOM_SEED", 1, {}, {}}});
  EXPECT_EQ(r.map->size64(), 64u * 65u);
}

// Goes through refusals by their code, so that a call failing for some other reason does not pass.
// Each group changes one thing against an input that is otherwise accepted.
TEST(SelfOrgMap, BadTablesAndParametersAreRefused) {
  // Cell() is a null value, in an attribute column and not in the ID.
  TableHandle nulls = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"A", 100, {1.0, Cell(), 2.0}}});
  EXPECT_EQ(kibtest::errorOf([&] { runSom(nulls, {}); }), kNullInCol);
  EXPECT_EQ(kibtest::errorOf([&] { runSom(somData(), {{"SHAPE_OF_MAP", 3, {}, {}}}); }), kParamInvalid);
  EXPECT_EQ(kibtest::errorOf([&] { runSom(somData(), {{"KERNEL_FUNCTION", 3, {}, {}}}); }), kParamInvalid);
  EXPECT_EQ(kibtest::errorOf([&] { runSom(somData(), {{"ALPHA", {}, 0.0, {}}}); }), kParamInvalid);
  // Maps no call can hold are refused by the memory check of their cells and
  // neighbour lists (their default iteration limit, height x 500 x width, is
  // taken without overflow first).
  constexpr int kMax = 2147483647;
  // For the largest square, 2147483647 squared is about 4.6e18, and times 500 about 2.3e21, more
  // than 64 bits hold. A wrapped product could look like a small limit. In the third entry 1 x 1
  // counts as not given, so SIZE_OF_MAP decides there as it does in the fourth.
  for (const std::vector<ParamRow>& huge :
       {std::vector<ParamRow>{{"HEIGHT_OF_MAP", kMax, {}, {}}, {"WIDTH_OF_MAP", kMax, {}, {}}},
        std::vector<ParamRow>{{"HEIGHT_OF_MAP", kMax, {}, {}}, {"WIDTH_OF_MAP", 1, {}, {}}},
        std::vector<ParamRow>{{"HEIGHT_OF_MAP", 1, {}, {}}, {"WIDTH_OF_MAP", 1, {}, {}}, {"SIZE_OF_MAP", kMax, {}, {}}},
        std::vector<ParamRow>{{"SIZE_OF_MAP", kMax, {}, {}}}})
    EXPECT_EQ(kibtest::errorOf([&] { runSom(somData(), huge); }), kMemory);
  // Three assignment columns are neither the two-column nor the five-column form.
  EXPECT_EQ(kibtest::errorOf([&] { runSom(somData(), {}, true, 3); }), kTableType);
  TableHandle empty = makeTable("DATA", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
  // DATA without rows: the row duplicator's internal error
  EXPECT_EQ(kibtest::errorOf([&] { runSom(empty, {}); }), kInternal);
  // A map table with one column too few.
  TableHandle narrow = makeTable("SOM_MAP", {{"CELL_ID", 73, {}}, {"W1", 100, {}}, {"COUNT", 73, {}}});
  TableHandle assign = makeTable("SOM_ASSIGN", {{"ID", 73, {}}, {"BMU", 73, {}}});
  EXPECT_EQ(
      kibtest::errorOf([&] {
        ZFN_KIB::KIBSOMDriverPop(somData().get(), makeParams({}).get(), narrow.get(), assign.get(), nullptr).execute();
      }),
      kNoMatch);
}

// Trains a small valid model, changes one spot of its text at a time and feeds it to the
// assignment. The expected result is the library's own error code each time, not a crash or an
// exception from parsing the JSON.
TEST(SelfOrgMap, MalformedModelsRaiseTheLibraryErrorsOnly) {
  const SomRun r = runSom(somData(), {{"HEIGHT_OF_MAP", 2, {}, {}},
                                      {"WIDTH_OF_MAP", 2, {}, {}},
                                      {"RANDOM_SEED", 5, {}, {}},
                                      {"MAX_ITERATION", 5, {}, {}},
                                      {"NORMALIZATION", 2, {}, {}}});
  std::string good;
  ASSERT_TRUE(r.model->getColumn(1)->get(0, good));
  // Confirms that the text has the spacing and key style the replacements below search for.
  ASSERT_NE(good.find("\"Algorithm\":\"SOM\""), std::string::npos);
  // Replaces the first match only and works on a copy, so the changes do not add up. A pattern
  // that is not found fails the test at once; otherwise the unchanged, valid model would be used
  // and the failure would be harder to trace.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  constexpr int kIncorrect = 73001107;
  // The 2 x 2 map has cells 0 to 3, so 9 and -1 are out of range, and "CellID":1 cannot match the
  // start of a longer number. The other entries turn a number into text, put text among the
  // weights, rename the key that the normalisation needs, and make the attribute counts disagree
  // with the weights.
  const std::vector<std::pair<std::string, int>> cases{
      {replaced("\"CellID\":1", "\"CellID\":9"), kIncorrect},
      {replaced("\"CellID\":1", "\"CellID\":-1"), kIncorrect},
      {replaced("\"CellID\":1", "\"CellID\":\"1\""), kIncorrect},
      {replaced("\"CellWeight\":[", "\"CellWeight\":[\"x\","), kIncorrect},
      {replaced("\"AAD\":", "\"AAX\":"), kIncorrect},
      {replaced("\"NumContinuous\":3", "\"NumContinuous\":4"), kIncorrect},
      {replaced("\"NumCategory\":0", "\"NumCategory\":1"), kIncorrect},
  };
  for (const auto& [text, error] : cases) {
    TableHandle model = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL_CONTENT", 83, {text}}});
    EXPECT_EQ(kibtest::errorOf([&] { assignWith(somData(), model); }), error) << text;
  }
}

// ---- silhouettes -----------------------------------------------------------

TableHandle labelledBlobs(bool textLabels) {
  // This table has no ID column: the attributes come first and the class label last. The label
  // column is text or integer, as the caller asks.
  Col a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}}, l{"L", textLabels ? 83 : 73, {}};
  for (int r = 0; r < kKmN; ++r) {
    a.cells.push_back(kKmX[r * 3]);
    b.cells.push_back(kKmX[r * 3 + 1]);
    c.cells.push_back(kKmX[r * 3 + 2]);
    // Text labels are "c0", "c1" and so on; integer labels are 10 minus the fixture's, so 0
    // becomes 10 and 1 becomes 9. Neither starts at 0 or keeps the fixture's numbers, so the
    // result can match only if labels serve purely to group rows.
    if (textLabels)
      l.cells.push_back(std::string("c") + std::to_string(kKmLabels[r]));
    else
      l.cells.push_back(10 - kKmLabels[r]);
  }
  return makeTable("DATA", {a, b, c, l});
}

// The value is in the last column of either result form, NAME and VALUE or VALUE alone, so the
// same line reads both. The table comes from the caller, who can look at the name as well.
double slight(const TableHandle& data, const std::vector<ParamRow>& params, TableHandle& result) {
  ZFN_KIB::SilhouetteDriverPop(data.get(), makeParams(params).get(), result.get()).execute();
  return doubleAt(result, result->getColumnCount() - 1, 0);
}

TEST(Silhouette, SlightSilhouetteEqualsNumpy) {
  for (bool text : {false, true}) {
    TableHandle named = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    EXPECT_NEAR(slight(labelledBlobs(text), {}, named), kKmSlightMean, 1e-12);
    EXPECT_EQ(kibtest::textAt(named.get(), 0, 0), "Silhouette");
    TableHandle bare = makeTable("RESULT", {{"VALUE", 100, {}}});
    // DISTANCE_LEVEL 9 is not refused here and leaves the mean as it is without the parameter.
    EXPECT_NEAR(slight(labelledBlobs(text), {{"DISTANCE_LEVEL", 9, {}, {}}}, bare), kKmSlightMean, 1e-12);
  }
  // One label: 0. A three-column result is refused.
  TableHandle one = makeTable("DATA", {{"A", 100, {1.0, 2.0, 3.0}}, {"L", 73, {4, 4, 4}}});
  TableHandle bare = makeTable("RESULT", {{"VALUE", 100, {}}});
  EXPECT_EQ(slight(one, {}, bare), 0.0);
  TableHandle three = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}, {"X", 100, {}}});
  EXPECT_EQ(kibtest::errorOf([&] { slight(one, {}, three); }), kTableType);
  EXPECT_EQ(kibtest::errorOf([&] { slight(one, {{"CATEGORY_WEIGHTS", {}, -1.0, {}}}, bare); }), kParamInvalid);
  // Without a categorical attribute the weight is never read: an infinite
  // one gives the silhouette of any other weight.
  const double inf = std::numeric_limits<double>::infinity();
  for (double weight : {0.5, 1e308, inf})
    EXPECT_NEAR(slight(labelledBlobs(false), {{"CATEGORY_WEIGHTS", {}, weight, {}}}, bare), kKmSlightMean, 1e-12)
        << weight;
  // With one (an integer column marked by CATEGORY_COL) it is refused.
  TableHandle withCategory =
      makeTable("DATA", {{"A", 100, {1.0, 1.2, 5.0, 5.1}}, {"G", 73, {1, 2, 1, 2}}, {"L", 73, {0, 0, 1, 1}}});
  EXPECT_EQ(kibtest::errorOf([&] {
              slight(withCategory, {{"CATEGORY_WEIGHTS", {}, inf, {}}, {"CATEGORY_COL", 1, {}, {}}}, bare);
            }),
            kParamInvalid);
  // 1e308 is finite, but two of them already add up to more than the largest double, about
  // 1.8e308. The test asks only that the mean stays finite, since no fixture value exists for such
  // a weight.
  EXPECT_TRUE(
      std::isfinite(slight(withCategory, {{"CATEGORY_WEIGHTS", {}, 1e308, {}}, {"CATEGORY_COL", 1, {}, {}}}, bare)));
}

// The two inputs of the validation: rows with their attributes, and a separate table giving the
// class for each ID.
struct ValTables {
  TableHandle data, classes;
};

// IDs run from 100, so an ID cannot be mistaken for a row number. With reversedClasses the class
// table lists the same pairs from last to first, so that joining by position instead of by ID
// would give rows the wrong class.
ValTables validationTables(bool reversedClasses) {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}}, cid{"ID", 73, {}}, cls{"CLASS", 73, {}};
  for (int r = 0; r < kValN; ++r) {
    id.cells.push_back(100 + r);
    x.cells.push_back(kValX[2 * r]);
    y.cells.push_back(kValX[2 * r + 1]);
    // ID and label are both taken at k, which keeps each pair intact; only the order of the pairs
    // changes.
    const int k = reversedClasses ? kValN - 1 - r : r;
    cid.cells.push_back(100 + k);
    cls.cells.push_back(kValLabels[k]);
  }
  return {makeTable("DATA", {id, x, y}), makeTable("CLASS", {cid, cls})};
}

// Runs the validation with a fresh result table and returns the value in its first row. The name
// is checked here, so each successful call in the tests below covers it too.
double validate(const ValTables& t, const std::vector<ParamRow>& params) {
  TableHandle result = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  ZFN_KIB::KIBkmeansValidateDriverPop(t.data.get(), t.classes.get(), makeParams(params).get(), result.get()).execute();
  EXPECT_EQ(kibtest::textAt(result.get(), 0, 0), "Silhouette");
  return doubleAt(result, 1, 0);
}

TEST(Silhouette, ValidationJoinsRowsByIdAndEqualsNumpy) {
  const std::vector<ParamRow> p{{"VARIABLE_NUM", 2, {}, {}}, {"THREAD_NUMBER", 3, {}, {}}};
  EXPECT_NEAR(validate(validationTables(false), p), kValSilhouette, 1e-12);
  EXPECT_NEAR(validate(validationTables(true), p), kValSilhouette, 1e-12);
  // One cluster for all rows: 1.
  ValTables one = validationTables(false);
  one.classes = makeTable("CLASS", {{"ID", 73, {}}, {"CLASS", 73, {}}});
  // Rebuilds the class table one row at a time, growing each column before its new row is set. The
  // shared label is 5, not 0, so a single cluster has to be recognised by the number of distinct
  // labels and not by the label's value.
  for (int r = 0; r < kValN; ++r) {
    one.classes->getColumn(0)->resize(r + 1);
    one.classes->getColumn(0)->set(r, static_cast<std::int32_t>(100 + r));
    one.classes->getColumn(1)->resize(r + 1);
    one.classes->getColumn(1)->set(r, static_cast<std::int32_t>(5));
  }
  EXPECT_NEAR(validate(one, p), 1.0, 1e-12);
}

// The changes to the class table keep its row count, so comparing the sizes of the two tables
// would not reveal them.
TEST(Silhouette, ValidationRefusesUnmatchedIdsAndBadParameters) {
  ValTables t = validationTables(false);
  // Row 3 held ID 103. Now 103 is missing from the classes and 999 matches no data row.
  t.classes->getColumn(0)->set(3, static_cast<std::int32_t>(999));
  EXPECT_EQ(kibtest::errorOf([&] { validate(t, {{"VARIABLE_NUM", 2, {}, {}}}); }), kNoMatch);
  ValTables dup = validationTables(false);
  // ID 100 now appears twice and 103 not at all; the code is the same as for an unknown ID.
  dup.classes->getColumn(0)->set(3, static_cast<std::int32_t>(100));
  EXPECT_EQ(kibtest::errorOf([&] { validate(dup, {{"VARIABLE_NUM", 2, {}, {}}}); }), kNoMatch);
  ValTables good = validationTables(false);
  // The data has two attributes, so asking for 3 is out of range. Leaving the required parameter
  // out, in the next check, has a code of its own.
  EXPECT_EQ(kibtest::errorOf([&] { validate(good, {{"VARIABLE_NUM", 3, {}, {}}}); }), kParamInvalid);
  EXPECT_EQ(kibtest::errorOf([&] { validate(good, {}); }), 73001041);
  ValTables negative = validationTables(false);
  negative.classes->getColumn(1)->set(0, static_cast<std::int32_t>(-1));
  EXPECT_EQ(kibtest::errorOf([&] { validate(negative, {{"VARIABLE_NUM", 2, {}, {}}}); }), 73001004);
}

// ---- anomaly detection -----------------------------------------------------

TEST(AnomalyDetection, AndersonDarlingEqualsScipyWithinTheTable) {
  std::vector<double> y(std::begin(kAdSample), std::end(kAdSample));
  // The normal CDF comes from a table of four decimals on a 0.01 grid.
  EXPECT_NEAR(ZFN_KIB::ad::andersonDarlingOfProjections(y), kAdCorrected, 0.05);
}

struct AdRun {
  TableHandle outliers, stats, centres;
};

// IDs start at 0 and equal the row index. The outlier test depends on this when it uses an
// expected ID to index kAnX and kAnLabels.
TableHandle adData() {
  Col id{"ID", 73, {}}, x{"X", 100, {}}, y{"Y", 100, {}};
  for (int r = 0; r < kAnN; ++r) {
    id.cells.push_back(r);
    x.cells.push_back(kAnX[2 * r]);
    y.cells.push_back(kAnX[2 * r + 1]);
  }
  return makeTable("DATA", {id, x, y});
}

// With full set to false the driver gets null for the two optional tables, and those in the
// returned struct stay empty.
AdRun runAd(const TableHandle& data, const std::vector<ParamRow>& params, bool full = true) {
  AdRun r;
  r.outliers = makeTable("OUTLIERS", {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}});
  r.stats = makeTable("STATS", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"SCORE", 100, {}}});
  r.centres = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}});
  ZFN_KIB::KIBADDriverPop(data.get(), makeParams(params).get(), r.outliers.get(), full ? r.stats.get() : nullptr,
                          full ? r.centres.get() : nullptr)
      .execute();
  return r;
}

// Fixes the number of groups at 2, so no search for k takes part and the clusters can be compared
// with the fixture. The outliers are then checked in rank order under both ways of defining them.
TEST(AnomalyDetection, OutliersEqualScikitLearnKmeansScores) {
  const std::vector<ParamRow> base{{"GROUP_NUMBER", 2, {}, {}}, {"INIT_TYPE", 1, {}, {}}};
  AdRun r = runAd(adData(), base);
  ASSERT_EQ(r.outliers->getColumn(0)->size(), static_cast<std::uint32_t>(kAnTop));
  for (int i = 0; i < kAnTop; ++i) {
    EXPECT_EQ(doubleAt(r.outliers, 0, i), kAnTopSum[i]);
    // The outlier table repeats the attributes of the input row: ID i has its X at kAnX[2 * i].
    EXPECT_EQ(doubleAt(r.outliers, 1, i), kAnX[2 * kAnTopSum[i]]);
    // The statistics list the same rows in the same order as the outlier table, with the cluster
    // and the score in columns 1 and 2.
    EXPECT_EQ(doubleAt(r.stats, 0, i), kAnTopSum[i]);
    EXPECT_EQ(doubleAt(r.stats, 1, i), kAnLabels[kAnTopSum[i]]);
    EXPECT_NEAR(doubleAt(r.stats, 2, i), kAnTopSumScore[i], 1e-9);
  }
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(doubleAt(r.centres, k + 1, j), kAnCentres[2 * j + k], 1e-9);
  std::vector<ParamRow> own = base;
  own.push_back({"OUTLIER_DEFINE", 1, {}, {}});
  own.push_back({"OUTLIER_PERCENTAGE", {}, 1.0, {}});  // out of range: 0.1
  r = runAd(adData(), own, false);
  for (int i = 0; i < kAnTop; ++i) EXPECT_EQ(doubleAt(r.outliers, 0, i), kAnTopOwn[i]);
  EXPECT_EQ(r.stats->getColumn(0)->size(), 0u);
}

TEST(AnomalyDetection, GmeansEndsOnceItPassesItsMaximum) {
  // a split at MAX_N_CLUSTER still adds one cluster, then the search ends
  for (int maxK : {2, 3, 4}) {
    const AdRun r = runAd(adData(), {{"MAX_N_CLUSTER", maxK, {}, {}}});
    // CENTERS gets one row per cluster, so its row count is the k the search ended with.
    const std::uint32_t k = r.centres->getColumn(0)->size();
    EXPECT_GE(k, 1u);
    EXPECT_LE(k, static_cast<std::uint32_t>(maxK) + 1);
  }
  // The blobs data has three groups.
  TableHandle blobs = makeTable("DATA", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
  for (int r = 0; r < kKmN; ++r)
    for (int c = 0; c < 4; ++c) {
      // The column is grown to r + 1 rows before row r is set. Column 0 takes the row number as
      // ID, columns 1 to 3 take the three values of row r.
      blobs->getColumn(c)->resize(r + 1);
      if (c == 0)
        blobs->getColumn(0)->set(r, static_cast<std::int32_t>(r));
      else
        blobs->getColumn(c)->set(r, kKmX[r * 3 + c - 1]);
    }
  TableHandle outliers = makeTable("OUTLIERS", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
  TableHandle stats = makeTable("STATS", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"SCORE", 100, {}}});
  TableHandle centres = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
  ZFN_KIB::KIBADDriverPop(blobs.get(), makeParams({}).get(), outliers.get(), stats.get(), centres.get()).execute();
  EXPECT_LE(centres->getColumn(0)->size(), 8u);  // trunc(sqrt(60)) + 1
  EXPECT_GE(centres->getColumn(0)->size(), 3u);
  // three groups, at most two asked for: the split at two gives three
  ZFN_KIB::KIBADDriverPop(blobs.get(), makeParams({{"MAX_N_CLUSTER", 2, {}, {}}}).get(), outliers.get(), stats.get(),
                          centres.get())
      .execute();
  // The run before left at least three rows in this same table, so exactly three also shows that a
  // run replaces the earlier contents instead of adding to them.
  EXPECT_EQ(centres->getColumn(0)->size(), 3u);
}

TEST(AnomalyDetection, TablesAndParameters) {
  // MAX_N_CLUSTER's default trunc(sqrt(3)) = 1 is below MIN_N_CLUSTER 2: 3 rows
  // are refused, with GROUP_NUMBER given too; a MAX_N_CLUSTER in range runs.
  TableHandle three =
      makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"X", 100, {0.0, 1.0, 9.0}}, {"Y", 100, {0.0, 1.0, 9.0}}});
  EXPECT_EQ(kibtest::errorOf([&] { runAd(three, {{"GROUP_NUMBER", 1, {}, {}}}); }), kParamInvalid);
  EXPECT_EQ(kibtest::errorOf([&] { runAd(three, {}); }), kParamInvalid);
  // Even three rows yield one outlier, not zero.
  EXPECT_EQ(runAd(three, {{"GROUP_NUMBER", 1, {}, {}}, {"MAX_N_CLUSTER", 2, {}, {}}}).outliers->getColumn(0)->size(),
            1u);
  EXPECT_EQ(kibtest::errorOf([&] { runAd(adData(), {{"MAX_N_CLUSTER", 1, {}, {}}}); }), kParamInvalid);
  // Four rows give the default maximum trunc(sqrt(4)) = 2, which is allowed, so the refusal comes
  // from the categorical column and not from the range check above.
  TableHandle cat =
      makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}}, {"X", 100, {0.0, 1.0, 9.0, 3.0}}, {"N", 73, {1, 2, 1, 2}}});
  EXPECT_EQ(kibtest::errorOf([&] {
              ZFN_KIB::KIBADDriverPop(
                  cat.get(), makeParams({{"GROUP_NUMBER", 2, {}, {}}, {"CATEGORY_COL", 2, {}, {}}}).get(),
                  makeTable("O", {{"ID", 73, {}}, {"X", 100, {}}, {"N", 73, {}}}).get(), nullptr, nullptr)
                  .execute();
            }),
            73001101);
  // The outlier table must have as many columns as the data: ID, X and Y here, against the two
  // given.
  TableHandle narrow = makeTable("OUTLIERS", {{"ID", 73, {}}, {"X", 100, {}}});
  EXPECT_EQ(kibtest::errorOf([&] {
              ZFN_KIB::KIBADDriverPop(adData().get(), makeParams({}).get(), narrow.get(), nullptr, nullptr).execute();
            }),
            kNoMatch);
}

// The validation tables are made before the flag is set. The flag is shared by the whole process,
// so both codes are collected first and compared only after it is cleared; errorOf turns the
// exceptions into codes, so the clearing line is reached.
TEST(SelfOrgMap, CancelStopsTrainingAndValidation) {
  const ValTables t = validationTables(false);
  zfnhost::test::setCancelFlag(true);
  const int som = kibtest::errorOf([&] { runSom(somData(), {{"MAX_ITERATION", 5, {}, {}}}); });
  const int val = kibtest::errorOf([&] { validate(t, {{"VARIABLE_NUM", 2, {}, {}}}); });
  zfnhost::test::setCancelFlag(false);
  EXPECT_EQ(som, 73001065);
  EXPECT_EQ(val, 73001065);
}

// ---- what the host reads of these calls ------------------------------------

struct CoreHint {
  // Holds the core hint at 4 while a test runs, so that job splitting does not depend on the
  // machine. The destructor reloads the settings even when a fatal check leaves the test early.
  CoreHint() { zfnhost::test::setCoreHint(4); }
  ~CoreHint() { zfnhost::test::reloadEnvironment(); }
};

// The neighbour lists of 100 cells on 6 threads: five jobs of 100 / 6 = 16
// cells, the last one taking the rest; one thread, one job.
TEST(SelfOrgMap, NeighbourListJobsLastTakesTheRest) {
  const CoreHint hint;
  struct Case {
    int threads;
    std::vector<std::string> ranges;
  };
  // The jobs start at 0, 16, 32, 48, 64 and 80. The last one takes 20 cells instead of 16, because
  // 6 x 16 = 96 would leave four cells unhandled.
  for (const Case& c : {Case{6,
                             {"start: 0 end: 16", "start: 16 end: 32", "start: 32 end: 48", "start: 48 end: 64",
                              "start: 64 end: 80", "start: 80 end: 100"}},
                        Case{1, {"start: 0 end: 100"}}}) {
    const auto jobs = zfntest::jobsOf([&] {
      runSom(somData(), {{"HEIGHT_OF_MAP", 10, {}, {}},
                         {"WIDTH_OF_MAP", 10, {}, {}},
                         {"RANDOM_SEED", 3, {}, {}},
                         {"MAX_ITERATION", 2, {}, {}},
                         {"THREAD_NUMBER", c.threads, {}, {}}});
    });
    std::vector<std::string> got;
    for (const auto& j : jobs)
      if (j.method == "SelfOrgMap::CalcDistanceJob") got.push_back(j.details);
    // Comparing whole vectors checks the number and the order of the jobs as well as their ranges.
    EXPECT_EQ(got, c.ranges) << c.threads << " threads";
  }
}

// The map's neighbour-list jobs show their cell range; the anomaly
// detection's distance jobs the distance they sum, by DISTANCE_LEVEL.
TEST(SelfOrgMap, JobsOfTheMapAndOfAnomalyDetectionNameTheirWork) {
  const CoreHint hint;
  auto jobs = zfntest::jobsOf([&] {
    runSom(somData(), {{"HEIGHT_OF_MAP", 3, {}, {}},
                       {"WIDTH_OF_MAP", 4, {}, {}},
                       {"RANDOM_SEED", 3, {}, {}},
                       {"MAX_ITERATION", 5, {}, {}},
                       {"THREAD_NUMBER", 3, {}, {}}});
  });
  // 3 x 4 = 12 cells on 3 threads divide evenly into 4 cells a job, so the last job has no
  // remainder to take.
  for (const char* range : {"start: 0 end: 4", "start: 4 end: 8", "start: 8 end: 12"})
    EXPECT_TRUE(zfntest::hasJob(jobs, "SelfOrgMap::CalcDistanceJob", range));
  struct Level {
    int level;
    const char* details;
  };
  for (const Level& l : {Level{1, "Calculating for MANHATTAN"}, Level{2, "Calculating for EUCLIDEAN"},
                         Level{3, "Calculating for MINKOWSKI"}, Level{4, ""}}) {
    // Overwrites the captured jobs on each pass, so after the loop the list holds only those of
    // level 4, which the count below uses.
    jobs = zfntest::jobsOf([&] {
      runAd(adData(), {{"GROUP_NUMBER", 2, {}, {}}, {"INIT_TYPE", 1, {}, {}}, {"DISTANCE_LEVEL", l.level, {}, {}}});
    });
    EXPECT_TRUE(zfntest::hasJob(jobs, "ADWithPartition::CalcDis2AllCentersJob", l.details)) << l.level;
  }
  // A small table (fewer than 1000 rows a thread) is scored by one job.
  std::size_t scoring = 0;
  for (const auto& j : jobs) scoring += j.method == "ADWithPartition::CalcDis2AllCentersJob";
  EXPECT_EQ(scoring, 1u);
  // The level-2 outliers are those of the scikit-learn scores.
  const AdRun r = runAd(adData(), {{"GROUP_NUMBER", 2, {}, {}}, {"INIT_TYPE", 1, {}, {}}});
  for (int i = 0; i < kAnTop; ++i) EXPECT_EQ(doubleAt(r.outliers, 0, i), kAnTopSum[i]);
}

// The named argument `name` of the host exception f() raises.
template <class F>
std::string argumentOf(F&& f, const char* name) {
  // Only the host's exception type is caught; any other passes on and fails the test. The two
  // fallback texts keep an exception without this argument apart from a call that raised nothing.
  try {
    f();
  } catch (const qtk::exception& e) {
    const char* v = e.argument(name);
    return v ? v : "(none)";
  }
  return "(no error)";
}

// The slight silhouette's reader traces its steps; the validation's working
// memory is the k-means unit's, its refusals carry TAB and TYPE, and a
// failed column copy or row job is traced before it is passed on.
TEST(Silhouette, ReaderAndValidationAsTheHostReadsThem) {
  const CoreHint hint;
  TableHandle result = makeTable("RESULT", {{"VALUE", 100, {}}});
  double value = 0.0;
  // The value is stored from inside the traced call, so the same run supplies both the trace and
  // the result checked next.
  const std::string reader =
      zfntest::traceOf("ZFN_KIB_SILHOUETTE", 3, [&] { value = slight(labelledBlobs(false), {}, result); });
  EXPECT_NEAR(value, kKmSlightMean, 1e-12);
  EXPECT_TRUE(zfntest::inOrder(
      reader, {"Silhouette: begin to prepare data", "Silhouette: begin to get data from table",
               "Silhouette: begin to read class label column", "Silhouette: OK, finished reading class label column",
               "Silhouette: OK, finished getting data from table", "Silhouette: OK, finished prepare data"}));

  const std::vector<ParamRow> p{{"VARIABLE_NUM", 2, {}, {}}, {"THREAD_NUMBER", 3, {}, {}}};
  const auto allocators = zfntest::allocatorsOf([&] { value = validate(validationTables(false), p); });
  EXPECT_NEAR(value, kValSilhouette, 1e-12);
  // the k-means unit's allocator was made when the library was loaded, not by the call, and holds its work
  EXPECT_EQ(std::find(allocators.begin(), allocators.end(), "KIBKmeansAllocator"), allocators.end());
  EXPECT_STREQ("KIBKmeansAllocator", ZFN_KIB::hAlloc.get().name());
  EXPECT_EQ(&ZFN_KIB::getGlobalKIBAllocator(), ZFN_KIB::hAlloc.get().parent());
  // Read after a validation has returned: a peak above zero shows that the unit's allocator was
  // used, and zero bytes in use that its working memory was given back.
  EXPECT_GT(ZFN_KIB::hAlloc.get().peak_bytes(), 0u);
  EXPECT_EQ(0u, ZFN_KIB::hAlloc.get().bytes_in_use());  // nothing left behind

  ValTables empty = validationTables(false);
  empty.data = makeTable("DATA", {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}});
  ValTables negative = validationTables(false);
  negative.classes->getColumn(1)->set(0, static_cast<std::int32_t>(-1));
  // Holds a reference to the tables, so empty and negative must outlive the loop.
  struct Refusal {
    const ValTables& tables;
    const char* argument;
    const char* value;
  };
  for (const Refusal& r : {Refusal{empty, "TAB", "DATA"}, Refusal{negative, "TYPE", "Value"}}) {
    // The refused call is run twice because each helper reports one aspect of the exception: the
    // named argument, then the code.
    EXPECT_EQ(argumentOf([&] { validate(r.tables, p); }, r.argument), r.value);
    EXPECT_EQ(kibtest::errorOf([&] { validate(r.tables, p); }), 73001004);
  }

  // A cancel ends the column copy, and the row jobs of the measure itself.
  const std::vector<double> x{0.0, 1.0, 5.0, 6.0};
  const std::vector<std::uint32_t> clusters{0, 0, 1, 1};
  // Both traces are taken under the flag, and their texts are checked after it is cleared. The
  // first call stops while columns are copied; the second calls the measure directly, past the
  // copy, so that the cancel reaches the row jobs.
  zfnhost::test::setCancelFlag(true);
  const std::string copy = zfntest::traceOf("ZFN_KIB_KMEANS", 1, [&] { validate(validationTables(false), p); });
  const std::string rows = zfntest::traceOf("ZFN_KIB_KMEANS", 1, [&] {
    ZFN_KIB::validateSilhouette(x.data(), clusters.data(), 4, 1, 2, 2, ZFN_KIB::getGlobalKIBAllocator());
  });
  zfnhost::test::setCancelFlag(false);
  EXPECT_NE(copy.find("duplicate::execute error"), std::string::npos) << copy;
  EXPECT_NE(rows.find("Silhouette::execute error"), std::string::npos) << rows;
  // By hand: u = 1 for every row (the distance to the other member of its
  // cluster); t = 5.5 for the outer rows 0 and 3, 4.5 for the inner ones.
  EXPECT_NEAR(ZFN_KIB::validateSilhouette(x.data(), clusters.data(), 4, 1, 2, 2, ZFN_KIB::getGlobalKIBAllocator()),
              1.0 - (1.0 / 11.0 + 1.0 / 9.0), 1e-15);
  // A row alone in its cluster counts 0: with the clusters {0, 1}, {5} and
  // {6} rows 0 and 1 give 1 - 1/5 and 1 - 1/4, rows 2 and 3 are alone.
  const std::vector<std::uint32_t> alone{0, 0, 1, 2};
  // Rows 0 and 1 are 1 apart, and their nearest other cluster is {5}, at 5 and 4, giving 0.8 and
  // 0.75. The sum is divided by all four rows, not by the two that count, so the result is 0.3875.
  EXPECT_NEAR(ZFN_KIB::validateSilhouette(x.data(), alone.data(), 4, 1, 2, 3, ZFN_KIB::getGlobalKIBAllocator()),
              (2.0 - 1.0 / 5.0 - 1.0 / 4.0) / 4.0, 1e-15);
}

// A job of the measure whose work arrays cannot be had raises the memory
// error naming the array: the row's n distances ("distance"), the K
// clusters' sums ("tempS") or sizes ("num"); the node's limit lets the
// arrays before it through.
TEST(KmeansValidation, SilhouetteJobArraysBeyondTheMemoryNameTheirArray) {
  const std::uint32_t n = 200, K = 100;
  std::vector<double> x(n);
  std::vector<std::uint32_t> clusters(n);
  // Row i and row i + 100 share a cluster and a value, so each of the 100 clusters has two
  // members. The values matter little here; n and K set the array sizes.
  for (std::uint32_t i = 0; i < n; ++i) {
    x[i] = i % K;
    clusters[i] = i % K;
  }
  // In bytes: 200 x 8 = 1,600 for the values and 100 x 8 = 800 each for the sums and the sizes.
  const std::uint64_t values = n * 8, sums = K * 8, sizes = K * 8;  // the n row silhouettes come first
  struct Case {
    std::uint64_t limit;
    // Each limit covers the earlier arrays plus 8 bytes, too little for the next one. 1,608 holds
    // the row silhouettes but not the distances; 3,208 holds both but not the sums; 4,008 holds
    // the sums too but not the sizes.
    const char* type;
  } cases[] = {{values + 8, "distance"}, {2 * values + 8, "tempS"}, {2 * values + sums + 8, "num"}};
  for (const Case& c : cases) {
    // A new allocator for each case, so its limit and usage start afresh.
    ZFN_KIB::KIBSubAllocator node("SilhouetteLimit");
    node.get().set_limit(c.limit);
    EXPECT_EQ(
        argumentOf([&] { ZFN_KIB::validateSilhouette(x.data(), clusters.data(), n, 1, 1, K, node.get()); }, "TYPE"),
        c.type);
    EXPECT_EQ(kibtest::errorOf([&] { ZFN_KIB::validateSilhouette(x.data(), clusters.data(), n, 1, 1, K, node.get()); }),
              73001008);
  }
  ZFN_KIB::KIBSubAllocator enough("SilhouetteLimit");
  // Exactly the sum of the four arrays, 3,200 + 800 + 800 = 4,800 bytes. The call must succeed
  // with nothing to spare, so a further array taken from this allocator, or a larger one, would
  // make this check fail.
  enough.get().set_limit(2 * values + sums + sizes);
  EXPECT_NO_THROW(ZFN_KIB::validateSilhouette(x.data(), clusters.data(), n, 1, 1, K, enough.get()));
}

}  // namespace som_test
