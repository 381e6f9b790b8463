/*
 * Projects the rows of DATA onto the first k discriminants of an LDAFIT projection model and
 * writes them by ascending ID. The model's rows are looked up by name and copied into a k x p
 * weight matrix and a mean vector, so their order in the table does not matter. The rows are
 * multiplied by the weights first, and the projected mean is then taken off each result. The
 * output goes through a sorted index, which leaves the computed matrix in reading order.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LDA/LDAProject.h"
#include "Classification/LDA/LDARows.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <Eigen/Core>
#include <KoltCommonObjects/InternalTable.h>

#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace LDA {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
template <class T>
using LdaBuffer = std::vector<T, qtk::stl_allocator<T>>;

std::string ldaProjectName(const qtk::string& s) { return std::string(s.data(), s.size()); }

constexpr std::string_view kDiscriminantPrefix = "DISCRIMINANT_";

// The number i of "DISCRIMINANT_<i>" (decimal, no sign); 0 for another name.
std::uint64_t ldaDiscriminantNumber(const std::string& name) {
  // The prefix alone carries no number, so a name of just that length is turned away as well.
  if (name.size() <= kDiscriminantPrefix.size() ||
      name.compare(0, kDiscriminantPrefix.size(), kDiscriminantPrefix) != 0)
    return 0;
  std::uint64_t v = 0;
  for (std::size_t i = kDiscriminantPrefix.size(); i < name.size(); ++i) {
    // The bound is tested before the next digit is added, so v stays at or below 10000000009 and
    // cannot overflow. Leading zeros pass: _02 and _2 both give 2, and a model holding both is
    // refused as a duplicate.
    if (name[i] < '0' || name[i] > '9' || v > 1000000000ULL) return 0;
    v = v * 10 + static_cast<std::uint64_t>(name[i] - '0');
  }
  return v;
}

[[noreturn]] void ldaInvalidModel() { KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL); }

}  // namespace

void KIBLDAPROJECTPop::execute() {
  TableVerifier verifier("I[Id]+");
  verifier.verify(m_data);
  verifier.setRegExp("[S][d]+");
  verifier.verify(m_model);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("I[d]+");
  verifier.verify(m_result);
  KIB_TRACE(TRACE_KIB_LDAPROJECT, 3) << "Verify tables finished.";
  // The mean row is not a discriminant: a model of 4 rows has d = 3.
  const auto d = static_cast<int>(m_model->getColumn(0)->size64()) - 1;
  KibParameters<int> ip(m_params);
  // DISCRIMINANT_NUMBER wins if both names are given; with neither, all d discriminants are used.
  const char* name = ip.checkItem("DISCRIMINANT_NUMBER") ? "DISCRIMINANT_NUMBER" : "MAX_COMPONENT";
  ip.registerParameter(name, d, new rangeChecker<int>(1, d, true, true));
  const int k = ip[name];
  KIB_TRACE(TRACE_KIB_LDAPROJECT, 3) << "Get args finished.";
  // The rows, the model and the projections live in the call's allocator.
  const KIBSubAllocator sub("KIBLDAPROJECTAllocator");
  qtk::allocator& allocator = sub.get();

  const std::size_t cols = m_data->getColumnCount();
  // The ID column of DATA stands against the name column of the model, so equal counts mean equal
  // numbers of features.
  if (m_model->getColumnCount() != cols)
    KIB_RAISE(ERR_KIB_CLASSIFY_LDA_WRONG_COL_NUMBER, "MSG",
              std::to_string(m_model->getColumnCount()) + ", expected: " + std::to_string(cols) + "\t" +
                  ldaProjectName(m_model->getName()));
  // A wider result table is accepted; columns past the first k + 1 are not written.
  if (m_result->getColumnCount() < static_cast<std::size_t>(k) + 1)
    KIB_RAISE(ERR_KIB_CLASSIFY_LDA_WRONG_COL_NUMBER, "MSG",
              std::to_string(m_result->getColumnCount()) + ", expected more than or equal: " + std::to_string(k + 1) +
                  "\t" + ldaProjectName(m_result->getName()));
  const std::uint64_t rows = m_data->getColumn(0)->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());

  const std::size_t p = cols - 1;
  LdaBuffer<std::int32_t> ids{qtk::stl_allocator<std::int32_t>(allocator)};
  LdaBuffer<double> X{qtk::stl_allocator<double>(allocator)};
  readDataRows(m_data, p, TRACE_KIB_LDAPROJECT, ids, X, false);
  // Model rows by name: discriminant i by its number, the mean by its name.
  // A text sort of the names would put DISCRIMINANT_10 before DISCRIMINANT_2
  // and take the wrong rows as components of a model with ten or more; a
  // model without its mean row or one of the k discriminants is refused
  // instead of projecting with some other row.
  std::vector<std::int64_t> rowOf(static_cast<std::size_t>(k) + 1, -1);
  // -1 means not found, here and in rowOf, whose entry 0 stays unused so that the discriminant
  // number is the index.
  std::int64_t meanRow = -1;
  const ColumnBase* names = m_model->getColumn(0);
  for (std::uint64_t r = 0; r < names->size64(); ++r) {
    std::string s;
    // A row without a name is passed over.
    if (!names->get(r, s)) continue;
    if (s == "OVERALL_MEAN") {
      if (meanRow >= 0) ldaInvalidModel();
      meanRow = static_cast<std::int64_t>(r);
      continue;
    }
    const std::uint64_t i = ldaDiscriminantNumber(s);
    // Discriminants beyond k are ignored, so a duplicate among them does not matter.
    if (i >= 1 && i <= static_cast<std::uint64_t>(k)) {
      if (rowOf[i] >= 0) ldaInvalidModel();
      rowOf[i] = static_cast<std::int64_t>(r);
    }
  }
  if (meanRow < 0) ldaInvalidModel();
  for (int i = 1; i <= k; ++i)
    if (rowOf[static_cast<std::size_t>(i)] < 0) ldaInvalidModel();
  // Column 0 of the model holds the names, so callers pass j + 1 for feature j.
  const auto cell = [&](std::size_t col, std::int64_t row) {
    double v = 0;
    if (!m_model->getColumn(col)->get(static_cast<std::uint64_t>(row), v))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", m_model->getColumn(col)->getName(), "TAB",
                "Projection matrix table");
    // a weight or mean that is not finite makes a discriminant NaN in every
    // row: refused, naming its cell
    if (!std::isfinite(v)) raiseNonFiniteCell(*m_model, col, static_cast<std::uint64_t>(row), v);
    return v;
  };
  LdaBuffer<double> weights(static_cast<std::size_t>(k) * p, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<RowMatrix> P(weights.data(), k, static_cast<Eigen::Index>(p));
  LdaBuffer<double> meanValues(p, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::RowVectorXd> mean(meanValues.data(), static_cast<Eigen::Index>(p));
  // Row i of P belongs to discriminant i + 1, hence the shift in rowOf.
  for (int i = 0; i < k; ++i)
    for (std::size_t j = 0; j < p; ++j)
      P(i, static_cast<Eigen::Index>(j)) = cell(j + 1, rowOf[static_cast<std::size_t>(i) + 1]);
  for (std::size_t j = 0; j < p; ++j) mean(static_cast<Eigen::Index>(j)) = cell(j + 1, meanRow);
  KIB_TRACE(TRACE_KIB_LDAPROJECT, 3) << "Process InputTabs finished.";

  // The row count comes from the IDs actually read, not from the size of DATA; X must hold p
  // values for each of them.
  const auto n = static_cast<Eigen::Index>(ids.size());
  const Eigen::Map<const RowMatrix> Xm(X.data(), n, static_cast<Eigen::Index>(p));
  LdaBuffer<double> projected(static_cast<std::size_t>(n) * static_cast<std::size_t>(k), 0.0,
                              qtk::stl_allocator<double>(allocator));
  Eigen::Map<RowMatrix> Y(projected.data(), n, k);
  Y.noalias() = Xm * P.transpose();
  LdaBuffer<double> projectedMeanValues(static_cast<std::size_t>(k), 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::RowVectorXd> projectedMean(projectedMeanValues.data(), k);
  projectedMean.noalias() = mean * P.transpose();
  // Taking off the projected mean equals projecting x - mean, without a centred copy of X. For x =
  // (3, 1), mean (1, 1) and weights (2, 5) it is 11 - 7 = 4, the same as 2 * 2 + 5 * 0.
  Y.rowwise() -= projectedMean;
  KIB_TRACE(TRACE_KIB_LDAPROJECT, 3) << "Project finished.";

  LdaBuffer<std::size_t> order(ids.size(), 0, qtk::stl_allocator<std::size_t>(allocator));
  std::iota(order.begin(), order.end(), 0);
  // Rows with equal IDs keep their reading order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
  m_result->resize(ids.size());
  for (std::size_t r = 0; r < order.size(); ++r) {
    // The ID and its values must both go through order[r], since ids and Y are still in reading
    // order.
    m_result->getColumn(0)->set(r, ids[order[r]]);
    for (int t = 0; t < k; ++t)
      m_result->getColumn(static_cast<std::size_t>(t) + 1)->set(r, Y(static_cast<Eigen::Index>(order[r]), t));
  }
  KIB_TRACE(TRACE_KIB_LDAPROJECT, 3) << "Process OutputTab finished.";
}

}  // namespace LDA
}  // namespace ZFN_KIB
