// Random-forest and boosted-tree entries on one data file, timed in process.
//
//   analytics_forest_bench MODE FILE ROWS COLS THREADS [TREES DEPTH]
//
// FILE holds ROWS x COLS doubles row-major, then ROWS labels (0 or 1) as
// doubles: what forest_peer.py and forest_ranger.R read too. MODE:
//   rf-train      RANDOMFORESTTRAIN, TREES trees, TRY_NUM 4, MAX_DEPTH DEPTH,
//                 SPLIT_THRESHOLD 0 (environment RF_SPLIT_THRESHOLD: another)
//                 (model table with its PMML trees included in the time)
//   rf-score      RANDOMFORESTSCORING of the rows by a forest trained first
//                 (untimed, SPLIT_THRESHOLD 0: trees as deep as the peer's),
//                 block mode; the model table is kept in
//                 FILE.rf-TREES-DEPTH.model and read back by later runs, so
//                 alternating runs do not train the forest again
//   gbdt-train    GBDTTRAIN, TREES iterations, MAX_TREE_DEPTH DEPTH, logistic
//   gbdt-predict  GBDTPREDICT of the rows by a model trained first (untimed)
//   gbdt-fit      GBDTTRAIN as gbdt-train, then writes the model table to
//                 MODEL (one row a line: index, key, value, tab-separated,
//                 \N for NULL)
//   gbdt-predict-saved  GBDTPREDICT of the rows by the model table in MODEL
//                 (read before the clock starts)
//   hgbt-train    HGBT_ANY, TREES iterations, MAX_DEPTH DEPTH, SPLIT_METHOD
//                 "exact" (environment HGBT_SPLIT_METHOD: another), the label
//                 listed as categorical (binary:logistic), no importance
// (gbdt-fit and gbdt-predict-saved take MODEL as an eighth argument.)
// The data tables are built before the clock starts; each timed call gets
// fresh output tables, as a real call does. Prints "MODE: <ms> ms".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "frame/KIBObj.h"
#include "services/kibDefines.h"

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

constexpr int kInteger = 73;
constexpr int kDouble = 100;
constexpr int kVarchar = 83;

ColumnBase* column(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

Handle table(const char* name, const std::vector<std::pair<const char*, int>>& cols = {}) {
  Handle t;
  t.adopt(InternalTable::create(name));
  for (const auto& [n, code] : cols) t->addColumnNoAddRef(column(n, code));
  return t;
}

struct Param {
  const char* name;
  int i;
  double d;
  const char* s;
};
constexpr int kNoInt = -1;

Handle params(const std::vector<Param>& rows) {
  Handle t = table("PARAMS");
  ColumnBase* n = column("NAME", kVarchar);
  ColumnBase* i = column("INTARGS", kInteger);
  ColumnBase* d = column("DOUBLEARGS", kDouble);
  ColumnBase* s = column("STRINGARGS", kVarchar);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    n->set(r, rows[r].name);
    if (rows[r].i == kNoInt)
      i->setNull(r);
    else
      i->set(r, static_cast<std::int32_t>(rows[r].i));
    if (rows[r].d != rows[r].d)
      d->setNull(r);
    else
      d->set(r, rows[r].d);
    s->set(r, rows[r].s);
  }
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  return t;
}

// ID, X0..X(p-1) (doubles) and, when asked, the integer label Y.
Handle dataTable(const std::vector<double>& raw, std::size_t n, int p, bool withLabel) {
  Handle t = table("DATA");
  std::vector<std::int32_t> ids(n);
  for (std::size_t r = 0; r < n; ++r) ids[r] = static_cast<std::int32_t>(r);
  ColumnBase* id = column("ID", kInteger);
  id->resize(n);
  id->setNative(0, n, ids.data(), sizeof(std::int32_t));
  t->addColumnNoAddRef(id);
  std::vector<double> buf(n);
  for (int j = 0; j < p; ++j) {
    for (std::size_t r = 0; r < n; ++r) buf[r] = raw[r * static_cast<std::size_t>(p) + static_cast<std::size_t>(j)];
    ColumnBase* c = column("X" + std::to_string(j), kDouble);
    c->resize(n);
    c->setNative(0, n, buf.data(), sizeof(double));
    t->addColumnNoAddRef(c);
  }
  if (withLabel) {
    std::vector<std::int32_t> y(n);
    for (std::size_t r = 0; r < n; ++r) y[r] = static_cast<std::int32_t>(raw[n * static_cast<std::size_t>(p) + r]);
    ColumnBase* c = column("Y", kInteger);
    c->resize(n);
    c->setNative(0, n, y.data(), sizeof(std::int32_t));
    t->addColumnNoAddRef(c);
  }
  return t;
}

struct Forest {
  Handle model = table("MODEL", {{"ROW_INDEX", kInteger}, {"TREE_INDEX", kInteger}, {"MODEL_CONTENT", kVarchar}});
  Handle importance = table("IMP", {{"VARIABLE_NAME", kVarchar}, {"IMPORTANCE", kDouble}});
  Handle oob = table("OOB", {{"TREE_INDEX", kInteger}, {"ERROR", kDouble}});
  Handle confusion =
      table("CONFUSION", {{"ACTUAL_CLASS", kVarchar}, {"PREDICTED_CLASS", kVarchar}, {"COUNT", kInteger}});
};

