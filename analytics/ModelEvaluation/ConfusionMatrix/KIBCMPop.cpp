#include "ModelEvaluation/ConfusionMatrix/KIBCMPop.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/TableProcess.h"
#include "Utilities/ModelEvaluation/ConfusionMatrix.h"
#include "Utilities/ModelEvaluation/EvaluationLabels.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;

void KIBCMPop::writeNametoTable(const std::vector<std::string>& names, bool text) const {
  const std::size_t n = names.size();
  ColumnBase* actual = m_matrix->getColumn(0);
  ColumnBase* predicted = m_matrix->getColumn(1);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t row = i * n + j;
      if (text) {
        actual->set(row, std::string_view(names[i]));
        predicted->set(row, std::string_view(names[j]));
      } else {
        actual->set(row, static_cast<std::int64_t>(std::stoll(names[i])));
        predicted->set(row, static_cast<std::int64_t>(std::stoll(names[j])));
      }
    }
  for (std::size_t i = 0; i < n; ++i) m_report->getColumn(0)->set(i, std::string_view(names[i]));
}

void KIBCMPop::execute() {
  TableVerifier v("[IS][IS][IS]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_parameters);
  v.setRegExp("[IS][IS]I");
  v.verify(m_matrix);
  v.setRegExp("SdddI");
  v.verify(m_report);
  const std::uint64_t n = m_data->getColumn(0)->size64();
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) {
    const ColumnBase* col = m_data->getColumn(c);
    if (col->size64() < n || col->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "TAB", m_data->getName());
  }
  const ColumnBase* actual = m_data->getColumn(1);
  const ColumnBase* predicted = m_data->getColumn(2);
  if (!impl_kib::sameTypeLetter(actual, predicted))
    KIB_RAISE(ERR_KIB_MODELEVALUATION_TYPE_NOT_MATCH, "TAB", m_data->getName());
  if (n == 0) return;
  KibParameters<double> doubles(m_parameters);
  doubles.registerParameter("BETA", 1.0, new btChecker<double>(0.0, false));
  const double beta = doubles["BETA"];

  confusionMatrix cm;
  std::vector<std::string> names;
  const bool text = ModelEvaluation::labelKind(actual) == ModelEvaluation::LabelKind::Text;
  if (text) {
    names = cm.computeCM(ModelEvaluation::labelTexts(actual, n), ModelEvaluation::labelTexts(predicted, n));
  } else {
    for (std::int64_t c :
         cm.computeCM(ModelEvaluation::readIntegers(actual, n), ModelEvaluation::readIntegers(predicted, n)))
      names.push_back(std::to_string(c));
  }
  cm.computeReport(beta);
  writeNametoTable(names, text);
  const std::size_t k = names.size();
  std::vector<std::int32_t> counts(k * k);
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = 0; j < k; ++j) counts[i * k + j] = static_cast<std::int32_t>(cm.matrix()[i][j]);
  impl_kib::writeColumn(m_matrix->getColumn(2), counts.data(), counts.size());
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<double> values(k);
    for (std::size_t i = 0; i < k; ++i) values[i] = cm.report()[i][c];
    impl_kib::writeColumn(m_report->getColumn(c + 1), values.data(), k);
  }
  std::vector<std::int32_t> support(k);
  for (std::size_t i = 0; i < k; ++i) support[i] = static_cast<std::int32_t>(cm.report()[i][3]);
  impl_kib::writeColumn(m_report->getColumn(4), support.data(), k);
}

}  // namespace ZFN_KIB
