// The heap a call takes outside the host's allocator tree, measured by
// zfncall-heap (tools/heap-measure): for entries whose working memory all
// comes from their named node, the outside bytes of a call stay the same
// while its input grows, and the node's peak reaches the size the data
// implies. Under the address sanitizer only operator new is measured (the
// sanitizer owns malloc), so there the outside bytes leave out Eigen's
// matrices; the node peaks say the same in every build.
#include <gtest/gtest.h>

#if defined(ZFNCALL_PATH) && defined(ZFNCALL_HEAP_PATH)

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ZfncallRun.h"

namespace outside_heap_test {

namespace {

const std::string kLib = ZFNKIB_LIBRARY_PATH;
const std::string kParams = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n";

// Rows ID, A, B, C of three spread features.
std::string features(int n) {
  std::string t = "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i) + "," + std::to_string((i * 37 % 101) * 0.5) + "," +
         std::to_string((i * 53 % 89) * 0.25 + 1) + "," + std::to_string((i * 17 % 31) * 1.5) + "\n";
  return t;
}

// One call: the entry, its input files at n rows (NAME -> CSV text) and
// the input arguments (NAME=file).
struct Call {
  const char* entry;
  std::function<std::map<std::string, std::string>(int)> files;
  std::vector<std::string> inputs;
};

// The measures of one call: the outside bytes at their peak and the nodes'
// peaks by name (the largest of each name).
struct Measure {
  long long outside = -1;
  std::map<std::string, unsigned long long> nodes;
  std::string err;
};

class OutsideHeap : public ::testing::Test {
protected:
  Measure measure(const Call& c, int n) {
    const std::string tag = std::string(c.entry) + "_" + std::to_string(n) + "_" + std::to_string(++m_calls);
    std::vector<std::string> args{"call", kLib, c.entry, "-q", "--allocators", m_runner.dir() + "/" + tag + ".alloc"};
    for (const auto& [name, text] : c.files(n)) m_runner.file(tag + "_" + name, text);
    for (const auto& in : c.inputs) {
      const std::size_t eq = in.find('=');
      args.insert(args.end(), {"--in", in.substr(0, eq + 1) + m_runner.dir() + "/" + tag + "_" + in.substr(eq + 1)});
    }
    const std::string report = m_runner.dir() + "/" + tag + ".heap";
    setenv("ZFNCALL_HEAP_REPORT", report.c_str(), 1);
    const zfntest::ZfncallResult r = m_runner.run(args);
    unsetenv("ZFNCALL_HEAP_REPORT");
    Measure m;
    m.err = r.err;
    if (r.exit != 0) return m;
    std::istringstream lines(zfntest::slurp(report));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#') {
        std::istringstream f(line);
        std::string entry;
        f >> entry >> m.outside;
      }
    std::istringstream rows(zfntest::slurp(m_runner.dir() + "/" + tag + ".alloc"));
    std::string row;
    std::getline(rows, row);  // header
    while (std::getline(rows, row)) {
      std::vector<std::string> cells;
      std::istringstream in(row);
      for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
      if (cells.size() != 4) continue;
      auto& peak = m.nodes[cells[1]];
      peak = std::max<unsigned long long>(peak, std::stoull(cells[2]));
    }
    return m;
  }

  zfntest::ZfncallRunner m_runner{ZFNCALL_HEAP_PATH};
  int m_calls = 0;
};

// A series of n steps with a trend and a season of 12.
std::string series(int n) {
  std::string t = "ID:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string(i) + "," +
         std::to_string(50 + 0.2 * i + 8 * std::sin(2 * M_PI * i / 12) + (i * 37 % 101) / 50.0) + "\n";
  return t;
}

// The data of n rows that `data` gives, with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> dataWithRows(std::string (*data)(int), std::string rows) {
  return [data, rows](int n) {
    return std::map<std::string, std::string>{{"data.csv", data(n)}, {"params.csv", kParams + rows}};
  };
}

// A smoothing call over a series of n steps with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> smoothFiles(std::string rows) {
  return dataWithRows(series, std::move(rows));
}

