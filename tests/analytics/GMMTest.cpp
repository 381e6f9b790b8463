// Gaussian mixtures: training against scikit-learn GaussianMixture from the
// same first maximisation step (full, tied, diagonal and spherical
// covariances, given centres and a random start, one and four threads), the
// initial centres of the drawn starts against numpy's MT19937, the encoding
// of the data, the stored model (pieces, one-column form, row order, shared
// covariance), assignment from the model table and from a kept model, and
// the refusals: untrusted model tables, divergence of an empty component,
// covariances that are not positive definite, parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "Utilities/EigenCommon/EigenCommon.h"

#include "ClusterAnalysis/GMM/GMM.h"
#include "ClusterAnalysis/GMM/GMMDataProcessor.h"
#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "frame/KIBObj.h"

#include "GMMFixtures.inc"

namespace gmm_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::doubleAt;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::ParamRow;
using kibtest::TableHandle;
using kibtest::textAt;

// The code 73001111 heads the messages that start with "GMM:", 73001043 is expected for
// THREAD_NUMBER 513 and INIT_MODE 4, and 73001020 for a NULL in the ID column. The refusal tests
// look for these digits inside the message text, so a changed code has to be changed in those
// strings too.
constexpr int kGmmError = 73001111, kNullValues = 73001020, kInvalid = 73001043;

// The fixture rows as a DATA table. In the column kinds used throughout, 73 holds integers, 100
// doubles and 83 strings. IDs run from 1, so the row with index i carries ID i + 1, which the
// comparison with the reference posteriors relies on.
TableHandle gmmData() {
  std::vector<Col> cols = {{"ID", 73, {}}, {"X1", 100, {}}, {"X2", 100, {}}, {"X3", 100, {}}};
  for (int i = 0; i < kGmmN; ++i) {
    cols[0].cells.push_back(i + 1);
    // kGmmX is stored row by row and the table column by column. Column 0 is the ID, so feature j
    // goes to table column j + 1: with 3 features, feature 1 of row 2 is kGmmX[7] and lands in X2.
    for (int j = 0; j < kGmmD; ++j) cols[static_cast<std::size_t>(j + 1)].cells.push_back(kGmmX[i * kGmmD + j]);
  }
  return makeTable("DATA", cols);
}

// The start table for INIT_MODE 1: one row per component, with VALUE naming the data row that
// serves as its first centre. The number of rows therefore also fixes K. The refusal tests use the
// same form with a repeated value and with a value that no ID of DATA has.
TableHandle centreTable() {
  Col id{"ID", 73, {}}, v{"VALUE", 73, {}};
  for (int k = 0; k < kGmmK; ++k) {
    id.cells.push_back(k);
    v.cells.push_back(kGmmCentreIds[k]);
  }
  return makeTable("INIT", {id, v});
}

// The start table for the modes that draw their own start (0, 2 and 3 in these tests): a single
// row whose VALUE is K. VALUE has to be an integer column; a string column holding "3" is refused.
TableHandle countTable(int k) { return makeTable("INIT", {{"ID", 73, {0}}, {"VALUE", 73, {k}}}); }
// The long result form, which training fills with n x K rows: one posterior for each pair of
// component and data row. The three columns must keep this order, because the tests read them by
// position.
TableHandle longResult() {
  return makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"PROBABILITY", 100, {}}});
}
// The three-column model form. CLUSTER_ID is -1 for the header document and 0 .. K-1 for the
// components, and ROW_INDEX gives the order in which the pieces of a document are joined.
TableHandle jsonModels() {
  return makeTable("MODELS", {{"ROW_INDEX", 73, {}}, {"CLUSTER_ID", 73, {}}, {"MODEL_CONTENT", 83, {}}});
}
// Both columns are strings, so the numbers arrive as text and go through statAt before they are
// compared.
TableHandle statsTable() { return makeTable("STATISTICS", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}); }
// The output of an assignment. For a mixture the DISTANCE column receives the posterior, which is
// why the tests compare it with PROBABILITY of the training result. The ID column must have the
// same kind as the ID of DATA.
TableHandle assignmentTable() {
  return makeTable("ASSIGNMENT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
}

// The output tables of one training. The default initialisers make new empty tables for each
// GmmRun, so rows of an earlier run cannot mix with those of a later one.
struct GmmRun {
  TableHandle result = longResult(), models = jsonModels(), stats = statsTable();
};

// Holds the entry object and wraps the two calls the tests repeat. SetUp has to fill the host base
// before an entry is called, and TearDown clears the states after each test, since several tests
// leave a kept model behind.
class GmmEntries : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::fillZFNBase(&kib); }
  void TearDown() override { zfnhost::clearStates(); }
  // Runs one training and hands back the filled tables. An error of the entry passes through to
  // the caller and no GmmRun is returned, so the refusal tests wrap the call in nonFatal and look
  // only at the text.
  GmmRun train(const TableHandle& data, const TableHandle& init, const std::vector<ParamRow>& params) const {
    GmmRun r;
    TableHandle cv = makeParams({}, "CV");
    // GMM_ANY takes the start table before the parameters, while the five-table entry GMM, called
    // in the last test, takes the parameters first. The CV table is passed empty.
    kib.GMM_ANY(data, init, makeParams(params), r.result, r.models, r.stats, cv);
    return r;
  }
  // Scores data with a model table, or with a kept model when the parameters hold a STATE_ID. In
  // the second case the callers pass an empty model table, so the answer can only come from the
  // state.
  TableHandle assign(const TableHandle& data, const TableHandle& model,
                     const std::vector<ParamRow>& params = {}) const {
    TableHandle a = assignmentTable();
    kib.CLUSTERASSIGNMENT_ANY(data, model, makeParams(params), a);
    return a;
  }
  CKIB kib;
};

// The documents of a three-column model table: key -1 (header) and 0 .. K-1.
std::map<int, Json::Value> modelDocs(const TableHandle& model) {
  // Groups the pieces by CLUSTER_ID and, inside a group, by ROW_INDEX. Both maps are ordered, so
  // the pieces join in index order whatever the order of the table's rows: pieces stored as 2, 0,
  // 1 still give the text 0, 1, 2.
  std::map<int, std::map<int, std::string>> pieces;
  for (std::uint64_t r = 0; r < model->getColumn(0)->size64(); ++r)
    pieces[static_cast<int>(doubleAt(model, 1, r))][static_cast<int>(doubleAt(model, 0, r))] =
        textAt(model.get(), 2, r);
  std::map<int, Json::Value> docs;
  for (const auto& [key, parts] : pieces) {
    std::string text;
    for (const auto& [index, piece] : parts) text += piece;
    // docs[key] creates the entry before the parse, so a document that does not parse records a
    // test failure but still counts in docs.size().
    EXPECT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(text, docs[key])) << key;
  }
  return docs;
}

// The allowed difference scales with the expected value: for 200 and 1e-8 it is 2e-6, and a
// posterior of 1e-20 must agree to 1e-28. The 1e-300 only keeps the bound above zero when the
// expected value is 0, where practically an exact 0 is needed. A NaN result fails, since its
// comparison is false.
void expectRel(double got, double want, const std::string& what, double tol = 1e-8) {
  EXPECT_LE(std::fabs(got - want), tol * std::max(std::fabs(want), 1e-300)) << what << ": " << got << " vs " << want;
}

// Reads STAT_VALUE of a row as a number. The rows are found by position: 0 is the log-likelihood,
// 1 the AIC and 2 the BIC, an order the scikit-learn test checks by name.
double statAt(const TableHandle& stats, int row) {
  double v = 0.0;
  ZFN_KIB::convert(textAt(stats.get(), 1, static_cast<std::uint64_t>(row)), v);
  return v;
}

// One reference fit of scikit-learn with the parameters that reproduce it. The pointers refer to
// the fixture arrays and carry no lengths, so the reading loops must use the layout that fits the
// covariance type.
struct SkCase {
  const char* name;
  int covarianceType;
  int shared;
  // 1 passes the centre table, any other value the table with the count K. The test picks the
  // start table from this field, so the two cannot disagree.
  int initMode;
  const double* weights;
  // Component after component: mean j of component k is at k * d + j.
  const double* means;
  // The layout depends on the case: K matrices of d x d for full, a single d x d matrix for tied,
  // K x d variances for diag and K single variances for spherical.
  const double* cov;
  // Posteriors row after row (i * K + k), unlike the result table, which runs component after
  // component.
  const double* proba;
  double score, aic, bic;
};

