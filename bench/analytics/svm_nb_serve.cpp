// The library side of svm.compare and naive_bayes.compare (the same protocol
// as analytics_kernel_serve): sets up one case, prints "ready", then times
// one call per input line "run" and prints its milliseconds, "check" prints
// the case's figures to compare with the peer, until "quit".
//
//   analytics_svm_nb_serve svm DATA_FILE ROWS COLS THREADS C GAMMA TOL
//       SVMTRAIN_ANY: TYPE 1 (classification), RBF kernel, SVM_C C,
//       RBF_GAMMA GAMMA, ERROR_TOL TOL, SHRINK 1, SCALE_INFO 0, no
//       probabilities, the default kernel cache (400 MB), THREAD_NUMBER
//       THREADS, on ID + COLS doubles + an integer label (DATA_FILE: the
//       row-major ROWS x COLS doubles, then ROWS labels as doubles); fresh
//       output tables per call. "check" prints the STATISTIC rows (each class
//       pair's dual objective and iterations).
//   analytics_svm_nb_serve nb DATA_FILE ROWS CATS CONTS THREADS
//       NBCTRAIN_ANY (LAPLACE 1, the CATS integer columns named in
//       CATEGORICAL_VARIABLE, the CONTS double columns Gaussian, integer
//       label) and NBCPREDICT_ANY of the same rows (ID, CLASS, SCORE: the
//       class and its log score) with the JSON model, both THREAD_NUMBER
//       THREADS; DATA_FILE holds the CATS, the CONTS and the label column
//       (ROWS doubles each, column after column). Fresh model and result
//       tables per call. "check" prints the first ten classes and scores.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "BenchTables.h"
#include "ServeLoop.h"
#include "frame/KIBObj.h"
#include "frame/ZFNKIBException.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

