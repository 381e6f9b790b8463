#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/MCLRDataLoader.h"

#include <map>
#include <string>

#include <Eigen/SparseCore>
#include <KoltTypes/KoltTypes.h>

#include "Classification/LogisticRegression/LogRData.h"
#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace mclr {

namespace {

// The class text of row r (the view's last column).
std::string classText(const Utility::DataTableViewBase* view, std::uint64_t r) {
  return LOGR::levelText(view, view->getNumColumns() - 1, r);
}

// Intercept, dense columns, one sparse column per level; returns the level
// lists and fills the dense-column names when wanted. `byRows` reads the
// dense columns cell by cell through the view's row mapping (a fold's rows);
// otherwise each column is read in one block from the table's first rows.
// The design is asked for before it is filled: the dense block and, per
// categorical column, a sparse entry for every row (its row and its value, 12
// bytes), beside one row level list (4 bytes a row).
void buildDesign(const Utility::DataTableViewBase* view, std::uint64_t features, const std::vector<bool>& marks,
                 dense_sparse_matrix::DSMatrix& X, std::uint32_t& Pd, std::vector<std::vector<std::string>>& levels,
                 std::vector<std::string>* denseNames, std::vector<std::string>* categoricalNames,
                 qtk::allocator& allocator, const char* what, bool byRows) {
  const std::uint64_t n = view->size();
  Pd = 1;
  for (std::uint64_t j = 0; j < features; ++j)
    if (!(j < marks.size() && marks[j])) ++Pd;
  const long double rows = static_cast<long double>(n);
  kibRequireMemory(allocator,
                   8.0L * rows * static_cast<long double>(Pd) +
                       12.0L * rows * static_cast<long double>(features + 1 - Pd) +
                       (features + 1 > Pd ? 4.0L * rows : 0.0L),
                   std::string("multi-class logistic regression ") + what + " data of " + std::to_string(n) + " rows");
  // the dense block in the call's allocator, as asked for
  X.denseInAllocator(static_cast<Eigen::Index>(n), Pd);
  auto dense = X.dense();
  if (n > 0) dense.col(0).setOnes();
  // the sparse columns compressed in the call's allocator, as asked for:
  // each level's rows in ascending order, one entry of 1.0 each
  const std::size_t entries = n * (features + 1 - Pd);
  qtk::vector<int> outer(1, 0, qtk::stl_allocator<int>(allocator));
  qtk::vector<int> inner{qtk::stl_allocator<int>(allocator)};
  inner.reserve(entries);
  qtk::vector<std::uint32_t> rowLevel{qtk::stl_allocator<std::uint32_t>(allocator)};
  Eigen::Index nextDense = 1;
  for (std::uint64_t j = 0; j < features; ++j) {
    const auto& columnName = view->getColumnName(j);
    const std::string name(columnName.data(), columnName.size());
    if (!(j < marks.size() && marks[j])) {
      LOGR::readDenseColumn(view, j, n, byRows, dense.col(nextDense++), &allocator);
      if (denseNames != nullptr) denseNames->push_back(name);
      continue;
    }
    // every row's level (numbered as first seen), then the levels in byte
    // order of their texts, each column's rows in ascending order
    std::map<std::string, std::uint32_t> seen;
    rowLevel.assign(n, 0);
    for (std::uint64_t r = 0; r < n; ++r)
      rowLevel[r] = seen.emplace(LOGR::levelText(view, j, r), static_cast<std::uint32_t>(seen.size())).first->second;
    std::vector<std::string> list;
    qtk::vector<std::uint32_t> rank(seen.size(), 0, qtk::stl_allocator<std::uint32_t>(allocator));
    qtk::vector<std::size_t> next(seen.size() + 1, 0, qtk::stl_allocator<std::size_t>(allocator));
    for (const auto& [text, first] : seen) {
      rank[first] = static_cast<std::uint32_t>(list.size());
      list.push_back(text);
    }
    for (std::uint64_t r = 0; r < n; ++r) ++next[rank[rowLevel[r]] + 1];
    const std::size_t base = inner.size();
    for (std::size_t c = 0; c < seen.size(); ++c) {
      next[c + 1] += next[c];
      outer.push_back(static_cast<int>(base + next[c + 1]));
    }
    inner.resize(base + n);
    for (std::uint64_t r = 0; r < n; ++r) inner[base + next[rank[rowLevel[r]]]++] = static_cast<int>(r);
    levels.push_back(std::move(list));
    if (categoricalNames != nullptr) categoricalNames->push_back(name);
  }
  qtk::vector<double> values(inner.size(), 1.0, qtk::stl_allocator<double>(allocator));
  X.sparseInAllocator(static_cast<Eigen::Index>(n), std::move(outer), std::move(inner), std::move(values));
}

}  // namespace