// "tied" is the full type with SHARED_COVARIANCE 1, not a type of its own. "random" has the same
// covariance form as "full" and differs in its start, so it also covers the seeded drawing of the
// responsibilities.
const SkCase kSkCases[] = {
    {"full", 0, 0, 1, kGmmWeights_full, kGmmMeans_full, kGmmCov_full, kGmmProba_full, kGmmScore_full, kGmmAic_full,
     kGmmBic_full},
    {"tied", 0, 1, 1, kGmmWeights_tied, kGmmMeans_tied, kGmmCov_tied, kGmmProba_tied, kGmmScore_tied, kGmmAic_tied,
     kGmmBic_tied},
    {"diag", 1, 0, 1, kGmmWeights_diag, kGmmMeans_diag, kGmmCov_diag, kGmmProba_diag, kGmmScore_diag, kGmmAic_diag,
     kGmmBic_diag},
    {"spherical", 2, 0, 1, kGmmWeights_spherical, kGmmMeans_spherical, kGmmCov_spherical, kGmmProba_spherical,
     kGmmScore_spherical, kGmmAic_spherical, kGmmBic_spherical},
    {"random", 0, 0, 2, kGmmWeights_random, kGmmMeans_random, kGmmCov_random, kGmmProba_random, kGmmScore_random,
     kGmmAic_random, kGmmBic_random},
};

// Runs each reference case on one and on four threads and checks all three output tables:
// posteriors, model documents and statistics. Posteriors alone would not show an error in how the
// model is written.
TEST_F(GmmEntries, MatchesScikitLearnFromTheSameFirstStep) {
  const int K = kGmmK, d = kGmmD, n = kGmmN;
  for (const SkCase& c : kSkCases)
    for (const int threads : {1, 4}) {
      const std::string what = std::string(c.name) + " threads " + std::to_string(threads);
      // A parameter row is a name followed by an integer, a double and a text, of which one is
      // set. ERROR_TOL 0 with MAX_ITERATION kGmmT aims at the same number of steps as the
      // reference; stopping earlier would leave the values outside the tolerance of 1e-8.
      const GmmRun r = train(gmmData(), c.initMode == 1 ? centreTable() : countTable(K),
                             {{"INIT_MODE", c.initMode, {}, {}},
                              {"SEED", 7, {}, {}},
                              {"COVARIANCE_TYPE", c.covarianceType, {}, {}},
                              {"SHARED_COVARIANCE", c.shared, {}, {}},
                              {"MAX_ITERATION", kGmmT, {}, {}},
                              {"ERROR_TOL", {}, 0.0, {}},
                              {"THREAD_NUMBER", threads, {}, {}}});
      ASSERT_EQ(r.result->getColumn(0)->size64(), static_cast<std::uint64_t>(n * K)) << what;
      for (int k = 0; k < K; ++k)
        for (int i = 0; i < n; ++i) {
          // The result runs through all data rows of component 0, then those of component 1. With
          // n = 60 and K = 3, row 2 of component 1 is result row 62, while its reference value is
          // c.proba[7].
          const auto row = static_cast<std::size_t>(k * n + i);
          ASSERT_EQ(doubleAt(r.result, 0, row), i + 1);
          ASSERT_EQ(doubleAt(r.result, 1, row), k);
          expectRel(doubleAt(r.result, 2, row), c.proba[i * K + k], what + " proba");
        }
      const std::map<int, Json::Value> docs = modelDocs(r.models);
      // One document for each component and the header. The size is asserted first because the
      // at() calls below throw on a missing key.
      ASSERT_EQ(docs.size(), static_cast<std::size_t>(K + 1)) << what;
      const Json::Value& mp = docs.at(-1)["Metadata"]["ModelParameters"];
      EXPECT_EQ(mp["nClusters"].asInt(), K);
      EXPECT_EQ(mp["covariance_type"].asInt(), c.covarianceType);
      EXPECT_EQ(mp["shared_covariance"].asInt(), c.shared);
      EXPECT_EQ(docs.at(-1)["Algorithm"].asString(), "GMM");
      for (int k = 0; k < K; ++k) {
        const Json::Value& g = docs.at(k)["GaussModel"];
        expectRel(g["weight"].asDouble(), c.weights[k], what + " weight");
        for (int j = 0; j < d; ++j) expectRel(g["mean"][j].asDouble(), c.means[k * d + j], what + " mean");
        const Json::Value& cov = g["covariance"];
        if (c.covarianceType == 0) {
          ASSERT_EQ(cov.size(), static_cast<unsigned>(d * d));
          // The tied reference has one matrix for all components, so it is read without an offset.
          // Otherwise component k starts at k * d * d: with d = 3, component 2 starts at 18.
          const double* ref = c.shared ? c.cov : c.cov + k * d * d;
          // The model stores the matrix column after column and the reference row after row, hence
          // the swapped indices: for i = 0, j = 2 and d = 3 they are 6 and 2.
          for (int i = 0; i < d; ++i)
            for (int j = 0; j < d; ++j)
              expectRel(cov[static_cast<unsigned>(j * d + i)].asDouble(), ref[i * d + j], what + " covariance");
        } else {
          // Diagonal and spherical models both store d variances. The spherical reference has one
          // number per component, so each of the d stored values must equal c.cov[k].
          ASSERT_EQ(cov.size(), static_cast<unsigned>(d));
          for (int j = 0; j < d; ++j)
            expectRel(cov[static_cast<unsigned>(j)].asDouble(), c.covarianceType == 2 ? c.cov[k] : c.cov[k * d + j],
                      what + " variance");
        }
      }
      ASSERT_EQ(r.stats->getColumn(0)->size64(), 3u);
      EXPECT_EQ(textAt(r.stats.get(), 0, 0), "log-likelihood");
      EXPECT_EQ(textAt(r.stats.get(), 0, 1), "aic");
      EXPECT_EQ(textAt(r.stats.get(), 0, 2), "bic");
      expectRel(statAt(r.stats, 0), c.score, what + " log-likelihood");
      expectRel(statAt(r.stats, 1), c.aic, what + " aic");
      expectRel(statAt(r.stats, 2), c.bic, what + " bic");
    }
}

// The fixture's rows repeated to 700, each moved a little.
TableHandle sevenHundredRows() {
  // Built without random numbers, so each run sees the same table. Row 60 starts again at fixture
  // row 0, and the sine shift of at most 0.01 keeps the copies from being exact duplicates in
  // general. The IDs start at 0 here, not at 1 as in gmmData.
  std::vector<Col> cols = {{"ID", 73, {}}, {"X1", 100, {}}, {"X2", 100, {}}, {"X3", 100, {}}};
  for (int i = 0; i < 700; ++i) {
    cols[0].cells.push_back(i);
    const int r = i % kGmmN;
    for (int j = 0; j < kGmmD; ++j)
      cols[static_cast<std::size_t>(j + 1)].cells.push_back(kGmmX[r * kGmmD + j] + 0.01 * std::sin(i * (j + 1.0)));
  }
  return makeTable("DATA", cols);
}

// 700 rows: the solves and products run in several jobs (chunks of 128
// rows); the result is the one-thread result up to the last bits.
TEST_F(GmmEntries, JobsGiveTheOneThreadResult) {
  const TableHandle data = sevenHundredRows();
  for (const int type : {0, 1})
    for (const int shared : {0, 1}) {
      // runs[0] is the one-thread fit and runs[1] the four-thread fit. Seed, start and iteration
      // limit are equal, so the thread count is the only difference between them.
      std::vector<GmmRun> runs;
      for (const int threads : {1, 4})
        runs.push_back(train(data, countTable(3),
                             {{"INIT_MODE", 3, {}, {}},
                              {"SEED", 11, {}, {}},
                              {"COVARIANCE_TYPE", type, {}, {}},
                              {"SHARED_COVARIANCE", shared, {}, {}},
                              {"MAX_ITERATION", 15, {}, {}},
                              {"THREAD_NUMBER", threads, {}, {}}}));
      // Posteriors lie between 0 and 1, so an absolute bound of 1e-10 fits them. The
      // log-likelihood is a sum over all rows and is compared relative to its size.
      for (std::uint64_t i = 0; i < runs[0].result->getColumn(0)->size64(); ++i)
        ASSERT_NEAR(doubleAt(runs[0].result, 2, i), doubleAt(runs[1].result, 2, i), 1e-10) << type << shared << i;
      expectRel(statAt(runs[1].stats, 0), statAt(runs[0].stats, 0), "log-likelihood", 1e-12);
    }
}

