// The library side of the `.compare` scripts of SCALINGRANGE (z-score), FFT,
// PREDICTWITHDT, LRMCTR / LRMCTE and the recommenders (ALS_ANY, FFMPREDICT_ANY, FRMPREDICT): sets up one
// case, prints "ready", then times one call
// per input line "run" and prints its milliseconds (one line each) until
// "quit" or the end of input. The script alternates these runs with its
// peer's, so both sides see the same machine state.
//
//   analytics_kernel_serve zscore ROWS COLS THREADS
//       SCALINGRANGE mean/SD over ID + COLS double columns with values
//       sin(0.37 i + j) (j + 1) + 0.001 (i mod 1000); a fresh result table
//       per call (freed outside the timing).
//   analytics_kernel_serve fft N complex|real reused|fresh
//       FFT<double> forward of re_j = sin(0.001 j) + 0.25 cos(0.37 j),
//       im_j = cos(0.002 j); reused: one object solved again per call;
//       fresh: the object (its work arrays) made in the call.
//   analytics_kernel_serve dtpredict DATA_FILE MODEL_FILE ROWS COLS THREADS
//       PREDICTWITHDT of ROWS x COLS doubles (row-major in DATA_FILE) with
//       the JSON tree in MODEL_FILE, result ID, SCORE (text), CONFIDENCE;
//       a fresh result table per call. "check" prints the first ten
//       scores instead of a time.
//   analytics_kernel_serve lrmctr DATA_FILE ROWS COLS THREADS EXIT_THRESHOLD
//       LRMCTR METHOD 0 (quasi-Newton), ENET_LAMBDA 0, STANDARDIZE 0,
//       MAX_ITERATION 100000 on COLS double columns X0.. and an integer CLASS
//       column (DATA_FILE: the COLS columns one after the other, then the
//       classes as doubles); a fresh 3-column model table per call. "check"
//       fits once more with LRMCTR_ANY and prints its statistics, a tab and
//       every coefficient (name|class|value) on one line.
//   analytics_kernel_serve lrmcte DATA_FILE ROWS COLS THREADS MODEL_FILE
//       LRMCTE of ID + COLS double columns (DATA_FILE: the columns one after
//       the other) with the coefficient table of MODEL_FILE (lines
//       NAME<TAB>CLASS<TAB>COEFFICIENT), result ID, CLASS (integer),
//       PROBABILITY; a fresh result table per call. "check" prints the first
//       ten results.
//   analytics_kernel_serve als FILE N THREADS K ITERATIONS REGULARIZATION
//       ALS_ANY, explicit, on the N (USER, ITEM, RATING) rows of FILE (int32
//       users, int32 items, double ratings, each N long), FACTOR_NUMBER K,
//       MAX_ITERATION ITERATIONS, SEED 1, on THREADS threads; fresh output
//       tables per call. "check" prints the iteration count, cost and RMSE.
//   analytics_kernel_serve ffmpredict FILE N TRAIN_ROWS K DIR THREADS
//       FFMPREDICT_ANY of the N rows of FILE (int32 U, I, C, double X and
//       the response Y, each N long): a regression FFM over the categorical
//       fields U, I, C and the number X (K_NUM K, 5 epochs) is trained on the
//       first TRAIN_ROWS rows when the program starts and written to
//       DIR/ffm_meta.txt (the META text) and DIR/ffm_coeff.bin (COEFFICIENT
//       in COEFF_INDEX order, doubles) for the peer; the data rows are ID, U,
//       I, C, X; a fresh result table per call.
//   analytics_kernel_serve frmpredict FILE N TRAIN_ROWS USERS ITEMS K DIR THREADS
//       FRMPREDICT of the N rows of FILE (int32 USER, ITEM, double X, rating
//       Y, each N long, then AGE of users 0 .. USERS-1 and PRICE of items
//       0 .. ITEMS-1) with the side tables USER_INFO (USER, AGE) and
//       ITEM_INFO (ITEM, PRICE): the model (FACTOR_NUMBER K, 5 epochs) is
//       trained on the first TRAIN_ROWS rows when the program starts and
//       written to DIR/frm_meta.txt, DIR/frm_map.txt (MAP, one per line),
//       DIR/frm_weights.bin and DIR/frm_factors.bin for the peer.
//   ffmpredict and frmpredict: "check" prints every (N / 1000)-th score.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "ServeLoop.h"
#include "Utilities/FFT/FFT.h"
#include "frame/KIBObj.h"
#include "frame/ZFNKIBException.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

