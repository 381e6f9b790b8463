// The library side of the `.compare` scripts of SCALINGRANGE (z-score), FFT
// and PREDICTWITHDT: sets up one case, prints "ready", then times one call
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
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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

// One parameter table of integer parameters.
Handle intParams(const std::vector<std::pair<std::string, int>>& ints) {
  Handle t = table("PARAMS");
  ColumnBase* n = column("NAME", KoltTypes::TYPE_STRING);
  ColumnBase* i = column("INTARGS", KoltTypes::TYPE_INT);
  ColumnBase* d = column("DOUBLEARGS", KoltTypes::TYPE_DOUBLE);
  ColumnBase* s = column("STRINGARGS", KoltTypes::TYPE_STRING);
  for (std::size_t r = 0; r < ints.size(); ++r) {
    n->set(r, ints[r].first);
    i->set(r, static_cast<std::int32_t>(ints[r].second));
    d->setNull(r);
    s->setNull(r);
  }
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  return t;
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
    Handle r = table("RESULT");
    r->addColumnNoAddRef(column("ID", KoltTypes::TYPE_INT));
    r->addColumnNoAddRef(column("SCORE", KoltTypes::TYPE_STRING));
    r->addColumnNoAddRef(column("CONFIDENCE", KoltTypes::TYPE_DOUBLE));
    return r;
  };
  return serve(
      [&] {
        Handle r = result();
        const auto t0 = std::chrono::steady_clock::now();
        kib.PREDICTWITHDT(d, p, m, r);
        const double ms = millis(t0);
        return ms;
      },
      [&] {
        Handle r = result();
        kib.PREDICTWITHDT(d, p, m, r);
        std::string s;
        double c = 0;
        for (std::uint64_t i = 0; i < 10 && i < r->size64(); ++i) {
          r->getColumn(1)->get(i, s);
          r->getColumn(2)->get(i, c);
          std::cout << s << ":" << c << " ";
        }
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
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    std::cerr << "failed: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: analytics_kernel_serve zscore ROWS COLS THREADS | fft N complex|real reused|fresh |\n"
               "       dtpredict DATA_FILE MODEL_FILE ROWS COLS THREADS\n";
  return 2;
}