void CvtLabel2Int::convert(const std::vector<std::string>& labels) {
  m_next = 0;
  codeToLabel.clear();
  labelToCode.clear();
  for (const auto& l : labels) add(l);
}

std::int32_t CvtLabel2Int::add(const std::string& label) {
  const auto [it, added] = labelToCode.emplace(label, m_next);
  if (added) codeToLabel.emplace(m_next++, label);
  return it->second;
}

const std::string& CvtLabel2Int::toOrig(std::int32_t m) const {
  const auto it = codeToLabel.find(m - 1);
  if (it == codeToLabel.end()) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string("class number out of range"));
  return it->second;
}

std::int32_t CvtLabel2Int::code(const std::string& label) const {
  const auto it = labelToCode.find(label);
  return it == labelToCode.end() ? -1 : it->second;
}

std::unique_ptr<MCLRTrainData> MCLRDataLoader::loadTrainData(const Utility::DataTableViewBase* view,
                                                             const Args* args) const {
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load train data start......";
  auto data = std::make_unique<MCLRTrainData>(m_allocator);
  const std::uint64_t n = view->size(), features = view->getNumColumns() - 1;
  // the classes coded in order of first appearance as the rows are read
  data->coder.convert({});
  data->y.assign(n, 0);
  for (std::uint64_t r = 0; r < n; ++r) data->y[r] = data->coder.add(classText(view, r)) + 1;
  data->K = static_cast<std::uint32_t>(data->coder.nextCode());
  data->n = static_cast<std::uint32_t>(n);
  buildDesign(view, features, *args->categorical, data->X, data->Pd, data->levels,
              args->search ? nullptr : &data->denseNames, args->search ? nullptr : &data->categoricalNames, m_allocator,
              "training", args->search);
  data->Pc = static_cast<std::uint32_t>(data->levels.size());
  data->P = data->X.cols();
  if (args->args->standardize) data->X.standardize(data->means, data->scales, 0);
  if (args->search && args->coder != nullptr) *args->coder = data->coder;
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load train data finished......";
  return data;
}

std::unique_ptr<MCLRPredictData> MCLRDataLoader::loadPredictData(const Utility::DataTableViewBase* view,
                                                                 const Args* args) const {
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load predict data start......";
  auto data = std::make_unique<MCLRPredictData>(m_allocator);
  // The rows to predict come without their class column: every column is a feature.
  buildDesign(view, view->getNumColumns(), *args->categorical, data->X, data->Pd, data->levels, nullptr, nullptr,
              m_allocator, "prediction", args->search);
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load predict data finished......";
  return data;
}

std::unique_ptr<MCLRCompareData> MCLRDataLoader::loadCompareData(const Utility::DataTableViewBase* view,
                                                                 const Args* args) const {
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load compare data start......";
  auto data = std::make_unique<MCLRCompareData>();
  std::map<std::string, std::int32_t> known =
      args->coder != nullptr ? args->coder->labelToCode : std::map<std::string, std::int32_t>{};
  std::int32_t next = args->coder != nullptr ? args->coder->nextCode() : 0;
  for (std::uint64_t r = 0; r < view->size(); ++r) {
    const std::string t = classText(view, r);
    auto it = known.find(t);
    if (it == known.end()) it = known.emplace(t, next++).first;
    data->y.push_back(it->second + 1);
  }
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "load compare data finished......";
  return data;
}

}  // namespace mclr
}  // namespace ZFN_KIB