namespace {

using bench::benchColumn;
using bench::millis;
using bench::serve;

Handle table(const char* name, const std::vector<std::pair<std::string, int>>& cols = {}) {
  Handle t;
  t.adopt(bench::benchTable(name, cols));
  return t;
}

template <class T>
ColumnBase* filled(const std::string& name, int code, const std::vector<T>& v) {
  ColumnBase* c = benchColumn(name, code);
  c->resize(v.size());
  c->setNative(0, v.size(), v.data(), sizeof(T));
  return c;
}

Handle params(const std::vector<std::pair<std::string, double>>& ints,
              const std::vector<std::pair<std::string, double>>& doubles,
              const std::vector<std::pair<std::string, std::string>>& texts = {}) {
  Handle t;
  t.adopt(bench::benchParams(ints, doubles, texts));
  return t;
}

ColumnBase* idColumn(std::uint64_t rows) {
  std::vector<std::int32_t> ids(rows);
  for (std::uint64_t i = 0; i < rows; ++i) ids[i] = static_cast<std::int32_t>(i);
  return filled("ID", KoltTypes::TYPE_INT, ids);
}

bool readDoubles(const char* file, std::vector<double>& out) {
  FILE* fp = std::fopen(file, "rb");
  if (fp == nullptr) return false;
  const std::size_t got = std::fread(out.data(), sizeof(double), out.size(), fp);
  std::fclose(fp);
  return got == out.size();
}

int svm(const char* file, std::uint64_t rows, int cols, int threads, double C, double gamma, double tol) {
  const auto p = static_cast<std::uint64_t>(cols);
  std::vector<double> all(rows * p + rows);
  if (!readDoubles(file, all)) return 2;
  Handle d = table("DATA");
  d->addColumnNoAddRef(idColumn(rows));
  std::vector<double> buf(rows);
  for (std::uint64_t j = 0; j < p; ++j) {
    for (std::uint64_t i = 0; i < rows; ++i) buf[i] = all[i * p + j];
    d->addColumnNoAddRef(filled("X" + std::to_string(j), KoltTypes::TYPE_DOUBLE, buf));
  }
  std::vector<std::int32_t> y(rows);
  for (std::uint64_t i = 0; i < rows; ++i) y[i] = static_cast<std::int32_t>(all[rows * p + i]);
  d->addColumnNoAddRef(filled("Y", KoltTypes::TYPE_INT, y));
  all = {};
  Handle prm = params({{"HAS_ID", 1},
                       {"TYPE", 1},
                       {"KERNEL_TYPE", 2},
                       {"SHRINK", 1},
                       {"SCALE_INFO", 0},
                       {"PROBABILITY", 0},
                       {"THREAD_NUMBER", threads}},
                      {{"SVM_C", C}, {"RBF_GAMMA", gamma}, {"ERROR_TOL", tol}});
  CKIB kib;
  struct Out {
    Handle model = table("MODEL", {{"ROW_INDEX", KoltTypes::TYPE_INT}, {"MODEL_CONTENT", KoltTypes::TYPE_STRING}});
    Handle stat = table("STATISTIC", {{"STAT_NAME", KoltTypes::TYPE_STRING}, {"STAT_VALUE", KoltTypes::TYPE_STRING}});
    Handle chosen = table("PARAMETER", {{"PARAM_NAME", KoltTypes::TYPE_STRING},
                                        {"INT_VALUE", KoltTypes::TYPE_INT},
                                        {"DOUBLE_VALUE", KoltTypes::TYPE_DOUBLE},
                                        {"STRING_VALUE", KoltTypes::TYPE_STRING}});
  };
  return serve(
      [&] {
        Out o;
        const auto t0 = std::chrono::steady_clock::now();
        kib.SVMTRAIN_ANY(d, prm, o.model, o.stat, o.chosen);
        return millis(t0);
      },
      [&] {
        Out o;
        kib.SVMTRAIN_ANY(d, prm, o.model, o.stat, o.chosen);
        std::string name, value;
        for (std::uint64_t r = 0; r < o.stat->size64(); ++r) {
          o.stat->getColumn(0)->get(r, name);
          o.stat->getColumn(1)->get(r, value);
          std::cout << name << "=" << value << " ";
        }
      });
}

int nb(const char* file, std::uint64_t rows, int cats, int conts, int threads) {
  const std::size_t columns = static_cast<std::size_t>(cats + conts + 1);
  std::vector<double> all(rows * columns);
  if (!readDoubles(file, all)) return 2;
  // One set of columns, shared by the training table (with the label) and
  // the prediction table (without it).
  Handle train = table("DATA");
  Handle predict = table("PREDICT");
  ColumnBase* id = idColumn(rows);
  train->addColumnNoAddRef(id);
  predict->addColumn(id);
  std::vector<std::pair<std::string, std::string>> categorical;
  std::vector<std::int32_t> ints(rows);
  std::vector<double> reals(rows);
  for (std::size_t c = 0; c < columns; ++c) {
    const double* src = all.data() + c * rows;
    ColumnBase* col = nullptr;
    if (static_cast<int>(c) < cats || c + 1 == columns) {
      for (std::uint64_t i = 0; i < rows; ++i) ints[i] = static_cast<std::int32_t>(src[i]);
      const std::string name = c + 1 == columns ? std::string("CLASS") : "C" + std::to_string(c);
      col = filled(name, KoltTypes::TYPE_INT, ints);
      if (c + 1 != columns) categorical.emplace_back("CATEGORICAL_VARIABLE", name);
    } else {
      reals.assign(src, src + rows);
      col = filled("G" + std::to_string(c - static_cast<std::size_t>(cats)), KoltTypes::TYPE_DOUBLE, reals);
    }
    train->addColumnNoAddRef(col);
    if (c + 1 != columns) predict->addColumn(col);
  }
  all = {};
  train->resize(rows);
  predict->resize(rows);
  Handle trainParams =
      params({{"HAS_ID", 1}, {"MODEL_FORMAT", 0}, {"THREAD_NUMBER", threads}}, {{"LAPLACE", 1.0}}, categorical);
  Handle predictParams = params({{"THREAD_NUMBER", threads}}, {});
  CKIB kib;
  const auto once = [&](Handle& result) {
    Handle model = table("MODEL", {{"ROW_INDEX", KoltTypes::TYPE_INT}, {"MODEL_CONTENT", KoltTypes::TYPE_STRING}});
    Handle stat = table("STATISTIC", {{"STAT_NAME", KoltTypes::TYPE_STRING}, {"STAT_VALUE", KoltTypes::TYPE_STRING}});
    Handle sel = table("SELPARAMS", {{"PARAM_NAME", KoltTypes::TYPE_STRING},
                                     {"INT_VALUE", KoltTypes::TYPE_INT},
                                     {"DOUBLE_VALUE", KoltTypes::TYPE_DOUBLE},
                                     {"STRING_VALUE", KoltTypes::TYPE_STRING}});
    kib.NBCTRAIN_ANY(train, trainParams, model, stat, sel);
    kib.NBCPREDICT_ANY(predict, model, predictParams, result);
  };
  const auto resultTable = [] {
    return table("RESULT",
                 {{"ID", KoltTypes::TYPE_INT}, {"CLASS", KoltTypes::TYPE_STRING}, {"SCORE", KoltTypes::TYPE_DOUBLE}});
  };
  return serve(
      [&] {
        Handle result = resultTable();
        const auto t0 = std::chrono::steady_clock::now();
        once(result);
        return millis(t0);
      },
      [&] {
        Handle result = resultTable();
        once(result);
        std::string cls;
        double score = 0;
        for (std::uint64_t i = 0; i < 10 && i < result->size64(); ++i) {
          result->getColumn(1)->get(i, cls);
          result->getColumn(2)->get(i, score);
          char text[64];
          std::snprintf(text, sizeof text, "%.17g", score);
          std::cout << cls << ":" << text << " ";
        }
      });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  try {
    if (what == "svm" && argc == 9)
      return svm(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]), std::atoi(argv[5]),
                 std::atof(argv[6]), std::atof(argv[7]), std::atof(argv[8]));
    if (what == "nb" && argc == 7)
      return nb(argv[2], std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]), std::atoi(argv[5]),
                std::atoi(argv[6]));
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    std::cerr << "failed: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: analytics_svm_nb_serve svm DATA_FILE ROWS COLS THREADS C GAMMA TOL |\n"
               "       nb DATA_FILE ROWS CATS CONTS THREADS\n";
  return 2;
}