// Two groups of n / 2 steps each for MULTIPLEFORECASTSMOOTHING.
std::map<std::string, std::string> groupSeriesFiles(int n) {
  std::string data = "G:VARCHAR,ID:INTEGER,V:DOUBLE\n";
  for (int i = 0; i < n; ++i)
    data += std::string(i % 2 ? "S2" : "S1") + "," + std::to_string(i / 2) + "," +
            std::to_string(20 + 0.1 * i + (i * 53 % 89) / 30.0) + "\n";
  const std::string params =
      "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
      "S1,FORECAST_MODEL_NAME,,,SESM\nS1,OPTIMIZER_RANDOM_SEED,1,,\nS2,FORECAST_MODEL_NAME,,,DESM\n"
      "S2,OPTIMIZER_RANDOM_SEED,1,,\nS2,FORECAST_NUM,3,,\n";
  return {{"data.csv", data}, {"params.csv", params}};
}

const std::string kTripleRows = "CYCLE,12,,\nSEASONAL,1,,\nINITIAL_METHOD,1,,\nFORECAST_NUM,5,,\nMEASURE_NAME,,,MSE\n";

// Feature rows with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> featureFiles(std::string rows) {
  return dataWithRows(features, std::move(rows));
}

// Feature rows without their ID and with a label of three values last.
std::map<std::string, std::string> labelledFiles(int n) {
  std::string t = "A:DOUBLE,B:DOUBLE,L:INTEGER\n";
  for (int i = 0; i < n; ++i)
    t += std::to_string((i * 37 % 101) * 0.5 + i % 3 * 20) + "," + std::to_string((i * 53 % 89) * 0.25) + "," +
         std::to_string(i % 3) + "\n";
  return {{"data.csv", t}, {"params.csv", kParams}};
}

// A series of n periods in shuffled row order with the given parameter rows.
std::function<std::map<std::string, std::string>(int)> periodFiles(std::string rows) {
  return [rows](int n) {
    std::string t = "P:INTEGER,V:DOUBLE\n";
    for (int i = 0; i < n; ++i) {
      const int p = i * 97 % n + 1;
      t += std::to_string(p) + "," + std::to_string(10 + 0.05 * p + (p * 37 % 101) / 50.0) + "\n";
    }
    return std::map<std::string, std::string>{{"data.csv", t}, {"params.csv", kParams + rows}};
  };
}

// An AR(1) model table whose working series of n values ("dy") is kept,
// each value "k.25", and the parameters of a forecast from it.
std::map<std::string, std::string> arimaModelFiles(int n) {
  std::string dy;
  for (int i = 0; i < n; ++i) dy += (i ? ";" : "") + std::to_string(i % 10) + ".25";
  std::string t =
      "KEY:VARCHAR,VALUE:VARCHAR\np,1\nAR,0.5\nd,0\nq,0\nMA,\nsigma^2,1.5\nlog-likelihood,-10\n"
      "AIC,1\nAICc,1\nBIC,1\ndy(n-p:n-1)_aux,0\ndy(n-p:n-1)_0,0.25\ndy_aux,0\ndy_0," +
      dy + "\nx(n-d:n-1)_aux,\ny(n-d:n-1)_aux,\nepsilon(n-q:n-1)_aux,\n";
  return {{"model.csv", t}, {"params.csv", kParams + "FORECAST_METHOD,0,,\nFORECAST_LENGTH,5,,\n"}};
}

std::map<std::string, std::string> mdsFiles(int n) {
  return {{"data.csv", features(n)},
          {"params.csv", kParams + "INPUT_TYPE,0,,\nK,2,,\nDISTANCE_LEVEL,2,,\nTHREAD_RATIO,,0.5,\n"}};
}

