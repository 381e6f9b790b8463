// K-means benchmark: one timed KMEANS or ACCELERATEDKMEANS call through the
// k-means driver on a row-major float64 file (rows x cols, written by
// kmeans.compare), K clusters from the first K rows (INIT_TYPE 1), a fixed
// number of passes (EXIT_THRESHOLD 0), fresh result and centre tables.
// Prints the run's assignment passes, centre updates and objective (the sum
// of the squared distances of the rows to their centres) on one line
// ("PASSES p UPDATES u OBJECTIVE f"), then the driver's wall time in
// milliseconds.
//   analytics_kmeans_bench FILE ROWS COLS K ITERATIONS THREADS [MEMORY_MODE [METHOD [INIT_TYPE]]]
// MEMORY_MODE: absent or 0 = the plain engine; 1 (Elkan) or 2 (Hamerly) =
// the accelerated engine with that mode. METHOD: kmeans (default) or
// kmedians (the plain path with the median update). INIT_TYPE: the start
// (default 1, the first K rows; 4 the US start).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "ClusterAnalysis/Kmeans/KIBKmeansDriverPop.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using KmHandle = qtk::smartptr_handle<InternalTable>;

namespace {

ColumnBase* kmColumn(const std::string& name, int code) {
  return ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

KmHandle kmTable(const char* name) {
  KmHandle t;
  t.adopt(InternalTable::create(name));
  return t;
}

KmHandle kmParams(const std::vector<std::pair<std::string, int>>& ints, double exitThreshold) {
  KmHandle t = kmTable("PARAMETERS");
  ColumnBase* n = kmColumn("NAME", 83);
  ColumnBase* i = kmColumn("INTARGS", 73);
  ColumnBase* d = kmColumn("DOUBLEARGS", 100);
  ColumnBase* s = kmColumn("STRINGARGS", 83);
  std::size_t r = 0;
  for (; r < ints.size(); ++r) {
    n->set(r, ints[r].first);
    i->set(r, static_cast<std::int32_t>(ints[r].second));
    d->setNull(r);
    s->setNull(r);
  }
  n->set(r, std::string("EXIT_THRESHOLD"));
  i->setNull(r);
  d->set(r, exitThreshold);
  s->setNull(r);
  for (ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s FILE ROWS COLS K ITERATIONS THREADS [MEMORY_MODE [METHOD [INIT_TYPE]]]\n", argv[0]);
    return 2;
  }
  const std::size_t rows = std::strtoull(argv[2], nullptr, 10), cols = std::strtoull(argv[3], nullptr, 10);
  const int K = std::atoi(argv[4]), iterations = std::atoi(argv[5]), threads = std::atoi(argv[6]);
  const int memoryMode = argc > 7 ? std::atoi(argv[7]) : 0;
  const bool medians = argc > 8 && std::string(argv[8]) == "kmedians";
  const int initType = argc > 9 ? std::atoi(argv[9]) : 1;
  std::vector<double> X(rows * cols);
  std::ifstream in(argv[1], std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(X.data()), static_cast<std::streamsize>(X.size() * sizeof(double)))) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  KmHandle data = kmTable("DATA");
  ColumnBase* id = kmColumn("ID", 73);
  std::vector<std::int32_t> ids(rows);
  for (std::size_t r = 0; r < rows; ++r) ids[r] = static_cast<std::int32_t>(r);
  id->resize(rows);
  id->setNative(0, rows, ids.data(), sizeof(std::int32_t));
  data->addColumnNoAddRef(id);
  std::vector<double> column(rows);
  for (std::size_t c = 0; c < cols; ++c) {
    for (std::size_t r = 0; r < rows; ++r) column[r] = X[r * cols + c];
    ColumnBase* col = kmColumn("X" + std::to_string(c), 100);
    col->resize(rows);
    col->setNative(0, rows, column.data(), sizeof(double));
    data->addColumnNoAddRef(col);
  }
  std::vector<std::pair<std::string, int>> ints{
      {"GROUP_NUMBER", K}, {"INIT_TYPE", initType}, {"MAX_ITERATION", iterations}, {"THREAD_NUMBER", threads}};
  if (memoryMode > 0) ints.emplace_back("MEMORY_MODE", memoryMode);
  KmHandle params = kmParams(ints, 0.0);
  KmHandle result = kmTable("RESULT");
  result->addColumnNoAddRef(kmColumn("ID", 73));
  result->addColumnNoAddRef(kmColumn("CLUSTER_ID", 73));
  result->addColumnNoAddRef(kmColumn("DISTANCE", 100));
  KmHandle centres = kmTable("CENTERS");
  centres->addColumnNoAddRef(kmColumn("CLUSTER_ID", 73));
  for (std::size_t c = 0; c < cols; ++c) centres->addColumnNoAddRef(kmColumn("X" + std::to_string(c), 100));
  ZFN_KIB::KmeansDriverTables t;
  t.data = data.get();
  t.params = params.get();
  t.result = result.get();
  t.centres = centres.get();
  ZFN_KIB::KmeansDriverFlags f;
  f.accelerated = memoryMode > 0;
  if (medians) f.method = ZFN_KIB::ClusterMethod::KMEDIANS;
  const auto start = std::chrono::steady_clock::now();
  ZFN_KIB::KIBKmeansDriverPop driver(t, f);
  driver.execute();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double objective = 0.0;
  for (std::size_t r = 0; r < rows; ++r) {
    double v = 0.0;
    result->getColumn(2)->get(r, v);
    objective += v * v;
  }
  std::printf("PASSES %d UPDATES %d OBJECTIVE %.10g\n", driver.assignmentPasses(), driver.centreUpdates(), objective);
  std::printf("%.3f\n", ms);
  return 0;
}
