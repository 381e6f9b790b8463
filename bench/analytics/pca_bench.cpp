// PCA benchmark: one timed PCA_ANY call through the area object on a
// row-major float64 file (rows x cols, written by pca.compare): an integer ID
// and the columns as host double columns, THREAD_NUMBER threads, fresh output
// tables. Prints the call's wall time in milliseconds (loading the file and
// building the table are not timed).
//   analytics_pca_bench FILE ROWS COLS THREADS [SCORES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "frame/KIBObj.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using PcaHandle = qtk::smartptr_handle<InternalTable>;

namespace {

// Transposes a row-major matrix file into a column table and times a single PCA_ANY call on it.
// The COLS argument sizes the data, loadings and scores schemas together: each has a key column
// followed by COLS value columns. Every table goes through one builder, which gives the new table
// and its columns straight to their owners. Stdout gets the milliseconds alone and the first
// standard deviation goes to stderr, so a caller can parse stdout as one number.
PcaHandle pcaTable(const char* name, const std::vector<std::pair<std::string, int>>& columns) {
  PcaHandle t;
  t.adopt(InternalTable::create(name));
  for (const auto& [n, code] : columns) t->addColumnNoAddRef(ColumnBase::create(n, KoltTypes::TypeDefinition(code, 0)));
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FILE ROWS COLS THREADS [SCORES]\n", argv[0]);
    return 2;
  }
  const std::size_t rows = std::strtoull(argv[2], nullptr, 10), cols = std::strtoull(argv[3], nullptr, 10);
  const int threads = std::atoi(argv[4]);
  const int scores = argc > 5 ? std::atoi(argv[5]) : 0;
  std::vector<double> X(rows * cols);
  std::ifstream in(argv[1], std::ios::binary);
  // Needs rows * cols * 8 bytes, e.g. 80000 for 1000 x 10; a shorter file fails the read and exits
  // with 2, while extra bytes are ignored.
  if (!in.read(reinterpret_cast<char*>(X.data()), static_cast<std::streamsize>(X.size() * sizeof(double)))) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::pair<std::string, int>> dataColumns{{"ID", 73}}, loadingColumns{{"COMPONENT_ID", 83}},
      scoreColumns{{"ID", 73}};
  // With cols = 3 this adds X1..X3, L1..L3 and S1..S3, each behind its key column.
  for (std::size_t j = 0; j < cols; ++j) {
    dataColumns.push_back({"X" + std::to_string(j + 1), 100});
    loadingColumns.push_back({"L" + std::to_string(j + 1), 100});
    scoreColumns.push_back({"S" + std::to_string(j + 1), 100});
  }
  PcaHandle data = pcaTable("DATA", dataColumns);
  std::vector<std::int32_t> ids(rows);
  for (std::size_t r = 0; r < rows; ++r) ids[r] = static_cast<std::int32_t>(r);
  data->getColumn(0)->setNative(0, rows, ids.data(), sizeof(std::int32_t));
  std::vector<double> column(rows);
  for (std::size_t j = 0; j < cols; ++j) {
    // Gathers column j across the rows: with cols = 3, row 2 of column 1 is X[7]. It lands in
    // table column j + 1 because column 0 holds the IDs.
    for (std::size_t r = 0; r < rows; ++r) column[r] = X[r * cols + j];
    data->getColumn(j + 1)->setNative(0, rows, column.data(), sizeof(double));
  }
  X.clear();
  // clear() alone keeps the capacity; this asks for the matrix memory back before the measured
  // call.
  X.shrink_to_fit();
  PcaHandle params = pcaTable("PARAMETERS", {{"NAME", 83}, {"INTARGS", 73}, {"DOUBLEARGS", 100}, {"STRINGARGS", 83}});
  params->getColumn(0)->set(0, std::string("THREAD_NUMBER"));
  params->getColumn(1)->set(0, static_cast<std::int32_t>(threads));
  params->getColumn(0)->set(1, std::string("SCORES"));
  params->getColumn(1)->set(1, static_cast<std::int32_t>(scores));
  // Two parameter rows are written above; another one needs a larger count here.
  params->resize(2);
  PcaHandle loadings = pcaTable("LOADINGS", loadingColumns);
  PcaHandle info = pcaTable("LOADINGS_INFORMATION", {{"C", 83}, {"SD", 100}, {"P", 100}, {"CP", 100}});
  PcaHandle scoreTable = pcaTable("SCORES", scoreColumns);
  PcaHandle scaling = pcaTable("SCALING_INFORMATION", {{"V", 73}, {"M", 100}, {"S", 100}});
  CKIB kib;
  const auto start = std::chrono::steady_clock::now();
  kib.PCA_ANY(data, params, loadings, info, scoreTable, scaling);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double sd1 = 0;
  info->getColumn(1)->get(0, sd1);
  std::fprintf(stderr, "first component sd %.12g\n", sd1);
  std::printf("%.3f\n", ms);
  return 0;
}