// Entries whose working memory all comes from their node, at two sizes:
// what they take outside it stays below a small bound (their parameter
// maps, the host's job objects) and does not grow with the rows.
const Call kFlat[] = {
    {"MDS", mdsFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"SINGLESMOOTH_ANY",
     smoothFiles("FORECAST_NUM,5,,\nADAPTIVE_METHOD,1,,\nMEASURE_NAME,,,MSE\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"DOUBLESMOOTH_ANY",
     smoothFiles("FORECAST_NUM,5,,\nDAMPED,1,,\nMEASURE_NAME,,,MAPE\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"TRIPLESMOOTH_ANY", smoothFiles(kTripleRows), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"BROWNEXPSMOOTH_ANY",
     smoothFiles("FORECAST_NUM,5,,\nMEASURE_NAME,,,MSE\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"FORECASTSMOOTHING",
     smoothFiles("FORECAST_MODEL_NAME,,,TESM\nCYCLE,12,,\nFORECAST_NUM,5,,\nOPTIMIZER_RANDOM_SEED,1,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"MULTIPLEFORECASTSMOOTHING", groupSeriesFiles, {"input=data.csv", "parameter=params.csv"}},
    {"KMEANS", featureFiles("GROUP_NUMBER,3,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"ACCELERATEDKMEANS",
     featureFiles("GROUP_NUMBER,3,,\nMEMORY_MODE,2,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"ANOMALYDETECTION__OVERLOAD_2_3",
     featureFiles("GROUP_NUMBER,0,,\nMAX_N_CLUSTER,6,,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"SLIGHTSILHOUETTE", labelledFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"FACTOR_ANALYSIS_ANY", featureFiles("FACTOR_NUMBER,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"ABC_ANY",
     periodFiles("PERCENT_A,,0.7,\nPERCENT_B,,0.2,\nPERCENT_C,,0.1,\n"),
     {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"TRENDTEST_ANY", periodFiles("METHOD,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
    {"SEASONALITYTEST_ANY", periodFiles(""), {"DATA=data.csv", "PARAMETERS=params.csv"}},
};

constexpr int kSmall = 80, kLarge = 240;
constexpr long long kGrowthBound = 1024;

}  // namespace

TEST_F(OutsideHeap, CallsWorkingInTheirNodeTakeNoGrowingHeap) {
  for (const Call& c : kFlat) {
    SCOPED_TRACE(c.entry);
    const Measure small = measure(c, kSmall), large = measure(c, kLarge);
    ASSERT_GE(small.outside, 0) << small.err;
    ASSERT_GE(large.outside, 0) << large.err;
    EXPECT_LE(large.outside - small.outside, kGrowthBound) << c.entry << ": " << small.outside << " bytes outside at "
                                                           << kSmall << " rows, " << large.outside << " at " << kLarge;
  }
}

// One call of some size per family: its named node's peak reaches what the
// data implies (counted in the comment).
TEST_F(OutsideHeap, NamedNodesHoldTheWorkingSet) {
  struct Case {
    Call call;
    int rows;
    const char* node;
    unsigned long long atLeast;
  };
  const Case cases[] = {
      // 240 observations: while the eigenvectors are solved, the centred
      // matrix B, the solver's working matrix and its eigenvectors, each
      // 240 x 240 doubles: 3 x 460800 bytes
      {{"MDS", mdsFiles, {"DATA=data.csv", "PARAMETERS=params.csv"}}, kLarge, "KIBMDSAllocator", 3ull * 460800},
      // triple smoothing of 240 steps whose start comes from the
      // decomposition: the model's series, level, trend, season and
      // one-step forecasts (5 x 1920 bytes), the decomposition's copy of the
      // series and its trend (2 x 1920) and the start line's copies of the
      // 228 trend points (2 x 1824): 17088 bytes
      {{"TRIPLESMOOTH_ANY", smoothFiles(kTripleRows), {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBSmoothAllocator",
       17088},
      // 240 rows of 3 features in 3 clusters by Hamerly's bounds, in the
      // first pass: the continuous block (5760 bytes), the rows' clusters
      // and distances (960 + 1920), the row records (240 x 32) and every
      // row's heap entry taken out (240 x 16) with its kept update (240 x
      // 40): 29760 bytes
      {{"ACCELERATEDKMEANS",
        featureFiles("GROUP_NUMBER,3,,\nMEMORY_MODE,2,,\n"),
        {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBKmeansAllocator",
       29760},
      // a forecast from a model table whose kept series holds 240 values of
      // 4 characters: the table's series text (1199 bytes) and the series
      // joined from its chunks (1199): 2398 bytes
      {{"ARIMAFORECAST", arimaModelFiles, {"MODEL=model.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBARIMAAllocator",
       2398},
      // factor analysis of 240 rows of 3 variables with one factor's
      // scores: the data's copy and its centred copy (2 x 5760 bytes) and
      // the scores (1920): 13440 bytes
      {{"FACTOR_ANALYSIS_ANY", featureFiles("FACTOR_NUMBER,1,,\n"), {"DATA=data.csv", "PARAMETERS=params.csv"}},
       kLarge,
       "KIBFactorAnalysis",
       13440},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call.entry);
    const Measure m = measure(k.call, k.rows);
    ASSERT_GE(m.outside, 0) << m.err;
    const auto node = m.nodes.find(k.node);
    ASSERT_NE(node, m.nodes.end()) << k.node << " not made";
    EXPECT_GE(node->second, k.atLeast) << k.node;
  }
}

}  // namespace outside_heap_test

#endif