// The host's job list of a training over 700 rows: the encoding in
// THREAD_NUMBER ProcessDataJob jobs (a lone one too); with the full
// covariance the triangular solves and the scatter products run component
// by component, each in min(threads, chunks) jobs of the parallel context
// (700 rows: six chunks of 128 rows, the last one of 60), and on one thread
// in the calling thread.
TEST_F(GmmEntries, JobListOfATraining) {
  const TableHandle data = sevenHundredRows();
  // The expected counts for 1, 4 and 8 threads. With 8 threads the two columns part: the encoding
  // follows the thread number and gives 8 jobs, while solves and products stop at the 6 chunks
  // that 700 rows make.
  const struct {
    int threads;
    long processJobs;
    long perComponent;  // solve and product jobs of one component
  } cases[] = {{1, 1, 0}, {4, 4, 4}, {8, 8, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE("THREAD_NUMBER " + std::to_string(c.threads));
    // Only the training runs inside the capture. The table is built before it, so the list holds
    // nothing but the jobs of the entry call.
    const auto jobs = zfntest::jobsOf([&] {
      train(data, countTable(3),
            {{"INIT_MODE", 3, {}, {}},
             {"SEED", 11, {}, {}},
             {"COVARIANCE_TYPE", 0, {}, {}},
             {"MAX_ITERATION", 2, {}, {}},
             {"THREAD_NUMBER", c.threads, {}, {}}});
    });
    // Counts the jobs of one method and, on the way, checks that each of them carries the method
    // name as its details and runs in the parallel context.
    const auto count = [&](const char* method) {
      long k = 0;
      for (const auto& j : jobs)
        if (j.method == method) {
          ++k;
          EXPECT_EQ(j.details, method);
          EXPECT_EQ(j.context, "KoltUtils::Parallel");
        }
      return k;
    };
    EXPECT_EQ(count("ZFN_KIB::GMMDataProcessor::ProcessDataJob"), c.processJobs);
    // The number of passes over the components is left open; only its unit is checked. One pass
    // over 3 components gives 3 x 4 = 12 jobs on four threads and 3 x 6 = 18 on eight, so the
    // totals must be multiples of these. The checks for more than 0 are needed because 0 is a
    // multiple as well, and the one-thread case has its own branch to avoid a division by 0.
    const long solves = count("ZFN_KIB::GMM::SolveInPlaceJob"), products = count("ZFN_KIB::GMM::MatrixProductJob");
    if (c.perComponent == 0) {
      EXPECT_EQ(solves, 0);
      EXPECT_EQ(products, 0);
    } else {
      EXPECT_GT(solves, 0);
      EXPECT_GT(products, 0);
      EXPECT_EQ(solves % (3 * c.perComponent), 0);
      EXPECT_EQ(products % (3 * c.perComponent), 0);
    }
  }
}

// 7000 rows and fifteen diagonal components on four threads: the encoding's
// jobs are the only ones; the means and the diagonal products run on the
// calling thread, however large n x K is.
TEST_F(GmmEntries, DiagonalTrainingRunsOnlyTheEncodingJobs) {
  // Two features from sines of different phase, the second shifted up by 1. The values only need
  // to vary from row to row, since this test looks at jobs and not at the fit.
  std::vector<Col> cols = {{"ID", 73, {}}, {"X0", 100, {}}, {"X1", 100, {}}};
  for (int i = 0; i < 7000; ++i) {
    cols[0].cells.push_back(i);
    for (int j = 0; j < 2; ++j) cols[static_cast<std::size_t>(j + 1)].cells.push_back(std::sin(i * 0.7 + j * 1.3) + j);
  }
  const TableHandle data = makeTable("DATA", cols);
  std::string failure = "<none>";
  const auto jobs = zfntest::jobsOf([&] {
    // nonFatal sits inside the capture, so an error of the training becomes a text and the job
    // list is still returned. The text is checked first: a failed training could otherwise look
    // like one with few jobs.
    failure = kibtest::nonFatal([&] {
      train(data, countTable(15),
            {{"INIT_MODE", 2, {}, {}},
             {"SEED", 5, {}, {}},
             {"COVARIANCE_TYPE", 1, {}, {}},
             {"MAX_ITERATION", 2, {}, {}},
             {"THREAD_NUMBER", 4, {}, {}}});
    });
  });
  EXPECT_EQ(failure, "<none>");
  // The total counts jobs of any method, so a single solve or product job would already break it.
  ASSERT_EQ(jobs.size(), 4u);
  for (const auto& j : jobs) EXPECT_EQ(j.method, "ZFN_KIB::GMMDataProcessor::ProcessDataJob");
}

using FullGMM = ZFN_KIB::GMM<ZFN_KIB::GMMFullSigma>;
using DiagGMM = ZFN_KIB::GMM<ZFN_KIB::GMMDiagonalSigma>;
qtk::allocator& gmmAllocator() { return qtk::allocator::global_allocator(); }

// Copies element by element because the fixture is stored row by row, while an Eigen MatrixXd
// stores column by column by default; mapping the array directly would mix up rows and features.
Eigen::MatrixXd fixtureMatrix() {
  Eigen::MatrixXd X(kGmmN, kGmmD);
  for (int i = 0; i < kGmmN; ++i)
    for (int j = 0; j < kGmmD; ++j) X(i, j) = kGmmX[i * kGmmD + j];
  return X;
}

// Checks the drawing on the model class itself, without the entry, so a wrong centre shows up here
// and not as a distant difference in a fitted value.
TEST(Gmm, DrawnStartsFollowTheMersenneTwister) {
  const Eigen::MatrixXd X = fixtureMatrix();
  for (const GmmCentreCase& c : kGmmCentreCases) {
    ZFN_KIB::GMMParameter p;
    p.numberOfClusters = 4;
    p.initMode = static_cast<ZFN_KIB::GMMInitMode>(c.mode);
    p.seed = c.seed;
    FullGMM model(gmmAllocator(), X, p);
    std::vector<std::int32_t> centres(4, 0);
    // Fills the vector with indices of rows in X, counted from 0. It must have one slot per
    // component before the call.
    model.getInitNearestNeighbour(centres);
    EXPECT_EQ(centres, std::vector<std::int32_t>(c.centres, c.centres + 4)) << c.mode << " " << c.seed;
  }
  ZFN_KIB::GMMParameter p;
  p.numberOfClusters = kGmmK;
  p.initMode = ZFN_KIB::GMMInitMode::RANDOM_RESPONSIBILITIES;
  p.seed = 7;
  FullGMM model(gmmAllocator(), X, p);
  // Only the start is computed, no iteration follows. The bound of 1e-15 leaves room for rounding
  // alone, so a different order of draws, such as component by component instead of row by row,
  // would fail.
  model.trainInitialize();
  for (int i = 0; i < kGmmN; ++i)
    for (int k = 0; k < kGmmK; ++k)
      EXPECT_NEAR(model.getResponsibilities()(i, k), kGmmRandomR0[i * kGmmK + k], 1e-15) << i << " " << k;
  // K = 1: one column of ones, whatever the start
  for (const int mode : {0, 1, 3}) {
    ZFN_KIB::GMMParameter one;
    one.initMode = static_cast<ZFN_KIB::GMMInitMode>(mode);
    // The centre is given in all three rounds, although only the mode with given centres needs it.
    // The sum is exact, as adding ones up to kGmmN rounds nothing.
    one.initialCentres = {3};
    FullGMM m(gmmAllocator(), X, one);
    m.trainInitialize();
    EXPECT_EQ(m.getResponsibilities().sum(), kGmmN);
  }
}

TEST(Gmm, SamplingParameterCountsAndConvergence) {
  // The declared type matters: MatrixXd copies the five rows, whereas auto would keep a block of a
  // temporary matrix that is gone after this line.
  const Eigen::MatrixXd X = fixtureMatrix().topRows(5);
  ZFN_KIB::GMMParameter p;
  p.numberOfClusters = 4;
  FullGMM m(gmmAllocator(), X, p);
  // The first two slots are already chosen and -1 marks the open ones. Drawing from 5 rows for
  // slots 2 and 3 must leave rows 4 and 1 in place and pick two different ones of 0, 2 and 3.
  std::vector<std::int32_t> centres{4, 1, -1, -1};
  m.sampleWithoutReplacement(5, 2, 4, centres);
  EXPECT_EQ(centres[0], 4);
  EXPECT_EQ(centres[1], 1);
  std::set<int> rest{centres[2], centres[3]};
  EXPECT_EQ(rest.size(), 2u);
  for (const int r : rest) EXPECT_TRUE(r == 0 || r == 2 || r == 3) << r;

  // K = 3, d = 2: full 17, full shared 11, diagonal 14, shared 10, spherical 11, shared 9
  const Eigen::MatrixXd Y = fixtureMatrix().leftCols(2);
  // Each count is K - 1 = 2 free weights, K x d = 6 means and the covariance numbers. A symmetric
  // 2 x 2 matrix has 3, so full gives 2 + 6 + 9 = 17 and shared 2 + 6 + 3 = 11. Diagonal adds 6 or
  // 2, spherical 3 or 1. AIC and BIC depend on these counts.
  const int expected[3][2] = {{17, 11}, {14, 10}, {11, 9}};
  for (int shared = 0; shared < 2; ++shared) {
    ZFN_KIB::GMMParameter q;
    q.numberOfClusters = 3;
    q.shared = shared == 1;
    EXPECT_EQ(FullGMM(gmmAllocator(), Y, q).getNumParameters(), expected[0][shared]);
    EXPECT_EQ(DiagGMM(gmmAllocator(), Y, q).getNumParameters(), expected[1][shared]);
    // Spherical is a flag on the diagonal model and not a class of its own. It lowers the
    // parameter count and changes the reported type to 2, so it is set only after the plain
    // diagonal count was read.
    q.spherical = true;
    EXPECT_EQ(DiagGMM(gmmAllocator(), Y, q).getNumParameters(), expected[2][shared]);
    EXPECT_EQ(DiagGMM(gmmAllocator(), Y, q).getCovarianceType(), 2);
  }

  // MAX_ITERATION 1: one iteration; K above n refused with the counts.
  ZFN_KIB::GMMParameter q;
  q.numberOfClusters = 2;
  q.maxIteration = 1;
  q.initMode = ZFN_KIB::GMMInitMode::GIVEN_CENTRES;
  q.initialCentres = {0, 40};
  const Eigen::MatrixXd all = fixtureMatrix();  // the model keeps a view: the data outlive it
  FullGMM once(gmmAllocator(), all, q);
  // A model used without the entry needs these steps in this order: check the parameters, size the
  // covariances, then train. The history has one element for each iteration done.
  once.checkParameter();
  once.resizeSigma();
  once.train();
  EXPECT_EQ(once.getHistory().size(), 1u);
  ZFN_KIB::GMMParameter big;
  // X has the 5 rows taken at the top of this test, so K = 6 is the smallest count above the
  // limit.
  big.numberOfClusters = 6;
  EXPECT_EQ(kibtest::textOf([&] { DiagGMM(gmmAllocator(), X, big).checkParameter(); }),
            "KIB error[73001111]:GMM: number of clusters should be positive and no larger than number of samples 5, "
            "actual: 6");
}

// ---- encoding ----

TEST_F(GmmEntries, EncodesTextAndCategoricalIntegerColumnsOneHot) {
  // One column for each rule: S is text, N an integer column that is named categorical, D a double
  // column that is named too but stays numeric, and E has NULLs but is excluded, so they must not
  // matter.
  const TableHandle data = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}},
                                              {"S", 83, {"x", "w", "x", "y"}},
                                              {"N", 73, {2, 10, -1, 2}},
                                              {"D", 100, {0.5, 1.5, 2.5, 3.5}},
                                              {"E", 100, {{}, 1.0, {}, 1.0}}});
  ZFN_KIB::GMMDataProcessor proc;
  proc.prepareTrain(data.get(), {"E"}, {"N", "D"});
  // The weight is the value an indicator takes in place of 1. It is set after the preparation and
  // before the rows are coded.
  proc.setCategoricalWeight(0.707);
  std::vector<double, qtk::stl_allocator<double>> x;
  std::int32_t n = 0, d = 0;
  // Fills x and sets n and d. Numeric columns come first, then one block of indicators for each
  // categorical column, in the order of their ordinals.
  proc.process(data.get(), x, n, d, 2);
  // D numeric; S: w, x, y; N: "-1", "10", "2"
  ASSERT_EQ(n, 4);
  ASSERT_EQ(d, 1 + 3 + 3);
  // x is stored column after column: with n = 4, row 2 of column 4 is x[18]. The lambda holds x
  // and n by reference, so after a later process call it reads the new values.
  const auto at = [&](int row, int col) { return x[static_cast<std::size_t>(col * n + row)]; };
  EXPECT_EQ(at(2, 0), 2.5);  // D
  // S (ordinal 0) at columns 1..3 for w, x, y: rows 0 and 2 in the middle one
  EXPECT_EQ(proc.categoricalNames().at("S"), 0);
  EXPECT_EQ(at(0, 2), 0.707);
  EXPECT_EQ(at(2, 2), 0.707);
  EXPECT_EQ(at(1, 1), 0.707);
  EXPECT_EQ(at(3, 3), 0.707);
  EXPECT_EQ(at(0, 1) + at(0, 3), 0.0);
  // N (ordinal 1) at columns 4..6 for "-1", "10", "2"
  EXPECT_EQ(at(2, 4), 0.707);
  // The categories of N are ordered as texts, not as numbers: "10" comes before "2" because '1'
  // sorts before '2'. Row 1 with the value 10 therefore has its indicator in column 5, and rows 0
  // and 3 with the value 2 have theirs in column 6.
  EXPECT_EQ(at(1, 5), 0.707);
  EXPECT_EQ(at(0, 6) + at(3, 6), 2 * 0.707);
  EXPECT_EQ(proc.numericalNames().count("D"), 1u);

  // only the string kind 83 is categorical: a column of the text kind 88
  // counts as numeric, and the host reads no text as numbers
  const TableHandle text88 = makeTable("DATA", {{"ID", 73, {1, 2}}, {"T88", 88, {"p", "q"}}});
  ZFN_KIB::GMMDataProcessor p88;
  p88.prepareTrain(text88.get(), {}, {"T88"});
  EXPECT_EQ(p88.numericalNames().count("T88"), 1u);
  EXPECT_TRUE(p88.categoricalNames().empty());
  // The preparation accepts the column and only the coding of the rows refuses it, so the error is
  // expected from process.
  EXPECT_NE(kibtest::textOf([&] { p88.process(text88.get(), x, n, d, 1); }).find("cannot be read as numbers"),
            std::string::npos);

  // CATEGORY_WEIGHT 0 leaves every indicator 0
  proc.setCategoricalWeight(0.0);
  // The same processor codes the table again without a new preparation, which shows that the
  // weight is applied when rows are coded. Column 0 is left out of the loop because it holds the
  // numeric D.
  proc.process(data.get(), x, n, d, 1);
  for (int c = 1; c < d; ++c)
    for (int r = 0; r < n; ++r) EXPECT_EQ(at(r, c), 0.0);

  // The NULL ID passes the preparation and is reported when the rows are coded. The call is made
  // twice because one helper returns the code and the other the text.
  const TableHandle nullId = makeTable("DATA", {{"ID", 73, {1, {}}}, {"X", 100, {1.0, 2.0}}});
  ZFN_KIB::GMMDataProcessor p2;
  p2.prepareTrain(nullId.get(), {}, {});
  EXPECT_EQ(kibtest::errorOf([&] { p2.process(nullId.get(), x, n, d, 1); }), kNullValues);
  EXPECT_NE(kibtest::textOf([&] { p2.process(nullId.get(), x, n, d, 1); }).find("Column ID in table DATA"),
            std::string::npos);
}

