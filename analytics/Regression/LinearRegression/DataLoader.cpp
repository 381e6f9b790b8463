/*
 * Turns table views into the matrices of one regression fold. loadTrainData codes the training
 * rows and leaves the coding in m_coding; loadPredictData reads that coding to lay out other rows
 * in the same columns, so it must follow the training load of its fold. loadCompareData needs no
 * coding and just copies the responses. Objects and work buffers are made in the loader's
 * allocator.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/DataLoader.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/SparseCore>

#include <KoltTypes/KoltTypes.h>

#include <qtk/containers.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "services/DataTableView.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::MLR {

namespace {

// Gives a cell as the text under which it is looked up among the level names. An integer cell is
// written in decimal, so 7 matches the level "7"; other cells are read as strings.
std::string mlrCellText(const Utility::DataTableViewBase& view, std::uint64_t c, std::uint64_t r) {
  if (view.getColumnValueType(c) == KoltTypes::TYPE_INT) {
    std::int32_t v = 0;
    view.get(c, r, v);
    return std::to_string(v);
  }
  qtk::string text;
  view.get(c, r, text);
  return std::string(text.data(), text.size());
}

// A T made in `allocator`.
template <class T, class... Args>
MLRLoaded<T> mlrLoaded(qtk::allocator& allocator, Args&&... args) {
  return MLRLoaded<T>(kibNewIn<T>(allocator, std::forward<Args>(args)...));
}

using MLRHeldRows = std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>>;

}  // namespace

MLRLoaded<MLRTrainData> MLRDataLoader::loadTrainData(const Utility::DataTableViewBase& view, const Args& args,
                                                     std::uint64_t) {
  KIB_TRACE(TRACE_KIB_LR, 3) << "load train data start....";
  auto data = mlrLoaded<MLRTrainData>(m_allocator, m_allocator);
  // Besides filling data, this call replaces m_coding, which every later loadPredictData depends
  // on.
  data->load(view, *args.categoricalMask, *args.argument, args.isCrossValidation, *args.featureNames, m_coding);
  KIB_TRACE(TRACE_KIB_LR, 3) << "load train data finished....";
  return data;
}

MLRLoaded<MLRPredictData> MLRDataLoader::loadPredictData(const Utility::DataTableViewBase& view, const Args& args,
                                                         std::uint64_t) const {
  KIB_TRACE(TRACE_KIB_LR, 3) << "load predict data start....";
  auto data = mlrLoaded<MLRPredictData>(m_allocator, m_allocator);
  const std::uint64_t n = view.size();
  const auto rows = static_cast<Eigen::Index>(n);
  const Eigen::Index intercept = args.argument->noIntercept == 0 ? 1 : 0;
  // Asked for before the first cell is read: the dense part, and per
  // categorical column a row number and an indicator entry for each row.
  kibRequireMemory(
      m_allocator,
      8.0L * static_cast<long double>(n) *
              static_cast<long double>(m_coding.numericColumns.size() + static_cast<std::size_t>(intercept)) +
          24.0L * static_cast<long double>(n) * static_cast<long double>(m_coding.categoricalColumns.size()),
      "linear regression prediction data of " + std::to_string(n) + " rows");
  auto& X = data->X;
  X.denseInAllocator(rows, static_cast<Eigen::Index>(m_coding.numericColumns.size()) + intercept);
  Eigen::Map<Eigen::MatrixXd> D = X.dense();
  if (intercept == 1) D.col(0).setOnes();
  for (std::size_t k = 0; k < m_coding.numericColumns.size(); ++k) {
    // The coding counts columns of the training view, where the response is column 0; training
    // column 3 is therefore read from column 2 here.
    const std::uint64_t q = m_coding.numericColumns[k] - 1;
    for (std::uint64_t r = 0; r < n; ++r)
      view.get(q, r, D(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(k) + intercept));
  }
  // The indicator columns compressed as they are made: each level's rows
  // (ascending) with a 1, the levels of a column in ascending order.
  qtk::vector<int> outer{qtk::stl_allocator<int>(m_allocator)}, inner{qtk::stl_allocator<int>(m_allocator)};
  qtk::vector<double> values{qtk::stl_allocator<double>(m_allocator)};
  // Column offsets of the compressed form: one leading 0, then one end position for each indicator
  // column.
  outer.reserve(m_coding.categoricalColumnCount + 1);
  outer.push_back(0);
  for (std::size_t j = 0; j < m_coding.categoricalColumns.size(); ++j) {
    const std::vector<std::string>& levels = m_coding.levelNames[j];
    // The map is sorted by level text, which fixes the order of the indicator columns. For levels
    // B and C and cells C, A, B, C, B holds row 2 and C holds rows 0 and 3, so inner becomes 2, 0,
    // 3 and outer 0, 1, 3. A is not found and leaves its row without an entry.
    qtk_adp::map<std::string, MLRHeldRows> rowsOf{
        qtk::stl_allocator<std::pair<const std::string, MLRHeldRows>>(m_allocator)};
    for (const std::string& level : levels) rowsOf.emplace(level, MLRHeldRows(m_allocator));
    const std::uint64_t q = m_coding.categoricalColumns[j] - 1;
    for (std::uint64_t r = 0; r < n; ++r) {
      const auto it = rowsOf.find(mlrCellText(view, q, r));
      if (it != rowsOf.end()) it->second.push_back(r);
    }
    for (const auto& level : rowsOf) {
      for (std::uint64_t r : level.second) {
        // The sparse indexes are int, so row numbers and the total number of entries must fit in
        // an int.
        inner.push_back(static_cast<int>(r));
        values.push_back(1.0);
      }
      // Written for a level without rows as well; its empty column keeps the later columns in the
      // positions the coefficients expect.
      outer.push_back(static_cast<int>(inner.size()));
    }
  }
  X.sparseInAllocator(rows, std::move(outer), std::move(inner), std::move(values));
  KIB_TRACE(TRACE_KIB_LR, 3) << "load predict data finished....";
  return data;
}

// Column 0 of the view must be the response and readable as a number; the row order is kept, so
// entry r belongs to row r of the prediction data.
MLRLoaded<MLRCompareData> MLRDataLoader::loadCompareData(const Utility::DataTableViewBase& view, const Args&,
                                                         std::uint64_t) const {
  KIB_TRACE(TRACE_KIB_LR, 3) << "load compare data start....";
  auto data = mlrLoaded<MLRCompareData>(m_allocator);
  data->response.resize(static_cast<Eigen::Index>(view.size()));
  for (std::uint64_t r = 0; r < view.size(); ++r) view.get(0, r, data->response[static_cast<Eigen::Index>(r)]);
  KIB_TRACE(TRACE_KIB_LR, 3) << "load compare data finished....";
  return data;
}

}  // namespace ZFN_KIB::MLR
