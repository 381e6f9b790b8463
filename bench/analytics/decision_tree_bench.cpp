// Decision-tree benchmarks.
//
// Training: CART on 10^6 rows x 20 numeric columns, two classes, depth 10,
// minimum leaf 1, minimum parent 2, no minimum gain (the tree scikit-learn
// grows with its defaults), field searches over --threads threads (default:
// the host's core hint, ZFN_CORES). With --compare SCRIPT it alternates the
// fit with scikit-learn's DecisionTreeClassifier on the same rows
// (dt_sklearn_fit.py, one thread: it has no threads) --runs times (default 5)
// and prints `TIME<TAB>ours|peer<TAB>ms` per run and both trees' node counts;
// --fit-only skips the scoring part; --min-gain G sets our minimum split gain
// (default 0; the library's default is 1e-5, which grows a smaller tree).
//
// Scoring (--score, or after training): a depth-10 CART tree trained through
// the CART entry on 10^5 rows scores 10^6 rows x 20 columns through
// PREDICTWITHDT, as a JSON and as a PMML model, with THREAD_NUMBER 1 and 8
// (the host's pool has ZFN_CORES - 1 workers, default: the hardware thread
// count); prints rows/s per run and checks that every thread count gives the
// same result table.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/random.h>
#include <qtk/smartptr_handle.h>

#include "BenchTurn.h"
#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"
#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "frame/KIBObj.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

using namespace ZFN_KIB;
using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