// ---- stored model and assignment ----

TEST_F(GmmEntries, ModelAssignsItsTrainingRowsDirectlyAndKept) {
  // For each covariance type, shared or not, the same rows are scored four ways: by the training
  // itself, from the model table, from that table in reverse order, and twice through a kept
  // model. The results must agree.
  for (const int type : {0, 1, 2})
    for (const int shared : {0, 1}) {
      const std::string what = "type " + std::to_string(type) + " shared " + std::to_string(shared);
      const TableHandle data = gmmData();
      const GmmRun r =
          train(data, centreTable(),
                {{"INIT_MODE", 1, {}, {}}, {"COVARIANCE_TYPE", type, {}, {}}, {"SHARED_COVARIANCE", shared, {}, {}}});
      const TableHandle direct = assign(data, r.models, {{"THREAD_RATIO", {}, 1.0, {}}});
      ASSERT_EQ(direct->getColumn(0)->size64(), r.result->getColumn(0)->size64()) << what;
      for (std::uint64_t i = 0; i < direct->getColumn(0)->size64(); ++i) {
        EXPECT_EQ(doubleAt(direct, 0, i), doubleAt(r.result, 0, i));
        EXPECT_EQ(doubleAt(direct, 1, i), doubleAt(r.result, 1, i));
        // The posteriors of the training and those recomputed from the stored text may differ by
        // rounding. The later comparisons are between runs that start from the same text and are
        // therefore exact.
        EXPECT_NEAR(doubleAt(direct, 2, i), doubleAt(r.result, 2, i), 1e-12) << what << " row " << i;
      }
      if (shared == 1) {  // every component document repeats the shared covariance
        const std::map<int, Json::Value> docs = modelDocs(r.models);
        for (int k = 1; k < kGmmK; ++k)
          EXPECT_EQ(docs.at(k)["GaussModel"]["covariance"], docs.at(0)["GaussModel"]["covariance"]);
      }
      // rows of the model table in any order read back the same
      TableHandle shuffled = jsonModels();
      const std::uint64_t rows = r.models->getColumn(0)->size64();
      for (std::uint64_t k = 0; k < rows; ++k) {
        // Reverses the rows: of 4 rows, new row 0 is old row 3. Each row keeps its ROW_INDEX,
        // CLUSTER_ID and text together, so only the position changes.
        const std::uint64_t from = rows - 1 - k;
        shuffled->getColumn(0)->set(k, static_cast<std::int32_t>(doubleAt(r.models, 0, from)));
        shuffled->getColumn(1)->set(k, static_cast<std::int32_t>(doubleAt(r.models, 1, from)));
        shuffled->getColumn(2)->set(k, textAt(r.models.get(), 2, from));
      }
      const TableHandle again = assign(data, shuffled);
      for (std::uint64_t i = 0; i < again->getColumn(0)->size64(); ++i)
        EXPECT_EQ(doubleAt(again, 2, i), doubleAt(direct, 2, i)) << what;

      TableHandle state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
      // ALGORITHM 4 has the state read as a mixture model. The VALUE of row 0 of the state table
      // is the identifier that later calls pass as STATE_ID.
      kib.CREATE_KIB_MODEL_STATE(r.models, makeParams({{"ALGORITHM", 4, {}, {}}}), state);
      std::string id;
      ASSERT_TRUE(state->getColumn(1)->get(0, id));
      // The second round shows that a prediction leaves the kept model as it was.
      for (int round = 0; round < 2; ++round) {
        const TableHandle kept = assign(data, jsonModels(), {{"STATE_ID", {}, {}, id}, {"THREAD_RATIO", {}, 1.0, {}}});
        ASSERT_EQ(kept->getColumn(0)->size64(), direct->getColumn(0)->size64());
        for (std::uint64_t i = 0; i < kept->getColumn(0)->size64(); ++i) {
          EXPECT_EQ(doubleAt(kept, 0, i), doubleAt(direct, 0, i));
          EXPECT_EQ(doubleAt(kept, 1, i), doubleAt(direct, 1, i));
          EXPECT_EQ(doubleAt(kept, 2, i), doubleAt(direct, 2, i)) << what;
        }
      }
    }
}

