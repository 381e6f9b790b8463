// AUC_ANY and CONFUSIONMATRIX at 10^7 rows, in process: the tables are built
// once, then each call is timed alone (one thread). Prints one line per call:
// "auc SECONDS" or "cm SECONDS". model_evaluation.compare alternates it with
// scikit-learn's roc_auc_score and confusion_matrix (model_evaluation_sklearn.py)
// on the same data (the same generator, written by neither side).
//   analytics_model_evaluation_bench ROWS RUNS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <KoltCommonObjects/InternalTable.h>

#include "frame/KIBObj.h"

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using Handle = qtk::smartptr_handle<InternalTable>;

Handle table(const char* name, std::vector<ColumnBase*> columns) {
  Handle h;
  h.adopt(InternalTable::create(name));
  for (ColumnBase* c : columns) h->addColumnNoAddRef(c);
  return h;
}

ColumnBase* column(const char* name, int code) { return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0)); }

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  // Labels y_i = (i * 7919) % 3 == 0, scores a hash of i rounded to 1e-4
  // (ties); classes of the confusion matrix (i * 31) % 5 and (i * 17) % 5.
  std::vector<std::int32_t> ids(n), y(n), a(n), p(n);
  std::vector<double> s(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    ids[i] = static_cast<std::int32_t>(i);
    y[i] = (i * 7919) % 3 == 0 ? 1 : 0;
    s[i] = static_cast<double>((i * 2654435761u + 12345u * y[i]) % 10000) / 10000.0;
    a[i] = static_cast<std::int32_t>((i * 31) % 5);
    p[i] = static_cast<std::int32_t>((i * 17) % 5);
  }
  ColumnBase* idc = column("ID", 73);
  ColumnBase* yc = column("Y", 73);
  ColumnBase* sc = column("P", 100);
  idc->setNative(0, n, ids.data(), 4);
  yc->setNative(0, n, y.data(), 4);
  sc->setNative(0, n, s.data(), 8);
  Handle data = table("DATA", {idc, yc, sc});
  ColumnBase* id2 = column("ID", 73);
  ColumnBase* ac = column("A", 73);
  ColumnBase* pc = column("P", 73);
  id2->setNative(0, n, ids.data(), 4);
  ac->setNative(0, n, a.data(), 4);
  pc->setNative(0, n, p.data(), 4);
  Handle cmData = table("DATA", {id2, ac, pc});
  Handle params = table("PARAMETERS", {column("NAME", 83), column("I", 73), column("D", 100), column("S", 83)});
  CKIB kib;
  for (int r = 0; r < runs; ++r) {
    Handle auc = table("AUC", {column("STAT_NAME", 83), column("STAT_VALUE", 100)});
    Handle roc = table("ROC", {column("ID", 73), column("FPR", 100), column("TPR", 100)});
    auto t0 = std::chrono::steady_clock::now();
    kib.AUC_ANY(data, params, auc, roc);
    auto t1 = std::chrono::steady_clock::now();
    double v = 0;
    auc->getColumn(1)->get(0, v);
    std::printf("auc %.4f %.15f\n", std::chrono::duration<double>(t1 - t0).count(), v);
    Handle cm = table("CM", {column("A", 73), column("P", 73), column("COUNT", 73)});
    Handle rep = table(
        "REPORT", {column("CLASS", 83), column("R", 100), column("PR", 100), column("F", 100), column("SUPPORT", 73)});
    t0 = std::chrono::steady_clock::now();
    kib.CONFUSIONMATRIX(cmData, params, cm, rep);
    t1 = std::chrono::steady_clock::now();
    std::int32_t c00 = 0;
    cm->getColumn(2)->get(0, c00);
    std::printf("cm %.4f %d\n", std::chrono::duration<double>(t1 - t0).count(), c00);
    std::fflush(stdout);
  }
  return 0;
}