namespace {

ColumnBase* column(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

Handle table(const char* name) {
  Handle t;
  t.adopt(InternalTable::create(name));
  return t;
}

// ID, X0..X(cols-1) (doubles) over rows [first, first + n), and Y when asked.
Handle scoringData(const std::vector<double>& X, const std::vector<int>& y, std::size_t first, std::size_t n, int cols,
                   bool withTarget) {
  Handle t = table("DATA");
  ColumnBase* id = column("ID", 73);
  std::vector<std::int32_t> ids(n);
  for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::int32_t>(first + i);
  id->resize(n);
  id->setNative(0, n, ids.data(), sizeof(std::int32_t));
  t->addColumnNoAddRef(id);
  std::vector<double> buf(n);
  for (int j = 0; j < cols; ++j) {
    for (std::size_t i = 0; i < n; ++i) buf[i] = X[(first + i) * cols + j];
    ColumnBase* c = column("X" + std::to_string(j), 100);
    c->resize(n);
    c->setNative(0, n, buf.data(), sizeof(double));
    t->addColumnNoAddRef(c);
  }
  if (withTarget) {
    ColumnBase* c = column("Y", 73);
    std::vector<std::int32_t> v(y.begin() + static_cast<std::ptrdiff_t>(first),
                                y.begin() + static_cast<std::ptrdiff_t>(first + n));
    c->resize(n);
    c->setNative(0, n, v.data(), sizeof(std::int32_t));
    t->addColumnNoAddRef(c);
  }
  return t;
}

// Integer parameters, and one text parameter when `textName` is given.
Handle params(const std::vector<std::pair<std::string, int>>& ints, const char* textName = nullptr,
              const char* text = nullptr) {
  Handle t = table("PARAMS");
  ColumnBase* n = column("NAME", 83);
  ColumnBase* i = column("INTARGS", 73);
  ColumnBase* d = column("DOUBLEARGS", 100);
  ColumnBase* s = column("STRINGARGS", 83);
  for (std::size_t r = 0; r < ints.size(); ++r) {
    n->set(r, ints[r].first);
    i->set(r, static_cast<std::int32_t>(ints[r].second));
    d->setNull(r);
    s->setNull(r);
  }
  if (textName != nullptr) {
    const std::size_t r = ints.size();
    n->set(r, textName);
    i->setNull(r);
    d->setNull(r);
    s->set(r, text);
  }
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  return t;
}

Handle textTable(const char* name, const char* second) {
  Handle t = table(name);
  t->addColumnNoAddRef(column("ROW_INDEX", 73));
  t->addColumnNoAddRef(column(second, 83));
  return t;
}

bool sameTables(const InternalTable* a, const InternalTable* b) {
  if (a->size64() != b->size64() || a->getColumnCount() != b->getColumnCount()) return false;
  std::string x, y;
  for (std::size_t c = 0; c < a->getColumnCount(); ++c)
    for (std::uint64_t r = 0; r < a->size64(); ++r) {
      x.clear();
      y.clear();
      a->getColumn(c)->get(r, x);
      b->getColumn(c)->get(r, y);
      if (x != y) return false;
    }
  return true;
}

// Trains the scoring model on the first 10^5 rows and times PREDICTWITHDT over
// all rows, JSON and PMML, THREAD_NUMBER 1 and 8 (best of three each).
int scoringBench(const std::vector<double>& X, const std::vector<int>& y, std::size_t rows, int cols) {
  CKIB kib;
  const std::size_t trainRows = std::min<std::size_t>(rows, 100000);
  Handle train = scoringData(X, y, 0, trainRows, cols, true);
  Handle data = scoringData(X, y, 0, rows, cols, false);
  const unsigned hint = Execution::JobExecutor::getInstance().concurrencyHint(0);
  std::printf("scoring: %zu rows x %d columns, model trained on %zu rows, host pool hint %u\n", rows, cols, trainRows,
              hint);
  int rc = 0;
  for (int format : {1, 2}) {
    Handle model = textTable("MODEL", "MODEL_CONTENT");  // JSON, then PMML (PMML_EXPORT 1)
    Handle stats = table("CONFUSION");
    stats->addColumnNoAddRef(column("ACTUAL", 83));
    stats->addColumnNoAddRef(column("PREDICTED", 83));
    stats->addColumnNoAddRef(column("COUNT", 73));
    try {
      kib.CART(
          train,
          params({{"HAS_ID", 1}, {"MAX_DEPTH", 10}, {"PMML_EXPORT", format == 1 ? 0 : 1}}, "CATEGORICAL_VARIABLE", "Y"),
          model, stats);
    } catch (const ZFNKIBNonFatalException& e) {
      std::printf("training failed: %s\n", e.what());
      return 1;
    }
    Handle reference;
    for (int threads : {1, 8}) {
      double best = 1e300;
      Handle result;
      for (int rep = 0; rep < 3; ++rep) {
        result = table("RESULT");
        result->addColumnNoAddRef(column("ID", 73));
        result->addColumnNoAddRef(column("SCORE", 83));
        result->addColumnNoAddRef(column("CONFIDENCE", 100));
        Handle p = params({{"THREAD_NUMBER", threads}});
        const auto t0 = std::chrono::steady_clock::now();
        try {
          kib.PREDICTWITHDT(data, p, model, result);
        } catch (const ZFNKIBNonFatalException& e) {
          std::printf("scoring failed: %s\n", e.what());
          return 1;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
      const bool same = !reference || sameTables(reference.get(), result.get());
      if (!reference) reference = result;
      if (!same) rc = 1;
      std::printf("PREDICTWITHDT %s model, THREAD_NUMBER %d: %.3f s, %.0f rows/s%s\n", format == 1 ? "JSON" : "PMML",
                  threads, best, static_cast<double>(rows) / best, same ? "" : "  RESULT DIFFERS FROM 1 THREAD");
      std::fflush(stdout);
    }
    // The scorer alone (reading the rows and walking the tree, the part
    // that runs in the jobs), without the driver's result table.
    std::string text, piece;
    for (std::uint64_t r = 0; r < model->size64(); ++r)
      if (model->getColumn(1)->get(r, piece)) text += piece;
    DcScoringPairs first;
    for (int threads : {1, 8}) {
      double best = 1e300;
      DcScoringPairs pairs;
      for (int rep = 0; rep < 3; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
          if (format == 1) {
            DcScoringWtTreeModel scorer(threads, 0);
            scorer.deserialize(text);
            scorer.predict(data.get(), pairs);
          } else {
            DcScoringWtPMMLTreeModel scorer(threads, 0);
            scorer.deserialize(text);
            scorer.predict(data.get(), pairs);
          }
        } catch (const qtk::exception& e) {
          std::printf("scorer failed: %s\n", e.what());
          return 1;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
      const bool same = first.empty() || first == pairs;
      if (first.empty()) first = pairs;
      if (!same) rc = 1;
      std::printf("  scorer only (%s), %d threads: %.3f s, %.0f rows/s%s\n", format == 1 ? "JSON" : "PMML", threads,
                  best, static_cast<double>(rows) / best, same ? "" : "  PAIRS DIFFER FROM 1 THREAD");
      std::fflush(stdout);
    }
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = 1000000;
  const int cols = 20;
  bool compare = false;
  bool scoreOnly = false;
  bool fitOnly = false;
  int runs = 0;
  double minGain = 0.0;
  unsigned threads = Execution::JobExecutor::getInstance().concurrencyHint(0);
  std::string script;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rows") && i + 1 < argc) rows = std::strtoul(argv[++i], nullptr, 10);
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--min-gain") && i + 1 < argc) minGain = std::atof(argv[++i]);
    if (!std::strcmp(argv[i], "--score")) scoreOnly = true;
    if (!std::strcmp(argv[i], "--fit-only")) fitOnly = true;
    if (!std::strcmp(argv[i], "--compare") && i + 1 < argc) {
      compare = true;
      script = argv[++i];
    }
  }
  if (runs <= 0) runs = compare ? 5 : 1;
  // data: uniform columns, class from a few of them plus label noise
  qtk::rng_mt rng(7);
  auto u = [&] { return rng.uRand0() / 4294967296.0; };
  std::vector<double> X(rows * cols);
  std::vector<int> y(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    double* x = &X[r * cols];
    for (int j = 0; j < cols; ++j) x[j] = std::floor(u() * 100000.0) / 1000.0;
    const double s = x[0] - 50 + 0.5 * (x[1] - 50) - 0.8 * (x[2] - 50) * (x[3] > 50 ? 1 : -1) + 20 * (u() - 0.5);
    y[r] = s > 0 ? 1 : 0;
  }
  if (scoreOnly) return scoringBench(X, y, rows, cols);
  qtk::allocator& a = getGlobalKIBAllocator();
  // One fit from the row-major doubles: the columns are copied into the
  // training container inside the timing (scikit-learn's fit converts its
  // input too).
  auto fit = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    auto c = std::make_unique<KIBDataContainer>("TrainingData", a);
    for (int j = 0; j < cols; ++j) {
      FieldDefinition d;
      d.id = static_cast<std::uint32_t>(j);
      d.name = "X" + std::to_string(j);
      d.opType = FieldTypes::CONTINUOUS;
      d.dataType = FieldTypes::DOUBLE;
      auto* f = static_cast<ContinuousField<double>*>(c->createAppend(d));
      f->values().resize(rows);
      for (std::size_t r = 0; r < rows; ++r) f->values()[r] = X[r * cols + j];
    }
    FieldDefinition d;
    d.id = cols;
    d.name = "Y";
    d.opType = FieldTypes::CATEGORICAL;
    d.dataType = FieldTypes::INTEGER;
    d.target = 1;
    auto* t = static_cast<CategoricalField<int>*>(c->createAppend(d));
    t->values().assign(y.begin(), y.end());
    c->mapCategorical2Integer(static_cast<int>(threads));
    DcFieldsInformation info;
    info.create(*c);
    DT::DC_CR_TREE_ARGS args;
    args.isRegression = false;
    args.algorithm = DT::DcTreeAlgorithm::CART;
    args.splitCriterion = 103;
    args.maxDepth = 10;
    args.minRecordsOfLeaf = 1;
    args.minRecordsOfParent = 2;
    args.splitThreshold = minGain;  // 0: split on any gain, as scikit-learn's min_impurity_decrease 0
    args.numClasses = 2;
    args.numRecords = static_cast<std::int32_t>(rows);
    args.threads = static_cast<std::int32_t>(threads);
    std::unique_ptr<DecisionTreeCreateTreeModel> tree(DT::Learner::training(*c, nullptr, args, info));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("CART fit (zfnkib): %zu rows x %d columns, depth 10, %u threads: %.3f s, %d nodes, depth %d\n", rows,
                cols, threads, secs, tree->nodeCount, tree->deepestDepth);
    std::fflush(stdout);
    return secs;
  };
  std::string file;
  if (compare) {
    file = "/tmp/zfn_dt_bench_" + std::to_string(::getpid()) + ".bin";
    FILE* fp = std::fopen(file.c_str(), "wb");
    if (fp == nullptr) return 1;
    std::fwrite(X.data(), sizeof(double), X.size(), fp);
    std::vector<double> yd(y.begin(), y.end());
    std::fwrite(yd.data(), sizeof(double), yd.size(), fp);
    std::fclose(fp);
  }
  for (int run = 0; run < runs; ++run) {
    std::printf("TIME\tours\t%.3f\n", 1e3 * fit());
    if (!compare) continue;
    const std::string cmd =
        "/usr/bin/python3 " + script + " " + file + " " + std::to_string(rows) + " " + std::to_string(cols);
    FILE* pipe = popen(cmd.c_str(), "r");
    double secs = -1;
    char line[512];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
      std::fputs(line, stdout);
      std::sscanf(line, "fit seconds %lf", &secs);
    }
    if (pipe == nullptr || pclose(pipe) != 0 || secs < 0) {
      std::remove(file.c_str());
      return 1;
    }
    std::printf("TIME\tpeer\t%.3f\n", 1e3 * secs);
    std::fflush(stdout);
    zfnbench::passTurn();
  }
  if (compare) std::remove(file.c_str());
  if (fitOnly) return 0;
  return scoringBench(X, y, rows, cols);
}