// The data processor's name maps and category dictionaries live in the
// allocator it is made with: 200 categories of 40-byte texts take at least
// their 200 texts (200 x 41 bytes) in that node.
TEST(GmmDataProcessor, MapsLiveInTheProcessorsAllocator) {
  Col id{"ID", 73, {}}, s{"S", 83, {}};
  for (int i = 0; i < 200; ++i) {
    id.cells.push_back(i);
    // 32 letters and 8 digits give 40 bytes; the numbers 10000000 .. 10000199 all have 8 digits,
    // so the texts have equal length and are all different. The 41st byte counted below is the
    // closing zero.
    s.cells.push_back(std::string(32, 'c') + std::to_string(10000000 + i));
  }
  const TableHandle data = makeTable("DATA", {id, s});
  // The node is made outside the inner block so that it outlives the processor. Its count can then
  // be read once more after the processor is destroyed.
  const ZFN_KIB::KIBSubAllocator node(ZFN_KIB::getGlobalKIBAllocator(), "GMMProcessorNode");
  {
    ZFN_KIB::GMMDataProcessor proc(node.get());
    proc.prepareTrain(data.get(), {}, {});
    // Each of the 200 categories becomes one indicator column, and the ID is no feature.
    EXPECT_EQ(proc.dimension(), 200);
    EXPECT_GE(node.get().bytes_in_use(), 200u * 41u);
  }
  // Everything taken from the node must have been given back by the destructor; a map or text left
  // behind would show here as bytes in use.
  EXPECT_EQ(node.get().bytes_in_use(), 0u);
}

// A prediction from a kept state codes its rows and holds their posteriors
// in the predictor's node of the call: the 60 coded rows of 3 features and the
// posteriors of the 3 components (2 x 60 x 3 doubles).
TEST_F(GmmEntries, KeptModelPredictsInTheCallsAllocator) {
  const TableHandle data = gmmData();
  const GmmRun r = train(data, countTable(3), {{"INIT_MODE", 0, {}, {}}});
  TableHandle state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  kib.CREATE_KIB_MODEL_STATE(r.models, makeParams({{"ALGORITHM", 4, {}, {}}}), state);
  std::string id;
  ASSERT_TRUE(state->getColumn(1)->get(0, id));
  TableHandle kept;
  // The training and the making of the state stay outside the capture, so the peak belongs to the
  // prediction alone. With 60 rows, 3 features and 3 components the lower bound is 2 x 60 x 3 x 8
  // = 2880 bytes.
  const auto report = zfntest::allocatorReportOf([&] {
    kept = assign(data, jsonModels(), {{"STATE_ID", {}, {}, id}});
  });
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->getColumn(0)->size64(), static_cast<std::uint64_t>(kGmmN * 3));
  EXPECT_GE(zfntest::peakBytesOf(report, "KIB_PredictWithState"),
            2u * static_cast<std::uint64_t>(kGmmN) * 3u * sizeof(double));
}

// The steps a traced assignment writes: from the model table, and through
// a kept model (its reading, then each prediction).
TEST_F(GmmEntries, TracedAssignmentSteps) {
  // The step texts are compared as the code writes them, including the spelling "verifing".
  // Changing a message means changing it here as well.
  const TableHandle data = gmmData();
  const GmmRun r = train(data, centreTable(), {{"INIT_MODE", 1, {}, {}}});
  TableHandle direct;
  const std::string driver = zfntest::traceOf("ZFN_KIB_GMM", 3, [&] { direct = assign(data, r.models); });
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->getColumn(0)->size64(), r.result->getColumn(0)->size64());
  EXPECT_TRUE(zfntest::inOrder(
      driver, {"start execute().", "verifing tables finished.", "getting parameters finished.",
               "parse json model finished.", "processing data finished.", "GMM initialization finished.",
               "GMM estimating finished.", "writing tables finished.", "execute() finished."}));
  TableHandle state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  // Making the state writes its trace under the name of the state prediction, not under
  // ZFN_KIB_GMM. Parsing the model and preparing the data processor belong to this step, so the
  // list for the later prediction does not name them.
  const std::string reading = zfntest::traceOf("ZFN_KIB_PREDICT_WITH_KIB_MODEL_STATE", 3, [&] {
    kib.CREATE_KIB_MODEL_STATE(r.models, makeParams({{"ALGORITHM", 4, {}, {}}}), state);
  });
  EXPECT_TRUE(zfntest::inOrder(reading, {"start processing GMM state model", "verifing tables finished.",
                                         "parse json model finished.", "data processor preparation finished.",
                                         "GMM initialization finished.", "processing GMM state model finished."}));
  std::string id;
  ASSERT_TRUE(state->getColumn(1)->get(0, id));
  TableHandle kept;
  // A new capture under the same name, so the steps of making the state are not part of this text.
  const std::string prediction = zfntest::traceOf("ZFN_KIB_PREDICT_WITH_KIB_MODEL_STATE", 3, [&] {
    kept = assign(data, jsonModels(), {{"STATE_ID", {}, {}, id}});
  });
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->getColumn(0)->size64(), direct->getColumn(0)->size64());
  EXPECT_TRUE(zfntest::inOrder(prediction,
                               {"start predicting with GMM state model.", "verifing tables finished.",
                                "getting parameters finished.", "processing data finished.", "GMM estimating finished.",
                                "writing tables finished.", "predicting with GMM state model finished."}));
}

