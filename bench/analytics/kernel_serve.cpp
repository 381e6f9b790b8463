// The library side of the `.compare` scripts of SCALINGRANGE (z-score), FFT,
// PREDICTWITHDT and LRMCTR / LRMCTE: sets up one case, prints "ready", then times one call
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

// One parameter table of integer and double parameters.
Handle params(const std::vector<std::pair<std::string, int>>& ints,
              const std::vector<std::pair<std::string, double>>& doubles = {}) {
  Handle t = table("PARAMS");
  ColumnBase* n = column("NAME", KoltTypes::TYPE_STRING);
  ColumnBase* i = column("INTARGS", KoltTypes::TYPE_INT);
  ColumnBase* d = column("DOUBLEARGS", KoltTypes::TYPE_DOUBLE);
  ColumnBase* s = column("STRINGARGS", KoltTypes::TYPE_STRING);
  std::size_t r = 0;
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
  Handle p = params({{"SCALING_METHOD", 1}, {"Z-SCORE_METHOD", 0}, {"THREAD_NUMBER", threads}});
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
  Handle p = params({{"THREAD_NUMBER", threads}});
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
  Handle p = params({{"METHOD", 0}, {"STANDARDIZE", 0}, {"MAX_ITERATION", 100000}, {"THREAD_NUMBER", threads}},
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
  Handle p = params({{"THREAD_NUMBER", threads}});
  CKIB kib;
  const auto result = [] {
    return table(
        "RESULT",
        {{"ID", KoltTypes::TYPE_INT}, {"CLASS", KoltTypes::TYPE_INT}, {"PROBABILITY", KoltTypes::TYPE_DOUBLE}});
  };
  return serveScoring<std::int32_t>(result, [&](Handle& r) { kib.LRMCTE(d, p, m, r); });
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
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    std::cerr << "failed: " << e.what() << "\n";
    return 1;
  }
  std::cerr
      << "usage: analytics_kernel_serve zscore ROWS COLS THREADS | fft N complex|real reused|fresh |\n"
         "       dtpredict DATA_FILE MODEL_FILE ROWS COLS THREADS |\n"
         "       lrmctr DATA_FILE ROWS COLS THREADS EXIT_THRESHOLD | lrmcte DATA_FILE ROWS COLS THREADS MODEL_FILE\n";
  return 2;
}