namespace {

using bench::millis;
using bench::serve;

ColumnBase* column(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

Handle table(const char* name) {
  Handle t;
  t.adopt(InternalTable::create(name));
  return t;
}

// An empty table of the named columns of the given type codes.
Handle table(const char* name, std::initializer_list<std::pair<const char*, int>> columns) {
  Handle t = table(name);
  for (const auto& [c, code] : columns) t->addColumnNoAddRef(column(c, code));
  return t;
}

ColumnBase* idColumn(std::uint64_t rows) {
  ColumnBase* id = column("ID", KoltTypes::TYPE_INT);
  std::vector<std::int32_t> ids(rows);
  for (std::uint64_t i = 0; i < rows; ++i) ids[i] = static_cast<std::int32_t>(i);
  id->resize(rows);
  id->setNative(0, rows, ids.data(), sizeof(std::int32_t));
  return id;
}

ColumnBase* doubleColumn(const std::string& name, const std::vector<double>& v) {
  ColumnBase* c = column(name, KoltTypes::TYPE_DOUBLE);
  c->resize(v.size());
  c->setNative(0, v.size(), v.data(), sizeof(double));
  return c;
}

ColumnBase* intColumn(const std::string& name, const std::int32_t* v, std::uint64_t rows) {
  ColumnBase* c = column(name, KoltTypes::TYPE_INT);
  c->resize(rows);
  c->setNative(0, rows, v, sizeof(std::int32_t));
  return c;
}

// One parameter table: integer, then double, then text parameters.
Handle intParams(const std::vector<std::pair<std::string, int>>& ints,
                 const std::vector<std::pair<std::string, double>>& doubles = {},
                 const std::vector<std::pair<std::string, std::string>>& texts = {}) {
  Handle t = table("PARAMS");
  ColumnBase* n = column("NAME", KoltTypes::TYPE_STRING);
  ColumnBase* i = column("INTARGS", KoltTypes::TYPE_INT);
  ColumnBase* d = column("DOUBLEARGS", KoltTypes::TYPE_DOUBLE);
  ColumnBase* s = column("STRINGARGS", KoltTypes::TYPE_STRING);
  std::uint64_t r = 0;
  for (const auto& [name, v] : ints) {
    n->set(r, name);
    i->set(r, static_cast<std::int32_t>(v));
    d->setNull(r);
    s->setNull(r++);
  }
  for (const auto& [name, v] : doubles) {
    n->set(r, name);
    i->setNull(r);
    d->set(r, v);
    s->setNull(r++);
  }
  for (const auto& [name, v] : texts) {
    n->set(r, name);
    i->setNull(r);
    d->setNull(r);
    s->set(r++, v);
  }
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  return t;
}

// COLS double columns X0.. read one after the other from a raw file (false
// when the file is short).
bool readColumns(const char* file, std::uint64_t rows, int cols, Handle& into, const char* last = nullptr) {
  FILE* fp = std::fopen(file, "rb");
  if (fp == nullptr) return false;
  std::vector<double> buf(rows);
  bool ok = true;
  for (int j = 0; j < cols + (last != nullptr ? 1 : 0) && ok; ++j) {
    ok = std::fread(buf.data(), sizeof(double), rows, fp) == rows;
    if (!ok) break;
    if (j < cols) {
      into->addColumnNoAddRef(doubleColumn("X" + std::to_string(j), buf));
      continue;
    }
    ColumnBase* c = column(last, KoltTypes::TYPE_INT);
    std::vector<std::int32_t> v(rows);
    for (std::uint64_t i = 0; i < rows; ++i) v[i] = static_cast<std::int32_t>(buf[i]);
    c->resize(rows);
    c->setNative(0, rows, v.data(), sizeof(std::int32_t));
    into->addColumnNoAddRef(c);
  }
  std::fclose(fp);
  return ok;
}

// The raw file of a case: `bytes` bytes, or empty when it cannot be read whole.
std::vector<char> readFile(const char* path, std::size_t bytes) {
  std::vector<char> raw(bytes);
  std::ifstream in(path, std::ios::binary);
  if (!in.read(raw.data(), static_cast<std::streamsize>(bytes))) raw.clear();
  return raw;
}

// The texts of a model table's second column in the order of its first (the
// writers give ROW_INDEX / ID 0, 1, ... in row order) joined, or one per line.
std::string columnText(const Handle& t, std::size_t col, const char* separator) {
  std::string out, piece;
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    t->getColumn(col)->get(r, piece);
    out += piece;
    out += separator;
  }
  return out;
}

bool writeFile(const std::string& path, const void* data, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  return static_cast<bool>(out);
}

std::vector<double> doubles(const Handle& t, std::size_t col) {
  std::vector<double> v(t->size64());
  for (std::uint64_t r = 0; r < v.size(); ++r) t->getColumn(col)->get(r, v[r]);
  return v;
}

// Every (rows / 1000)-th value of a result column, as "check" prints it.
void printSampled(const Handle& r, std::size_t col) {
  const std::uint64_t n = r->size64(), step = std::max<std::uint64_t>(1, n / 1000);
  double v = 0;
  for (std::uint64_t i = 0; i < n; i += step) {
    r->getColumn(col)->get(i, v);
    std::printf("%.17g ", v);
  }
  std::fflush(stdout);
}

// Serves a scoring call into a fresh result table (made by `result`, outside
// the timing); "check" prints the first ten rows' label and value columns
// (1 and 2) as LABEL:VALUE.
template <class Label, class MakeResult, class Call>
int serveScoring(const MakeResult& result, const Call& call) {
  return serve(
      [&] {
        Handle r = result();
        const auto t0 = std::chrono::steady_clock::now();
        call(r);
        return millis(t0);
      },
      [&] {
        Handle r = result();
        call(r);
        Label label{};
        double value = 0;
        for (std::uint64_t i = 0; i < 10 && i < r->size64(); ++i) {
          r->getColumn(1)->get(i, label);
          r->getColumn(2)->get(i, value);
          std::cout << label << ":" << value << " ";
        }
      });
}

int zscore(std::uint64_t rows, int cols, int threads) {
  Handle d = table("DATA");
  d->addColumnNoAddRef(idColumn(rows));
  std::vector<double> buf(rows);
  for (int j = 0; j < cols; ++j) {
    for (std::uint64_t i = 0; i < rows; ++i)
      buf[i] = std::sin(0.37 * static_cast<double>(i) + j) * (j + 1) + 0.001 * static_cast<double>(i % 1000);
    d->addColumnNoAddRef(doubleColumn("X" + std::to_string(j), buf));
  }
  Handle p = intParams({{"SCALING_METHOD", 1}, {"Z-SCORE_METHOD", 0}, {"THREAD_NUMBER", threads}});
  CKIB kib;
  return serve([&] {
    Handle r = table("RESULT");
    r->addColumnNoAddRef(column("ID", KoltTypes::TYPE_INT));
    for (int j = 0; j < cols; ++j) r->addColumnNoAddRef(column("R" + std::to_string(j), KoltTypes::TYPE_DOUBLE));
    const auto t0 = std::chrono::steady_clock::now();
    kib.SCALINGRANGE(d, p, r);
    return millis(t0);
  });
}

int fft(std::uint64_t n, bool complex, bool reused) {
  std::vector<double> re(n), im(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    re[j] = std::sin(0.001 * static_cast<double>(j)) + 0.25 * std::cos(0.37 * static_cast<double>(j));
    im[j] = std::cos(0.002 * static_cast<double>(j));
  }
  const double* imIn = complex ? im.data() : nullptr;
  std::unique_ptr<ZFN_KIB::FFT<double>> kept;
  if (reused) {
    kept = std::make_unique<ZFN_KIB::FFT<double>>(re.data(), imIn, n);
    kept->solve(1);  // the work arrays touched once, as numpy's reused output is
  }
  volatile double sink = 0;
  return serve([&] {
    const auto t0 = std::chrono::steady_clock::now();
    if (reused) {
      kept->solve(1);
      sink = kept->resultReal()[1];
      return millis(t0);
    }
    ZFN_KIB::FFT<double> f(re.data(), imIn, n);
    f.solve(1);
    sink = f.resultReal()[1];
    return millis(t0);
  });
}

int dtpredict(const char* dataFile, const char* modelFile, std::uint64_t rows, int cols, int threads) {
  std::vector<double> X(rows * static_cast<std::uint64_t>(cols));
  if (FILE* fp = std::fopen(dataFile, "rb")) {
    const std::size_t got = std::fread(X.data(), sizeof(double), X.size(), fp);
    std::fclose(fp);
    if (got != X.size()) return 2;
  } else {
    return 2;
  }
  std::ifstream in(modelFile);
  std::stringstream text;
  text << in.rdbuf();
  Handle d = table("DATA");
  d->addColumnNoAddRef(idColumn(rows));
  std::vector<double> buf(rows);
  for (int j = 0; j < cols; ++j) {
    for (std::uint64_t i = 0; i < rows; ++i) buf[i] = X[i * cols + j];
    d->addColumnNoAddRef(doubleColumn("X" + std::to_string(j), buf));
  }
  X = {};
  Handle m = table("MODEL");
  ColumnBase* idx = column("ROW_INDEX", KoltTypes::TYPE_INT);
  ColumnBase* content = column("MODEL_CONTENT", KoltTypes::TYPE_STRING);
  idx->set(0, 0);
  content->set(0, text.str());
  m->addColumnNoAddRef(idx);
  m->addColumnNoAddRef(content);
  Handle p = intParams({{"THREAD_NUMBER", threads}});
  CKIB kib;
  const auto result = [] {
    return table(
        "RESULT",
        {{"ID", KoltTypes::TYPE_INT}, {"SCORE", KoltTypes::TYPE_STRING}, {"CONFIDENCE", KoltTypes::TYPE_DOUBLE}});
  };
  return serveScoring<std::string>(result, [&](Handle& r) { kib.PREDICTWITHDT(d, p, m, r); });
}

Handle lrmcModel() {
  return table("MODEL", {{"VARIABLE_NAME", KoltTypes::TYPE_STRING},
                         {"CLASS", KoltTypes::TYPE_STRING},
                         {"COEFFICIENT", KoltTypes::TYPE_DOUBLE}});
}

int lrmctr(const char* dataFile, std::uint64_t rows, int cols, int threads, double tolerance) {
  Handle d = table("DATA");
  if (!readColumns(dataFile, rows, cols, d, "CLASS")) return 2;
  Handle p = intParams({{"METHOD", 0}, {"STANDARDIZE", 0}, {"MAX_ITERATION", 100000}, {"THREAD_NUMBER", threads}},
                       {{"EXIT_THRESHOLD", tolerance}, {"ENET_LAMBDA", 0.0}});
  const auto pmml = [] {
    return table("PMML", {{"ROW_INDEX", KoltTypes::TYPE_INT}, {"MODEL_CONTENT", KoltTypes::TYPE_STRING}});
  };
  CKIB kib;
  return serve(
      [&] {
        Handle m = lrmcModel(), x = pmml();
        const auto t0 = std::chrono::steady_clock::now();
        kib.LRMCTR(d, p, m, x);
        return millis(t0);
      },
      [&] {
        Handle m = lrmcModel(), x = pmml();
        Handle st = table("STAT", {{"STAT_NAME", KoltTypes::TYPE_STRING}, {"STAT_VALUE", KoltTypes::TYPE_STRING}});
        Handle cv = table("CV", {{"PARAM_NAME", KoltTypes::TYPE_STRING},
                                 {"INT_VALUE", KoltTypes::TYPE_INT},
                                 {"DOUBLE_VALUE", KoltTypes::TYPE_DOUBLE},
                                 {"STRING_VALUE", KoltTypes::TYPE_STRING}});
        kib.LRMCTR_ANY(d, p, m, x, st, cv);
        std::string name, value;
        for (std::uint64_t i = 0; i < st->size64(); ++i) {
          st->getColumn(0)->get(i, name);
          st->getColumn(1)->get(i, value);
          std::cout << name << "=" << value << ";";
        }
        std::cout << "\t";
        std::string cls;
        double w = 0;
        char text[64];
        for (std::uint64_t i = 0; i < m->size64(); ++i) {
          m->getColumn(0)->get(i, name);
          m->getColumn(1)->get(i, cls);
          m->getColumn(2)->get(i, w);
          std::snprintf(text, sizeof text, "%.17g", w);
          std::cout << name << "|" << cls << "|" << text << " ";
        }
      });
}

int lrmcte(const char* dataFile, std::uint64_t rows, int cols, int threads, const char* modelFile) {
  Handle d = table("DATA");
  d->addColumnNoAddRef(idColumn(rows));
  if (!readColumns(dataFile, rows, cols, d)) return 2;
  Handle m = lrmcModel();
  std::ifstream in(modelFile);
  std::string line;
  for (std::uint64_t r = 0; std::getline(in, line); ++r) {
    std::istringstream fields(line);
    std::string name, cls;
    double w = 0;
    if (!std::getline(fields, name, '\t') || !std::getline(fields, cls, '\t') || !(fields >> w)) return 2;
    m->getColumn(0)->set(r, name);
    m->getColumn(1)->set(r, cls);
    m->getColumn(2)->set(r, w);
  }
  Handle p = intParams({{"THREAD_NUMBER", threads}});
  CKIB kib;
  const auto result = [] {
    return table(
        "RESULT",
        {{"ID", KoltTypes::TYPE_INT}, {"CLASS", KoltTypes::TYPE_INT}, {"PROBABILITY", KoltTypes::TYPE_DOUBLE}});
  };
  return serveScoring<std::int32_t>(result, [&](Handle& r) { kib.LRMCTE(d, p, m, r); });
}

int als(const char* file, std::uint64_t n, int threads, int k, int iterations, double lambda) {
  const std::vector<char> raw = readFile(file, n * (4 + 4 + 8));
  if (raw.empty()) return 2;
  const auto* users = reinterpret_cast<const std::int32_t*>(raw.data());
  const auto* ratings = reinterpret_cast<const double*>(raw.data() + n * 8);
  Handle d = table("DATA");
  d->addColumnNoAddRef(intColumn("USER", users, n));
  d->addColumnNoAddRef(intColumn("ITEM", users + n, n));
  d->addColumnNoAddRef(doubleColumn("RATING", std::vector<double>(ratings, ratings + n)));
  // THREAD_RATIO 1: ZFN_CORES - 1 jobs (als.compare sets ZFN_CORES = THREADS + 1); 0: one thread.
  Handle p = intParams({{"FACTOR_NUMBER", k}, {"MAX_ITERATION", iterations}, {"SEED", 1}},
                       {{"REGULARIZATION", lambda}, {"THREAD_RATIO", threads > 1 ? 1.0 : 0.0}});
  CKIB kib;
  Handle iter;
  auto call = [&] {
    Handle meta = table("MODEL_METADATA", {{"ROW_INDEX", 73}, {"METADATA_CONTENT", 83}});
    Handle map = table("MODEL_MAP", {{"ID", 73}, {"MAP", 83}});
    Handle factors = table("MODEL_FACTORS", {{"FACTOR_ID", 73}, {"FACTOR", 100}});
    iter = table("ITER_INFO", {{"ITERATION", 83}, {"COST", 83}, {"RMSE", 83}});
    Handle stats = table("STATISTICS", {{"STAT_NAME", 83}, {"STAT_VALUE", 83}});
    Handle cv =
        table("CV_PARAMETERS", {{"PARAM_NAME", 83}, {"INT_VALUE", 73}, {"DOUBLE_VALUE", 100}, {"STRING_VALUE", 83}});
    const auto t0 = std::chrono::steady_clock::now();
    kib.ALS_ANY(d, p, meta, map, factors, iter, stats, cv);
    return millis(t0);
  };
  return serve(call, [&] {
    call();
    const std::uint64_t last = iter->size64() - 1;
    std::string iterationCount, cost, rmse;
    iter->getColumn(0)->get(last, iterationCount);
    iter->getColumn(1)->get(last, cost);
    iter->getColumn(2)->get(last, rmse);
    std::printf("%s %s %s", iterationCount.c_str(), cost.c_str(), rmse.c_str());
    std::fflush(stdout);
  });
}

int ffmpredict(const char* file, std::uint64_t n, std::uint64_t trainRows, int k, const std::string& dir, int threads) {
  const std::vector<char> raw = readFile(file, n * (3 * 4 + 2 * 8));
  if (raw.empty() || trainRows > n) return 2;
  const auto* ints = reinterpret_cast<const std::int32_t*>(raw.data());
  const auto* reals = reinterpret_cast<const double*>(raw.data() + n * 12);
  const char* names[] = {"U", "I", "C"};
  auto data = [&](std::uint64_t rows, bool response) {
    Handle t = table("DATA");
    t->addColumnNoAddRef(idColumn(rows));
    for (int c = 0; c < 3; ++c) t->addColumnNoAddRef(intColumn(names[c], ints + c * n, rows));
    t->addColumnNoAddRef(doubleColumn("X", std::vector<double>(reals, reals + rows)));
    if (response) t->addColumnNoAddRef(doubleColumn("Y", std::vector<double>(reals + n, reals + n + rows)));
    return t;
  };
  CKIB kib;
  Handle meta = table("META", {{"ROW_INDEX", 73}, {"META_VALUE", 83}});
  Handle coeff = table("COEFF", {{"COEFF_INDEX", 73}, {"FEATURE", 83}, {"FIELD", 83}, {"K", 73}, {"COEFFICIENT", 100}});
  {
    Handle train = data(trainRows, true);
    Handle p = intParams({{"HAS_ID", 1}, {"K_NUM", k}, {"MAX_ITERATION", 5}, {"SEED", 1}}, {},
                         {{"TASK", "regression"},
                          {"CATEGORICAL_VARIABLE", "U"},
                          {"CATEGORICAL_VARIABLE", "I"},
                          {"CATEGORICAL_VARIABLE", "C"}});
    Handle stats = table("STATS", {{"STAT_NAME", 83}, {"STAT_VALUE", 83}});
    Handle cv = table("CV", {{"PARAM_NAME", 83}, {"INT_VALUE", 73}, {"DOUBLE_VALUE", 100}, {"STRING_VALUE", 83}});
    kib.FFM_ANY(train, p, meta, coeff, stats, cv);
  }
  const std::string metaText = columnText(meta, 1, "");
  const std::vector<double> values = doubles(coeff, 4);
  if (!writeFile(dir + "/ffm_meta.txt", metaText.data(), metaText.size()) ||
      !writeFile(dir + "/ffm_coeff.bin", values.data(), values.size() * sizeof(double)))
    return 2;
  Handle d = data(n, false);
  // THREAD_RATIO 1: ZFN_CORES jobs (the compare sets ZFN_CORES = THREADS); 0: one job.
  Handle p = intParams({}, {{"THREAD_RATIO", threads > 1 ? 1.0 : 0.0}});
  Handle r;
  auto call = [&] {
    r = table("RESULT", {{"ID", 73}, {"SCORE", 83}, {"CONFIDENCE", 100}});
    const auto t0 = std::chrono::steady_clock::now();
    kib.FFMPREDICT_ANY(d, meta, coeff, p, r);
    return millis(t0);
  };
  return serve(call, [&] {
    call();
    const std::uint64_t rows = r->size64(), step = std::max<std::uint64_t>(1, rows / 1000);
    std::string text;
    for (std::uint64_t i = 0; i < rows; i += step) {
      r->getColumn(1)->get(i, text);
      std::printf("%s ", text.c_str());
    }
    std::fflush(stdout);
  });
}

int frmpredict(const char* file, std::uint64_t n, std::uint64_t trainRows, std::uint64_t users, std::uint64_t items,
               int k, const std::string& dir, int threads) {
  const std::vector<char> raw = readFile(file, n * (2 * 4 + 2 * 8) + (users + items) * 8);
  if (raw.empty() || trainRows > n) return 2;
  const auto* ints = reinterpret_cast<const std::int32_t*>(raw.data());
  const auto* reals = reinterpret_cast<const double*>(raw.data() + n * 8);
  auto data = [&](std::uint64_t rows, bool training) {
    Handle t = table("DATA");
    if (!training) t->addColumnNoAddRef(idColumn(rows));
    t->addColumnNoAddRef(intColumn("USER", ints, rows));
    t->addColumnNoAddRef(intColumn("ITEM", ints + n, rows));
    t->addColumnNoAddRef(doubleColumn("X", std::vector<double>(reals, reals + rows)));
    if (training) t->addColumnNoAddRef(doubleColumn("Y", std::vector<double>(reals + n, reals + n + rows)));
    return t;
  };
  auto side = [&](const char* name, const char* id, const char* value, const double* v, std::uint64_t rows) {
    std::vector<std::int32_t> ids(rows);
    for (std::uint64_t i = 0; i < rows; ++i) ids[i] = static_cast<std::int32_t>(i);
    Handle t = table(name);
    t->addColumnNoAddRef(intColumn(id, ids.data(), rows));
    t->addColumnNoAddRef(doubleColumn(value, std::vector<double>(v, v + rows)));
    return t;
  };
  Handle userInfo = side("USER_INFO", "USER", "AGE", reals + 2 * n, users);
  Handle itemInfo = side("ITEM_INFO", "ITEM", "PRICE", reals + 2 * n + users, items);
  CKIB kib;
  Handle meta = table("MODEL_METADATA", {{"ROW_INDEX", 73}, {"METADATA_CONTENT", 83}});
  Handle model = table("MODEL", {{"ID", 73}, {"MAP", 83}, {"WEIGHT", 100}});
  Handle factors = table("MODEL_FACTORS", {{"FACTOR_ID", 73}, {"FACTOR", 100}});
  {
    Handle train = data(trainRows, true);
    Handle p = intParams({{"FACTOR_NUMBER", k}, {"MAX_ITERATION", 5}, {"SEED", 1}}, {{"LEARNING_RATE", 0.01}});
    Handle iter = table("ITER_INFO", {{"ITERATION", 83}, {"COST", 83}, {"RMSE", 83}, {"STEP_SIZE", 83}});
    Handle stats = table("STATISTICS", {{"STAT_NAME", 83}, {"STAT_VALUE", 83}});
    Handle cv =
        table("CV_PARAMETERS", {{"PARAM_NAME", 83}, {"INT_VALUE", 73}, {"DOUBLE_VALUE", 100}, {"STRING_VALUE", 83}});
    kib.FRMTRAIN_ANY(train, userInfo, itemInfo, p, meta, model, factors, iter, stats, cv);
  }
  const std::string metaText = columnText(meta, 1, ""), mapText = columnText(model, 1, "\n");
  const std::vector<double> weights = doubles(model, 2), factorValues = doubles(factors, 1);
  if (!writeFile(dir + "/frm_meta.txt", metaText.data(), metaText.size()) ||
      !writeFile(dir + "/frm_map.txt", mapText.data(), mapText.size()) ||
      !writeFile(dir + "/frm_weights.bin", weights.data(), weights.size() * sizeof(double)) ||
      !writeFile(dir + "/frm_factors.bin", factorValues.data(), factorValues.size() * sizeof(double)))
    return 2;
  Handle d = data(n, false);
  Handle p = intParams({{"THREAD_NUMBER", threads}});
  Handle r;
  auto call = [&] {
    r = table("RESULT", {{"ID", 73}, {"USER", 73}, {"ITEM", 73}, {"PREDICTION", 100}});
    const auto t0 = std::chrono::steady_clock::now();
    kib.FRMPREDICT(d, userInfo, itemInfo, meta, model, factors, p, r);
    return millis(t0);
  };
  return serve(call, [&] {
    call();
    printSampled(r, 3);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  try {
    if (what == "zscore" && argc == 5)
      return zscore(std::strtoull(argv[2], nullptr, 10), std::atoi(argv[3]), std::atoi(argv[4]));
    if (what == "fft" && argc == 5)
      return fft(std::strtoull(argv[2], nullptr, 10), std::strcmp(argv[3], "complex") == 0,
                 std::strcmp(argv[4], "reused") == 0);
    if (what == "dtpredict" && argc == 7)
      return dtpredict(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), std::atoi(argv[5]), std::atoi(argv[6]));
    if (what == "lrmctr" && argc == 7)
      return lrmctr(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]), std::atoi(argv[5]),
                    std::strtod(argv[6], nullptr));
    if (what == "lrmcte" && argc == 7)
      return lrmcte(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
    if (what == "als" && argc == 8)
      return als(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]), std::atoi(argv[5]),
                 std::atoi(argv[6]), std::atof(argv[7]));
    if (what == "ffmpredict" && argc == 8)
      return ffmpredict(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10),
                        std::atoi(argv[5]), argv[6], std::atoi(argv[7]));
    if (what == "frmpredict" && argc == 10)
      return frmpredict(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10),
                        std::strtoull(argv[5], nullptr, 10), std::strtoull(argv[6], nullptr, 10), std::atoi(argv[7]),
                        argv[8], std::atoi(argv[9]));
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    std::cerr << "failed: " << e.what() << "\n";
    return 1;
  }
  std::cerr
      << "usage: analytics_kernel_serve zscore ROWS COLS THREADS | fft N complex|real reused|fresh |\n"
         "       dtpredict DATA_FILE MODEL_FILE ROWS COLS THREADS |\n"
         "       lrmctr DATA_FILE ROWS COLS THREADS EXIT_THRESHOLD | lrmcte DATA_FILE ROWS COLS THREADS MODEL_FILE |\n"
         "       als FILE N THREADS K ITERATIONS REGULARIZATION |\n"
         "       ffmpredict FILE N TRAIN_ROWS K DIR THREADS |\n"
         "       frmpredict FILE N TRAIN_ROWS USERS ITEMS K DIR THREADS\n";
  return 2;
}