TEST_F(GmmEntries, StoredFormsPiecesAndColumns) {
  // A categorical column of long category names makes the header longer
  // than 5000 bytes: it is cut into pieces with ROW_INDEX 0, 1, ...
  std::vector<Col> cols = {{"ID", 73, {}}, {"X", 100, {}}, {"C", 83, {}}};
  for (int i = 0; i < 40; ++i) {
    cols[0].cells.push_back(i);
    // Two groups far apart, 0 to 1.9 and 12 to 13.9, which suits a fit with K = 2.
    cols[1].cells.push_back(i < 20 ? i * 0.1 : 10.0 + i * 0.1);
    // The letter repeats after 26 rows, so the number at the end keeps the names distinct: rows 0
    // and 26 both start with 300 times 'a' but end in 0 and 26. This gives 40 categories of 301 or
    // 302 bytes.
    cols[2].cells.push_back(std::string(300, static_cast<char>('a' + i % 26)) + std::to_string(i));
  }
  const TableHandle data = makeTable("DATA", cols);
  const GmmRun r =
      train(data, countTable(2), {{"INIT_MODE", 0, {}, {}}, {"SEED", 3, {}, {}}, {"COVARIANCE_TYPE", 1, {}, {}}});
  const std::uint64_t rows = r.models->getColumn(0)->size64();
  std::size_t headerRows = 0;
  for (std::uint64_t i = 0; i < rows; ++i) {
    // ROW_INDEX counts through the whole table and does not restart with each document.
    EXPECT_EQ(doubleAt(r.models, 0, i), static_cast<double>(i));
    EXPECT_LE(textAt(r.models.get(), 2, i).size(), 5000u);
    if (doubleAt(r.models, 1, i) == -1) ++headerRows;
  }
  // The 40 names alone take 10 x 301 + 30 x 302 = 12070 bytes, more than two pieces of 5000 can
  // hold, so the header needs at least three rows.
  EXPECT_GE(headerRows, 3u);
  EXPECT_EQ(modelDocs(r.models).size(), 3u);
  EXPECT_EQ(modelDocs(r.models).at(-1)["Metadata"]["DataProcessor"]["categoricalMaps"][0].size(), 40u);

  // one string column: one document per row (K + 1 rows), not cut
  GmmRun one;
  // The train helper makes a three-column model table by itself, so this form, chosen by the
  // single column of the table, needs a direct call. The result and statistics tables are the
  // default ones of GmmRun.
  one.models = makeTable("MODELS", {{"MODEL_CONTENT", 83, {}}});
  TableHandle cv = makeParams({}, "CV");
  kib.GMM_ANY(data, countTable(2),
              makeParams({{"INIT_MODE", 0, {}, {}}, {"SEED", 3, {}, {}}, {"COVARIANCE_TYPE", 1, {}, {}}}), one.result,
              one.models, one.stats, cv);
  ASSERT_EQ(one.models->getColumn(0)->size64(), 3u);
  Json::Value header;
  EXPECT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(textAt(one.models.get(), 0, 0), header));
  EXPECT_EQ(header["Version"].asInt(), 1);

  // OUTPUT_FORMAT 0: wide result (one column more than needed stays as it
  // was) and one column per component: weight, mean, covariance
  TableHandle wide = makeTable("RESULT", {{"ID", 73, {}},
                                          {"CLUSTER_ID", 73, {}},
                                          {"P0", 100, {}},
                                          {"P1", 100, {}},
                                          {"P2", 100, {}},
                                          {"SPARE", 100, {7.0}}});
  TableHandle columns = makeTable("MODELS", {{"C0", 100, {}}, {"C1", 100, {}}, {"C2", 100, {}}});
  TableHandle stats = statsTable();
  kib.GMM_ANY(gmmData(), centreTable(), makeParams({{"INIT_MODE", 1, {}, {}}, {"OUTPUT_FORMAT", 0, {}, {}}}), wide,
              columns, stats, cv);
  ASSERT_EQ(wide->getColumn(0)->size64(), static_cast<std::uint64_t>(kGmmN));
  EXPECT_EQ(wide->getColumn(5)->size64(), 1u);
  EXPECT_EQ(doubleAt(wide, 5, 0), 7.0);
  // CLUSTER_ID must be the component with the largest posterior. The strict comparison keeps the
  // lower component on a tie, and best starts at -1 so that a posterior of 0 can still be taken.
  for (int i = 0; i < kGmmN; ++i) {
    const auto row = static_cast<std::size_t>(i);
    double total = 0.0, best = -1.0;
    int arg = 0;
    for (int k = 0; k < kGmmK; ++k) {
      total += doubleAt(wide, 2 + static_cast<std::size_t>(k), row);
      if (doubleAt(wide, 2 + static_cast<std::size_t>(k), row) > best) {
        best = doubleAt(wide, 2 + static_cast<std::size_t>(k), row);
        arg = k;
      }
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_EQ(doubleAt(wide, 1, row), arg);
  }
  // With 3 features each column has 1 + 3 + 9 = 13 rows: row 0 is the weight, rows 1 to 3 the mean
  // and rows 4 to 12 the covariance. The entry pair (0, 1) and (1, 0) is found at rows 7 and 5.
  ASSERT_EQ(columns->getColumn(0)->size64(), static_cast<std::uint64_t>(1 + kGmmD + kGmmD * kGmmD));
  double weights = 0.0;
  for (std::size_t k = 0; k < 3; ++k) weights += doubleAt(columns, k, 0);
  EXPECT_NEAR(weights, 1.0, 1e-12);
  // the covariance column after column: symmetric
  for (int i = 0; i < kGmmD; ++i)
    for (int j = 0; j < kGmmD; ++j)
      EXPECT_EQ(doubleAt(columns, 0, static_cast<std::size_t>(1 + kGmmD + j * kGmmD + i)),
                doubleAt(columns, 0, static_cast<std::size_t>(1 + kGmmD + i * kGmmD + j)));
}

// A model table whose header or component 0 is replaced by a text.
TableHandle withDocument(const TableHandle& model, int key, const std::string& text) {
  // Puts the whole text where the first piece of the document was and drops its other pieces,
  // since old pieces would otherwise be joined to the new text. The rows are numbered anew through
  // out, so ROW_INDEX has no gap where pieces were dropped.
  TableHandle t = jsonModels();
  std::uint64_t out = 0;
  bool written = false;
  for (std::uint64_t r = 0; r < model->getColumn(0)->size64(); ++r) {
    const int k = static_cast<int>(doubleAt(model, 1, r));
    if (k == key && written) continue;
    t->getColumn(0)->set(out, static_cast<std::int32_t>(out));
    t->getColumn(1)->set(out, static_cast<std::int32_t>(k));
    t->getColumn(2)->set(out, k == key ? text : textAt(model.get(), 2, r));
    written = written || k == key;
    ++out;
  }
  return t;
}

