// The ALS step of the missing-value handler: the numeric columns form a
// sparse rows x columns matrix whose missing cells are the nulls; a factor
// model trained on the known cells predicts the nulls of the ALS columns.
#include "Utilities/FactorModel/ALSModel.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace MVH {

using KoltCommonObjects::InternalTable;

void MissingValueHandler::imputeALSColumns(const ImputeStrategy& s, const ImputationColumns& cols,
                                           const KoltUtils::BitVector& rowsToDelete) {
  const std::uint64_t rows = s.m_data->size64();
  // 1. Rows to impute: null in some ALS column and not deleted.
  bool anyRow = false;
  for (const auto& c : cols) {
    if (!c || c->imputationType() != IMPUTE_ALS) continue;
    for (std::uint64_t r : c->getNullIndex())
      if (r >= rowsToDelete.size() || !rowsToDelete.test(r)) anyRow = true;
  }
  if (!anyRow) {
    m_alsStatus = ALS_ALL_DELETED;
    return;
  }
  if (rows > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    missingsError("the ALS imputation supports at most " + std::to_string(std::numeric_limits<int>::max()) +
                  " rows, table " + std::string(s.m_data->getName().data(), s.m_data->getName().size()) + " has " +
                  std::to_string(rows) + ".");

  // 2. The numeric columns (ID and response left out) and their cells.
  std::vector<std::size_t> positions;
  for (std::size_t p = 0; p < cols.size(); ++p) {
    if (p == 0 && s.m_hasId) continue;
    if (s.m_responseIndex >= 0 && p == static_cast<std::size_t>(s.m_responseIndex)) continue;
    const unsigned a = cols[p]->attributeType();
    if (a == 5 || a == 6) positions.push_back(p);
  }
  const int m = static_cast<int>(rows);
  const int n = static_cast<int>(positions.size());
  using Model = ALSModel<double>;
  // Columns come in order and rows ascending inside a column, so the
  // column-major matrix is filled directly.
  Model::ColMajorMatrix colMajor(m, n);
  {
    std::size_t total = 0;
    for (std::size_t p : positions) {
      const imputation_column& o = *cols[p];
      double fill = 0.0;
      total += o.getImputedValue(fill) ? rows : o.getNotNullValues().size();
    }
    colMajor.reserve(static_cast<Eigen::Index>(total));
  }
  for (std::size_t j = 0; j < positions.size(); ++j) {
    const imputation_column& o = *cols[positions[j]];
    const auto& nulls = o.getNullIndex();
    const auto& values = o.getNotNullValues();
    double fill = 0.0;
    const bool filled = o.getImputedValue(fill);
    colMajor.startVec(static_cast<Eigen::Index>(j));
    std::size_t nextNull = 0, nextValue = 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
      if (nextNull < nulls.size() && nulls[nextNull] == r) {
        ++nextNull;
        if (filled) colMajor.insertBack(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j)) = fill;
      } else if (nextValue < values.size()) {
        colMajor.insertBack(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j)) = values[nextValue++];
      }
    }
  }
  colMajor.finalize();
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: creating sparse matrices finished";

  // 3. Centring and scaling per column.
  std::vector<double> mean(static_cast<std::size_t>(n), 0.0), scale(static_cast<std::size_t>(n), 1.0);
  if (s.m_centering || s.m_scaling) {
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      Eigen::Index count = 0;
      for (Model::ColMajorMatrix::InnerIterator it(colMajor, j); it; ++it) {
        sum += it.value();
        ++count;
      }
      if (count == 0) continue;  // a column without known cells: mean 0, scale 1
      const double mj = sum / static_cast<double>(count);
      const auto J = static_cast<std::size_t>(j);
      if (s.m_centering) mean[J] = mj;
      if (s.m_scaling) {
        if (count == 1) {
          mean[J] = mj;
          scale[J] = 1.0;
        } else {
          double ss = 0.0;
          for (Model::ColMajorMatrix::InnerIterator it(colMajor, j); it; ++it)
            ss += (it.value() - mj) * (it.value() - mj);
          const double sd = std::sqrt(ss / static_cast<double>(count - 1));
          if (sd < 2.220446049250313e-15) {
            mean[J] = mj;
            scale[J] = 1.0;
          } else {
            scale[J] = sd;
          }
        }
      }
      for (Model::ColMajorMatrix::InnerIterator it(colMajor, j); it; ++it)
        it.valueRef() = (it.value() - mean[J]) / scale[J];
    }
  }
  const Model::RowMajorMatrix rowMajor(colMajor);
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: normalizing finished";

  // 4. Train the model.
  {
    Model model(rowMajor, colMajor, s.m_als, m_alloc);
    model.train();
    m_alsIterations = model.getIteration();
    m_alsCost = model.getCostHistory().empty() ? 0.0 : model.getCostHistory().back();
    m_alsRMSE = model.getRMSEHistory().empty() ? 0.0 : model.getRMSEHistory().back();
    KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: training ALS model finished";

    // 5. Predictions into the nulls of the ALS columns (deleted rows too;
    //    they go with the deletion).
    for (int j = 0; j < n; ++j) {
      const std::size_t p = positions[static_cast<std::size_t>(j)];
      const imputation_column& o = *cols[p];
      if (o.imputationType() != IMPUTE_ALS) continue;
      KoltCommonObjects::ColumnBase* out = s.m_output->getColumn(p);
      const auto J = static_cast<std::size_t>(j);
      for (std::uint64_t r : o.getNullIndex()) out->set(r, model.predict(static_cast<int>(r), j) * scale[J] + mean[J]);
    }
  }
  m_alsStatus = ALS_DONE;
}

}  // namespace MVH
}  // namespace ZFN_KIB
