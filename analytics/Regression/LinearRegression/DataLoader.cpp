#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/LinearRegression/DataLoader.h"

#include <map>
#include <string>
#include <vector>

#include <Eigen/SparseCore>

#include <KoltTypes/KoltTypes.h>

#include "services/DataTableView.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::MLR {

namespace {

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

}  // namespace

std::unique_ptr<MLRTrainData> MLRDataLoader::loadTrainData(const Utility::DataTableViewBase& view, const Args& args,
                                                           std::uint64_t) {
  KIB_TRACE(TRACE_KIB_LR, 3) << "load train data start....";
  auto data = std::make_unique<MLRTrainData>(m_allocator);
  data->load(view, *args.categoricalMask, *args.argument, args.isCrossValidation, *args.featureNames, m_coding);
  KIB_TRACE(TRACE_KIB_LR, 3) << "load train data finished....";
  return data;
}

std::unique_ptr<MLRPredictData> MLRDataLoader::loadPredictData(const Utility::DataTableViewBase& view, const Args& args,
                                                               std::uint64_t) const {
  KIB_TRACE(TRACE_KIB_LR, 3) << "load predict data start....";
  auto data = std::make_unique<MLRPredictData>(m_allocator);
  const std::uint64_t n = view.size();
  const auto rows = static_cast<Eigen::Index>(n);
  const Eigen::Index intercept = args.argument->noIntercept == 0 ? 1 : 0;
  auto& X = data->X;
  X.colDense.setZero(rows, static_cast<Eigen::Index>(m_coding.numericColumns.size()) + intercept);
  if (intercept == 1) X.colDense.col(0).setOnes();
  for (std::size_t k = 0; k < m_coding.numericColumns.size(); ++k) {
    const std::uint64_t q = m_coding.numericColumns[k] - 1;
    for (std::uint64_t r = 0; r < n; ++r)
      view.get(q, r, X.colDense(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(k) + intercept));
  }
  X.colSparse.resize(rows, static_cast<Eigen::Index>(m_coding.categoricalColumnCount));
  if (m_coding.categoricalColumnCount != 0) {
    std::vector<Eigen::Triplet<double, int>> entries;
    int column = 0;
    for (std::size_t j = 0; j < m_coding.categoricalColumns.size(); ++j) {
      const std::vector<std::string>& levels = m_coding.levelNames[j];
      std::map<std::string, std::vector<std::uint64_t>> rowsOf;
      for (const std::string& level : levels) rowsOf[level];
      const std::uint64_t q = m_coding.categoricalColumns[j] - 1;
      for (std::uint64_t r = 0; r < n; ++r) {
        const auto it = rowsOf.find(mlrCellText(view, q, r));
        if (it != rowsOf.end()) it->second.push_back(r);
      }
      for (const auto& level : rowsOf) {
        for (std::uint64_t r : level.second) entries.emplace_back(static_cast<int>(r), column, 1.0);
        ++column;
      }
    }
    X.colSparse.setFromTriplets(entries.begin(), entries.end());
    X.colSparse.makeCompressed();
  }
  KIB_TRACE(TRACE_KIB_LR, 3) << "load predict data finished....";
  return data;
}

std::unique_ptr<MLRCompareData> MLRDataLoader::loadCompareData(const Utility::DataTableViewBase& view, const Args&,
                                                               std::uint64_t) const {
  KIB_TRACE(TRACE_KIB_LR, 3) << "load compare data start....";
  auto data = std::make_unique<MLRCompareData>();
  data->response.resize(static_cast<Eigen::Index>(view.size()));
  for (std::uint64_t r = 0; r < view.size(); ++r) view.get(0, r, data->response[static_cast<Eigen::Index>(r)]);
  KIB_TRACE(TRACE_KIB_LR, 3) << "load compare data finished....";
  return data;
}

}  // namespace ZFN_KIB::MLR