// Starts from a model that assigns correctly and changes one thing at a time, so that each refusal
// can be put down to that change. The second half covers DATA tables that do not fit the model,
// and the order of the table checks.
TEST_F(GmmEntries, UntrustedModelTablesRaiseErrorsOnly) {
  const TableHandle data = gmmData();
  const GmmRun r = train(data, centreTable(), {{"INIT_MODE", 1, {}, {}}});
  std::map<int, Json::Value> docs = modelDocs(r.models);
  // The lambda changes a copy of the header, so docs keeps the trained documents and the cases do
  // not build on each other. The component lambda does the same for component 0.
  const auto header = [&](const std::function<void(Json::Value&)>& change) {
    Json::Value h = docs.at(-1);
    change(h);
    return withDocument(r.models, -1, ZFN_KIB::ModelTextWriter::writeCompactJson(h));
  };
  const auto component = [&](const std::function<void(Json::Value&)>& change) {
    Json::Value c = docs.at(0);
    change(c);
    return withDocument(r.models, 0, ZFN_KIB::ModelTextWriter::writeCompactJson(c));
  };
  // 5000 opening and 5000 closing brackets: the brackets match, so the text is not cut short as in
  // the "not json" case. What is tested is that the depth leads to an error message and not to an
  // exhausted stack.
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  struct Case {
    const char* what;
    TableHandle model;
  };
  // The header cases cover counts, value types and the column names; the component cases cover
  // weight, mean and covariance. "fewer nClusters" claims 2 while three parts are stored, and
  // "maps without names" adds a category map that no column name belongs to.
  const std::vector<Case> cases = {
      {"not json", withDocument(r.models, -1, "{\"Algorithm\":")},
      {"deep nesting", withDocument(r.models, 0, deep)},
      {"no metadata", header([](Json::Value& h) { h.removeMember("Metadata"); })},
      {"huge nClusters", header([](Json::Value& h) { h["Metadata"]["ModelParameters"]["nClusters"] = 2000000000; })},
      {"nClusters 0", header([](Json::Value& h) { h["Metadata"]["ModelParameters"]["nClusters"] = 0; })},
      {"fewer nClusters", header([](Json::Value& h) { h["Metadata"]["ModelParameters"]["nClusters"] = 2; })},
      {"nClusters text", header([](Json::Value& h) { h["Metadata"]["ModelParameters"]["nClusters"] = "3"; })},
      {"covariance type text",
       header([](Json::Value& h) { h["Metadata"]["ModelParameters"]["covariance_type"] = "0"; })},
      {"names not strings", header([](Json::Value& h) { h["Metadata"]["DataProcessor"]["numericalName"][0] = 5; })},
      {"names twice", header([](Json::Value& h) { h["Metadata"]["DataProcessor"]["numericalName"][1] = "X1"; })},
      {"maps without names",
       header([](Json::Value& h) { h["Metadata"]["DataProcessor"]["categoricalMaps"].append(Json::arrayValue); })},
      {"processor not object", header([](Json::Value& h) { h["Metadata"]["DataProcessor"] = 1; })},
      {"weight text", component([](Json::Value& c) { c["GaussModel"]["weight"] = "0.5"; })},
      {"weight negative", component([](Json::Value& c) { c["GaussModel"]["weight"] = -0.5; })},
      {"mean short", component([](Json::Value& c) { c["GaussModel"]["mean"].resize(2); })},
      {"mean object", component([](Json::Value& c) { c["GaussModel"]["mean"] = Json::objectValue; })},
      {"mean NaN",
       component([](Json::Value& c) { c["GaussModel"]["mean"][0] = std::numeric_limits<double>::quiet_NaN(); })},
      {"covariance long", component([](Json::Value& c) { c["GaussModel"]["covariance"].append(1.0); })},
      {"covariance not positive definite", component([](Json::Value& c) {
         for (auto& v : c["GaussModel"]["covariance"]) v = -1.0;
       })},
      {"no GaussModel", component([](Json::Value& c) { c = Json::objectValue; })},
  };
  for (const Case& c : cases) {
    const std::string message = kibtest::nonFatal([&] { assign(data, c.model); });
    // Only the code and the "GMM: " prefix are fixed here. An error raised elsewhere, for instance
    // by the JSON library, would lack that prefix and fail the case.
    EXPECT_NE(message.find("KIB error[73001111]:GMM: "), std::string::npos) << c.what << ": " << message;
  }
  // covariance_type 0 is the full form and any other value the diagonal one:
  // the full model's covariances are then too long
  const TableHandle seven = header([](Json::Value& h) { h["Metadata"]["ModelParameters"]["covariance_type"] = 7; });
  EXPECT_NE(kibtest::nonFatal([&] {
              assign(data, seven);
            }).find("size of covariance in json model is incompatible with model metadata, expected: 3, actual: 9."),
            std::string::npos);
  // an extra part beyond nClusters, and a missing one
  TableHandle extra = withDocument(r.models, 0, ZFN_KIB::ModelTextWriter::writeCompactJson(docs.at(0)));
  // Appends one row by writing at each column's own size. The columns grow one after the other, so
  // the size is asked from the column being written. Its CLUSTER_ID 3 lies outside 0 .. 2, the
  // range for nClusters 3.
  extra->getColumn(0)->set(extra->getColumn(0)->size64(), static_cast<std::int32_t>(extra->getColumn(0)->size64()));
  extra->getColumn(1)->set(extra->getColumn(1)->size64(), 3);
  extra->getColumn(2)->set(extra->getColumn(2)->size64(), ZFN_KIB::ModelTextWriter::writeCompactJson(docs.at(0)));
  EXPECT_NE(kibtest::nonFatal([&] { assign(data, extra); }).find("component parts"), std::string::npos);
  // The header now promises 4 components while the table still has 3, so the part for component 3
  // cannot be found.
  const TableHandle missing = header([](Json::Value& h) { h["Metadata"]["ModelParameters"]["nClusters"] = 4; });
  EXPECT_NE(kibtest::nonFatal([&] { assign(data, missing); }).find("GMM: parse json failed."), std::string::npos);

  // DATA lacking a model column is scored with that column at 0, without an
  // error; text where the model has numbers cannot be read
  const TableHandle lacking = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X1", 100, {1.0, 2.0}}, {"X2", 100, {1.0, 0.0}}});
  // The comparison table has the same two rows with X3 written out as 0, which must give exactly
  // the posteriors of the table without X3.
  const TableHandle zeroX3 = makeTable(
      "DATA", {{"ID", 73, {1, 2}}, {"X1", 100, {1.0, 2.0}}, {"X2", 100, {1.0, 0.0}}, {"X3", 100, {0.0, 0.0}}});
  TableHandle lackingRows;
  EXPECT_EQ(kibtest::nonFatal([&] { lackingRows = assign(lacking, r.models); }), "<none>");
  const TableHandle zeroRows = assign(zeroX3, r.models);
  ASSERT_EQ(lackingRows->getColumn(2)->size64(), zeroRows->getColumn(2)->size64());
  for (std::uint64_t i = 0; i < zeroRows->getColumn(2)->size64(); ++i)
    EXPECT_EQ(doubleAt(lackingRows, 2, i), doubleAt(zeroRows, 2, i)) << i;
  // The text "1.0" would convert to a number, yet the column is refused for its kind.
  const TableHandle text =
      makeTable("DATA", {{"ID", 73, {1}}, {"X1", 100, {1.0}}, {"X2", 100, {1.0}}, {"X3", 83, {"1.0"}}});
  EXPECT_NE(
      kibtest::nonFatal([&] { assign(text, r.models); }).find("column X3 of table DATA cannot be read as numbers."),
      std::string::npos);
  const TableHandle infinite =
      makeTable("DATA", {{"ID", 73, {1}}, {"X1", 100, {HUGE_VAL}}, {"X2", 100, {1.0}}, {"X3", 100, {1.0}}});
  const std::string notFinite = kibtest::nonFatal([&] { assign(infinite, r.models); });
  EXPECT_NE(notFinite.find("not finite numbers"), std::string::npos) << notFinite;
  // the table path accepts NULLs in columns the model does not use; the kept path does not
  const TableHandle spare = makeTable(
      "DATA", {{"ID", 73, {1}}, {"X1", 100, {1.0}}, {"X2", 100, {1.0}}, {"X3", 100, {1.0}}, {"U", 100, {Cell()}}});
  EXPECT_EQ(kibtest::nonFatal([&] { assign(spare, r.models); }), "<none>");
  TableHandle state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  kib.CREATE_KIB_MODEL_STATE(r.models, makeParams({{"ALGORITHM", 4, {}, {}}}), state);
  std::string id;
  ASSERT_TRUE(state->getColumn(1)->get(0, id));
  EXPECT_NE(kibtest::nonFatal([&] {
              assign(spare, jsonModels(), {{"STATE_ID", {}, {}, id}});
            }).find("contains NULL value(s)"),
            std::string::npos);
  // the table checks run DATA, MODEL, PARAMETERS, ASSIGNMENT: of a DATA and
  // a MODEL that both do not match, DATA is reported
  const TableHandle doubleIds =
      makeTable("DATA", {{"ID", 100, {1.0}}, {"X1", 100, {1.0}}, {"X2", 100, {1.0}}, {"X3", 100, {1.0}}});
  // All three columns are strings, so the table does not match the integer columns of the model
  // form. The first call below has two wrong tables and must name DATA; the second has a valid
  // DATA and must name MODEL.
  const TableHandle textModel = makeTable("MODEL", {{"A", 83, {"1"}}, {"B", 83, {"1"}}, {"C", 83, {"1"}}});
  TableHandle anyAssignment = makeTable("ASSIGNMENT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
  EXPECT_EQ(kibtest::nonFatal([&] { kib.CLUSTERASSIGNMENT_ANY(doubleIds, textModel, makeParams({}), anyAssignment); }),
            "KIB error[73001022]:Data types of input table DATA do not match KIB specification");
  EXPECT_EQ(kibtest::nonFatal([&] { kib.CLUSTERASSIGNMENT_ANY(data, textModel, makeParams({}), anyAssignment); }),
            "KIB error[73001022]:Data types of input table MODEL do not match KIB specification");
  // ID types of DATA and ASSIGNMENT must agree
  TableHandle textIds = makeTable("ASSIGNMENT", {{"ID", 83, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}});
  EXPECT_NE(kibtest::nonFatal([&] {
              kib.CLUSTERASSIGNMENT_ANY(data, r.models, makeParams({}), textIds);
            }).find("inconsistant column value type"),
            std::string::npos);
}

TEST_F(GmmEntries, RefusalsOfTraining) {
  const TableHandle data = gmmData();
  const auto message = [&](const TableHandle& d, const TableHandle& init, const std::vector<ParamRow>& p) {
    return kibtest::nonFatal([&] { train(d, init, p); });
  };
  EXPECT_NE(message(data, countTable(61), {{"INIT_MODE", 0, {}, {}}})
                .find("number of clusters should be positive and no larger than number of samples 60, actual: 61."),
            std::string::npos);
  // K equal to the number of rows is still allowed. The check only excludes the code of the
  // mixture errors; it says nothing about the quality of such a fit.
  EXPECT_EQ(message(data, countTable(60), {{"INIT_MODE", 2, {}, {}}, {"MAX_ITERATION", 1, {}, {}}}).find("73001111"),
            std::string::npos);
  const TableHandle twice = makeTable("INIT", {{"ID", 73, {0, 1}}, {"VALUE", 73, {5, 5}}});
  EXPECT_NE(message(data, twice, {{"INIT_MODE", 1, {}, {}}}).find("duplicated initial center: 5."), std::string::npos);
  const TableHandle unknown = makeTable("INIT", {{"ID", 73, {0}}, {"VALUE", 73, {99}}});
  EXPECT_NE(message(data, unknown, {{"INIT_MODE", 1, {}, {}}}).find("value 99 not found"), std::string::npos);
  const TableHandle textCount = makeTable("INIT", {{"ID", 73, {0}}, {"VALUE", 83, {"3"}}});
  EXPECT_NE(message(data, textCount, {{"INIT_MODE", 0, {}, {}}}).find("should be INTEGER."), std::string::npos);
  // every feature excluded: no dimension is left to cluster in
  EXPECT_NE(message(data, countTable(3),
                    {{"INIT_MODE", 0, {}, {}},
                     {"EXCLUDED_FEATURE", {}, {}, "X1"},
                     {"EXCLUDED_FEATURE", {}, {}, "X2"},
                     {"EXCLUDED_FEATURE", {}, {}, "X3"}})
                .find("GMM: no feature column of table DATA is left to cluster."),
            std::string::npos);
  EXPECT_NE(message(data, countTable(3), {{"INIT_MODE", 0, {}, {}}, {"EXCLUDED_FEATURE", {}, {}, "ID"}})
                .find("cannot exclude column ID since it's an ID column."),
            std::string::npos);
  // 513 is refused when THREAD_NUMBER stands alone. Together with a THREAD_RATIO row the same
  // number raises no error, and a ratio of 1.5 is accepted as well.
  EXPECT_NE(message(data, countTable(3), {{"INIT_MODE", 0, {}, {}}, {"THREAD_NUMBER", 513, {}, {}}}).find("73001043"),
            std::string::npos);
  EXPECT_EQ(message(data, countTable(3),
                    {{"INIT_MODE", 0, {}, {}}, {"THREAD_RATIO", {}, 1.5, {}}, {"THREAD_NUMBER", 513, {}, {}}}),
            "<none>");
  EXPECT_NE(message(data, countTable(3), {{"INIT_MODE", 4, {}, {}}}).find("73001043"), std::string::npos);
  // INIT_MODE has no default: a call without parameter rows is refused, with a code other than the
  // one for a bad value.
  EXPECT_NE(message(data, countTable(3), {}).find("73001041"), std::string::npos);
  // every row the same: the farthest-first start leaves a component without
  // responsibility; its weight 0 and undefined mean and covariance make the
  // first step's log-likelihood no number, and the loop stops on divergence
  std::vector<Col> same = {{"ID", 73, {}}, {"X", 100, {}}};
  for (int i = 0; i < 10; ++i) {
    same[0].cells.push_back(i);
    same[1].cells.push_back(0.0);
  }
  for (const int type : {0, 1}) {
    for (const int shared : {0, 1}) {
      std::string empty;
      // The training error is turned into text inside the capture, so the trace survives it. The
      // trace must show the log-likelihood of step 1, which proves that the loop was entered and
      // the error did not come from the parameter checks or the start.
      const std::string trace = zfntest::traceOf("ZFN_KIB_GMM", 3, [&] {
        empty = message(
            makeTable("DATA", same), countTable(2),
            {{"INIT_MODE", 0, {}, {}}, {"COVARIANCE_TYPE", type, {}, {}}, {"SHARED_COVARIANCE", shared, {}, {}}});
      });
      EXPECT_NE(
          empty.find("GMM: diverged, it's probably that the data matrix is ill-conditioned, please check the data "
                     "or try larger REGULARIZATION, or try different initializations."),
          std::string::npos)
          << type << shared << empty;
      EXPECT_TRUE(zfntest::inOrder(trace, {"train initialization finished.", "step1: log-likelihood "}))
          << type << shared << trace;
    }
  }
  // REGULARIZATION 0 on rows of one line: the covariance is singular
  std::vector<Col> line = {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}};
  // The second feature is twice the first, so with variance v of X the covariance is v, 2v, 2v, 4v
  // and its determinant 4v x v - 2v x 2v = 0. K = 1 puts all rows in component 0, the one the
  // message names.
  for (int i = 0; i < 12; ++i) {
    line[0].cells.push_back(i);
    line[1].cells.push_back(static_cast<double>(i));
    line[2].cells.push_back(2.0 * i);
  }
  const std::string singular =
      message(makeTable("DATA", line), countTable(1), {{"INIT_MODE", 0, {}, {}}, {"REGULARIZATION", {}, 0.0, {}}});
  EXPECT_NE(singular.find("GMM: the covariance of component 0 is not positive definite"), std::string::npos)
      << singular;
  // GMM (five tables) writes no statistics and reads its tables in its own order
  TableHandle result = longResult(), models = jsonModels();
  // Here the parameters come before the start table, and there is neither a statistics nor a CV
  // table. The row count n x K shows that both inputs were read in the right places.
  kib.GMM(data, makeParams({{"INIT_MODE", 1, {}, {}}}), centreTable(), result, models);
  EXPECT_EQ(result->getColumn(0)->size64(), static_cast<std::uint64_t>(kGmmN * kGmmK));
}

}  // namespace gmm_test