struct Boosted {
  Handle stats = table("CV_STATISTICS", {{"STAT_NAME", kVarchar}, {"STAT_VALUE", kVarchar}});
  Handle model = table("MODEL", {{"ROW_INDEX", kInteger}, {"KEY", kVarchar}, {"VALUE", kVarchar}});
};

constexpr char kModelMagic[8] = {'Z', 'F', 'N', 'M', 'O', 'D', 'L', '1'};

// A model table as binary records: a mark, the row count, then per row and column a
// null mark, the cell's text length and its text (integer cells as their
// text, set back through the column's own conversion).
void saveModel(const InternalTable& model, const std::string& path) {
  std::ofstream out(path + ".tmp", std::ios::binary);
  const std::uint64_t rows = model.size64();
  const std::size_t cols = model.getColumnCount();
  out.write(kModelMagic, sizeof kModelMagic);
  out.write(reinterpret_cast<const char*>(&rows), sizeof rows);
  std::string cell;
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      const ColumnBase* col = model.getColumn(c);
      const char isNull = col->isValid(r) && col->get(r, cell) ? 0 : 1;
      const std::uint64_t bytes = isNull ? 0 : cell.size();
      out.write(&isNull, 1);
      out.write(reinterpret_cast<const char*>(&bytes), sizeof bytes);
      out.write(cell.data(), static_cast<std::streamsize>(bytes));
    }
  out.close();
  if (!out || std::rename((path + ".tmp").c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

// False when there is no such file.
bool loadModel(InternalTable& model, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[sizeof kModelMagic] = {};
  std::uint64_t rows = 0;
  if (!in.read(magic, sizeof magic)) return false;
  if (std::memcmp(magic, kModelMagic, sizeof magic) != 0 || !in.read(reinterpret_cast<char*>(&rows), sizeof rows))
    throw std::runtime_error("not a saved model table: " + path);
  const std::size_t cols = model.getColumnCount();
  std::string cell;
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      char isNull = 0;
      std::uint64_t bytes = 0;
      in.read(&isNull, 1);
      in.read(reinterpret_cast<char*>(&bytes), sizeof bytes);
      cell.assign(bytes, '\0');
      if (!in.read(cell.data(), static_cast<std::streamsize>(bytes))) throw std::runtime_error("cannot read " + path);
      ColumnBase* col = model.getColumn(c);
      if (!(isNull ? col->setNull(r) : col->set(r, std::string_view(cell))))
        throw std::runtime_error("bad cell in " + path);
    }
  model.resize(rows);
  return true;
}

template <class F>
double timed(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s rf-train|rf-score|gbdt-train|gbdt-predict|gbdt-fit|gbdt-predict-saved FILE ROWS COLS "
                 "THREADS [TREES DEPTH [MODEL]]\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::size_t n = std::strtoull(argv[3], nullptr, 10);
  const int p = std::atoi(argv[4]);
  const int threads = std::atoi(argv[5]);
  const int trees = argc > 6 ? std::atoi(argv[6]) : 100;
  const int depth = argc > 7 ? std::atoi(argv[7]) : 12;
  const char* modelPath = argc > 8 ? argv[8] : nullptr;
  std::vector<double> raw(n * static_cast<std::size_t>(p + 1));
  std::ifstream in(argv[2], std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size() * sizeof(double)))) {
    std::fprintf(stderr, "cannot read %zu doubles from %s\n", raw.size(), argv[2]);
    return 2;
  }
  constexpr double kNone = __builtin_nan("");
  CKIB kib;
  try {
    Handle train = dataTable(raw, n, p, true);
    double ms = 0;
    if (mode == "rf-train" || mode == "rf-score") {
      std::vector<Param> trainParams = {{"HAS_ID", 1, kNone, nullptr},
                                        {"TREES_NUM", trees, kNone, nullptr},
                                        {"TRY_NUM", 4, kNone, nullptr},
                                        {"MAX_DEPTH", depth, kNone, nullptr},
                                        {"SEED", 1, kNone, nullptr},
                                        {"THREAD_NUMBER", threads, kNone, nullptr},
                                        {"CATEGORICAL_VARIABLE", kNoInt, kNone, "Y"}};
      // ranger splits every node whose best split lowers the impurity at all
      // (no gain threshold): the timed training grows trees by that rule too
      // (RF_SPLIT_THRESHOLD overrides it, e.g. 1e-5 for the default)
      if (mode == "rf-train") {
        const char* threshold = std::getenv("RF_SPLIT_THRESHOLD");
        trainParams.push_back({"SPLIT_THRESHOLD", kNoInt, threshold ? std::atof(threshold) : 0.0, nullptr});
      }
      Handle tp = params(trainParams);
      Forest f;
      const std::string cache =
          std::string(argv[2]) + ".rf-" + std::to_string(trees) + "-" + std::to_string(depth) + ".model";
      if (mode == "rf-train") {
        ms = timed([&] { kib.RANDOMFORESTTRAIN(train, tp, f.model, f.importance, f.oob, f.confusion); });
      } else {
        if (!loadModel(*f.model, cache)) {
          // trees as deep as scikit-learn's: every split with a gain is taken
          Handle full = params({{"HAS_ID", 1, kNone, nullptr},
                                {"TREES_NUM", trees, kNone, nullptr},
                                {"TRY_NUM", 4, kNone, nullptr},
                                {"MAX_DEPTH", depth, kNone, nullptr},
                                {"SEED", 1, kNone, nullptr},
                                {"THREAD_NUMBER", threads, kNone, nullptr},
                                {"SPLIT_THRESHOLD", kNoInt, 0.0, nullptr},
                                {"CATEGORICAL_VARIABLE", kNoInt, kNone, "Y"}});
          kib.RANDOMFORESTTRAIN(train, full, f.model, f.importance, f.oob, f.confusion);
          saveModel(*f.model, cache);
        }
        Handle rows = dataTable(raw, n, p, false);
        // block mode on all cores the call may use
        Handle sp = params({{"THREAD_RATIO", kNoInt, 1.0, nullptr}, {"BLOCK_SIZE", 100000, kNone, nullptr}});
        Handle result = table("RESULT", {{"ID", kInteger}, {"SCORE", kVarchar}, {"CONFIDENCE", kDouble}});
        ms = timed([&] { kib.RANDOMFORESTSCORING(rows, sp, f.model, result); });
        if (result->size64() != n) throw std::runtime_error("scoring wrote the wrong row count");
      }
    } else if (mode == "gbdt-train" || mode == "gbdt-predict" || mode == "gbdt-fit" || mode == "gbdt-predict-saved") {
      if ((mode == "gbdt-fit" || mode == "gbdt-predict-saved") && !modelPath) {
        std::fprintf(stderr, "%s needs MODEL\n", mode.c_str());
        return 2;
      }
      Boosted b;
      if (mode == "gbdt-predict-saved") {
        if (!loadModel(*b.model, modelPath)) throw std::runtime_error(std::string("cannot read ") + modelPath);
      } else {
        Handle tp = params({{"HAS_ID", 1, kNone, nullptr},
                            {"ITER_NUM", trees, kNone, nullptr},
                            {"MAX_TREE_DEPTH", depth, kNone, nullptr},
                            {"THREAD_NUM", threads, kNone, nullptr},
                            {"FOLD_NUM", 0, kNone, nullptr},
                            {"REGRESSION_TYPE", kNoInt, kNone, "LOGISTIC"}});
        ms = timed([&] { kib.GBDTTRAIN(train, tp, b.stats, b.model); });
        if (mode == "gbdt-fit") saveModel(*b.model, modelPath);
      }
      if (mode == "gbdt-predict" || mode == "gbdt-predict-saved") {
        Handle rows = dataTable(raw, n, p, false);
        Handle pp = params({{"VERBOSE", 0, kNone, nullptr}});
        Handle result = table("RESULT", {{"ID", kInteger}, {"SCORE", kVarchar}, {"CONFIDENCE", kDouble}});
        ms = timed([&] { kib.GBDTPREDICT(rows, pp, b.model, result); });
        if (result->size64() != n) throw std::runtime_error("prediction wrote the wrong row count");
      }
    } else if (mode == "hgbt-train") {
      const char* method = std::getenv("HGBT_SPLIT_METHOD");
      Handle tp = params({{"HAS_ID", 1, kNone, nullptr},
                          {"ITER_NUM", trees, kNone, nullptr},
                          {"MAX_DEPTH", depth, kNone, nullptr},
                          {"THREAD_NUMBER", threads, kNone, nullptr},
                          {"CALCULATE_IMPORTANCE", 0, kNone, nullptr},
                          {"CALCULATE_CONFUSION_MATRIX", 0, kNone, nullptr},
                          {"SPLIT_METHOD", kNoInt, kNone, method ? method : "exact"},
                          {"CATEGORICAL_VARIABLE", kNoInt, kNone, "Y"}});
      Handle model = table("MODEL", {{"ROW_INDEX", kInteger}, {"TREE_INDEX", kInteger}, {"MODEL_CONTENT", kVarchar}});
      Handle imp = table("IMP", {{"NAME", kVarchar}, {"IMPORTANCE", kDouble}});
      Handle conf = table("CONFUSION", {{"A", kVarchar}, {"P", kVarchar}, {"COUNT", kInteger}});
      Handle st = table("STATS", {{"NAME", kVarchar}, {"VALUE", kVarchar}});
      Handle cv = table("CV", {{"NAME", kVarchar}, {"I", kInteger}, {"D", kDouble}, {"S", kVarchar}});
      ms = timed([&] { kib.HGBT_ANY(train, tp, model, imp, conf, st, cv); });
      if (model->size64() != static_cast<std::uint64_t>(trees) + 1) throw std::runtime_error("wrong tree count");
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 2;
    }
    std::printf("%s: %.1f ms\n", mode.c_str(), ms);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
