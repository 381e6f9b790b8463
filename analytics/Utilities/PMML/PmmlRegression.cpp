/*
 * Writes regression and binary logistic models as PMML text. genPmml gets the text from
 * genPmmlText and stores it in the output table. genPmmlText either passes labelled coefficients
 * on to the multi-class writer or builds a data dictionary from the table and wraps it with a
 * RegressionModel in a PmmlDoc. RegressionModel::genMdlXML hands out the coefficient array in
 * strict order, intercept first, so the order of the dictionary fields and of their values must
 * match that of the coefficients.
 */
#include "Utilities/PMML/PmmlRegression.h"

#include <limits>
#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/Constants.h"
#include "Utilities/PMML/PmmlMultiClass.h"
#include "Utilities/PMML/PmmlRaise.h"

namespace ZFN_KIB {

namespace {
constexpr const char* kRegressionLoc = "Utilities/PMML/regressionModel";

// The multi-class trainer's names table: the last column is a string column
// whose rows are "name__KIB_LABEL_DELIMIT__class" (one per coefficient after
// the leading one). True with the rows in order when any row is labelled.
bool labelledNames(const KoltCommonObjects::InternalTable* table, std::vector<std::string>& out) {
  if (!table || table->getColumnCount() == 0) return false;
  const KoltCommonObjects::ColumnBase* c = table->getColumn(table->getColumnCount() - 1);
  if (c->getValueType() != KoltTypes::TYPE_STRING) return false;
  bool any = false;
  for (std::uint32_t r = 0; r < c->size(); ++r) {
    // Rows without a label are kept too, so that entry r still belongs to coefficient r + 1.
    out.emplace_back();
    c->get(r, out.back());  // a NULL row reads as empty text
    any |= out.back().find(kMcLabelDelimit) != std::string::npos;
  }
  if (!any) out.clear();
  return any;
}
}  // namespace

int NumericPredictor::toXML(std::ostream& os) {
  os << "<NumericPredictor name=\"" << encodeXMLEscape(m_name) << "\" exponent=\"" << m_exponent << "\" coefficient=\""
     << PmmlNum{m_coefficient} << "\"/>\n";
  return 0;
}

int CategoricalPredictor::toXML(std::ostream& os) {
  os << "<CategoricalPredictor name=\"" << encodeXMLEscape(m_name) << "\" value=\"" << encodeXMLEscape(m_value)
     << "\" coefficient=\"" << PmmlNum{m_coefficient} << "\"/>\n";
  return 0;
}

int RegressionTable::toXML(std::ostream& os) {
  os << "<RegressionTable ";
  if (!m_targetCategory.empty()) os << "targetCategory=\"" << encodeXMLEscape(m_targetCategory) << "\" ";
  os << "intercept=\"" << PmmlNum{m_intercept} << "\"";
  // A table without predictors is closed at once; the reference table of a logistic model takes
  // this path.
  if (m_numeric.empty() && m_categorical.empty()) {
    os << "/>\n";
    return 0;
  }
  os << ">\n";
  for (auto& p : m_numeric) p.toXML(os);
  for (auto& p : m_categorical) p.toXML(os);
  os << "</RegressionTable>\n";
  return 0;
}

// m_dataUsage indexes dataUsageTypeStr and must lie in its range; genMdlXML sets it to 0.
int ModelExplanation::toXML(std::ostream& os) {
  os << "<ModelExplanation>\n<PredictiveModelQuality targetField=\"" << encodeXMLEscape(m_targetField)
     << "\" dataUsage=\"" << dataUsageTypeStr[m_dataUsage] << "\" r-squared=\"" << PmmlNum{m_rSquared} << "\" >\n"
     << "</PredictiveModelQuality>\n</ModelExplanation>\n";
  return 0;
}

// Keeps the coefficient pointer without copying the array, which must therefore live until the XML
// is written. coefficientCount includes the intercept and becomes m_fieldCount, the bound of the
// predictor loop in genMdlXML.
RegressionModel::RegressionModel(int version, qtk::allocator* allocator, int coefficientCount,
                                 std::string algorithmName, std::string targetField, PmmlDataDictionary* dictionary,
                                 const double* coefficients, std::size_t coefficientLength, double rSquared)
    : PmmlModel(version, allocator, coefficientCount, "Instance for regression", "regression", std::move(algorithmName),
                dictionary),
      m_targetField(std::move(targetField)),
      m_coefficients(coefficients),
      m_coefficientLength(coefficientLength),
      m_rSquared(rSquared),
      m_explanation(version),
      m_mainTable(version),
      m_referenceTable(version) {}

int RegressionModel::genMdlXML(std::ostream& os) {
  const bool logistic = isLogistic();
  const PmmlDataDictionary& dict = *m_dataDictionary;
  // Logistic models are classification models with a logit link (see the
  // header); every other model is a plain regression.
  // A dictionary whose last field lists labelled multi-class names is not
  // a binary logit model: it keeps the older regression form (genPmml
  // itself writes such models in the softmax form, PmmlMultiClass.h).
  bool labelled = false;
  if (logistic && dict.fieldCount() > 0) {
    std::vector<PmmlValue> values;
    if (dict.getField(dict.fieldCount() - 1)->getValues(values))
      for (const auto& v : values) labelled |= v.m_value.find(LABEL_DELIMIT) != std::string::npos;
  }
  const bool logit = logistic && !labelled;
  // Only the logit form announces classification; the labelled case keeps the function name
  // regression given by the constructor.
  const std::string function = logit ? std::string("classification") : m_functionName;
  os << "<RegressionModel modelName=\"" << encodeXMLEscape(m_modelName) << "\" functionName=\""
     << encodeXMLEscape(function) << "\" algorithmName=\"" << encodeXMLEscape(m_algorithmName)
     << "\" targetFieldName=\"" << encodeXMLEscape(m_targetField) << "\" ";
  if (logit) os << "normalizationMethod=\"logit\" ";
  os << ">\n";

  // The target is the last dictionary field of a logistic model and field 0 of the others, which
  // shifts the field lookups below by one.
  const int targetIndex = logistic ? dict.fieldCount() - 1 : 0;
  m_miningSchema.m_fields.clear();
  m_miningSchema.m_fieldCount = 0;
  for (int i = 0; i < dict.fieldCount(); ++i)
    m_miningSchema.add(dict.getField(i)->m_name, i == targetIndex ? FieldTypes::PREDICTED : FieldTypes::ACTIVE);
  m_miningSchema.toXML(os);

  if (!logistic) {
    m_explanation.m_targetField = m_targetField;
    m_explanation.m_dataUsage = 0;
    m_explanation.m_rSquared = m_rSquared;
    m_explanation.toXML(os);
  }

  std::size_t cursor = 0;
  // Each call consumes one coefficient, so the calls must follow the array's layout. genPmmlText
  // passes the largest size_t as the length, which means that its caller has to supply a long
  // enough array.
  auto next = [&]() -> double {
    if (cursor >= m_coefficientLength)
      PMML_RAISE(kRegressionLoc, ERR_KIB_INVALID_PARAMETER, "MSG", "too few coefficients");
    return m_coefficients[cursor++];
  };
  if (logistic)
    m_mainTable.m_targetCategory =
        std::string(1, logit ? '1' : '0');  // one character; avoids a GCC 12 -Wrestrict false alarm at -O3
  m_mainTable.m_intercept = next();
  // A step stands for a variable, not a coefficient. In a logistic model with a continuous age and
  // a colour of red or blue, step 1 takes coefficient 1 for age, and step 2 takes coefficients 2
  // and 3 for the two colours.
  for (int i = 1; i < m_fieldCount; ++i) {
    if (m_algorithmName == "PolynomialRegression") {
      // The predictors are powers of one variable, held in field 1: with three variables,
      // coefficients 1, 2 and 3 get exponents 1, 2 and 3.
      const PmmlDataFieldBase* f = dict.getField(1);
      m_mainTable.m_numeric.emplace_back(m_version, f ? f->m_name : std::string(), i, next());
    } else if (logistic) {
      const PmmlDataFieldBase* f = dict.getField(i - 1);
      if (!f) PMML_RAISE(kRegressionLoc, ERR_KIB_INVALID_PARAMETER, "MSG", "too few data fields");
      if (f->m_optype == FieldTypes::CONTINUOUS) {
        m_mainTable.m_numeric.emplace_back(m_version, f->m_name, 1, next());
      } else if (f->m_optype == FieldTypes::ORDINAL) {
        PMML_RAISE(kRegressionLoc, ERR_KIB_INVALID_PARAMETER, "MSG", "invalid OpType:ORDINAL");
      } else {
        std::vector<PmmlValue> values;
        // A field made of intervals has no values to pair with coefficients.
        if (!f->getValues(values))
          PMML_RAISE(kRegressionLoc, ERR_KIB_INVALID_PARAMETER, "MSG", "invalid PMML DataField Type:PmmlInterval");
        for (const auto& v : values) m_mainTable.m_categorical.emplace_back(m_version, f->m_name, v.m_value, next());
      }
    } else {
      // Field 0 is the target, so variable i is field i.
      const PmmlDataFieldBase* f = dict.getField(i);
      if (!f) PMML_RAISE(kRegressionLoc, ERR_KIB_INVALID_PARAMETER, "MSG", "too few data fields");
      m_mainTable.m_numeric.emplace_back(m_version, f->m_name, 1, next());
    }
  }
  m_mainTable.toXML(os);
  // The other class gets intercept 0 and no predictors, so its score is a constant zero against
  // which the main table's score counts.
  if (logistic) {
    m_referenceTable.m_targetCategory = std::string(1, logit ? '0' : '1');
    m_referenceTable.m_intercept = 0.0;
    m_referenceTable.toXML(os);
  }
  os << "</RegressionModel>\n";
  return 0;
}

std::string genPmmlText(qtk::allocator& allocator, int numVariables, const double* coefficients, double rSquared,
                        KoltCommonObjects::InternalTable* dataTable, const std::string& algorithmName,
                        KoltCommonObjects::InternalTable* detectionTable, const std::vector<bool>& categoricalFlags,
                        bool sortValues) {
  const bool logistic = algorithmName == "LogisticRegression";
  if (logistic) {
    // The multi-class trainer's labelled coefficient names: written in
    // the softmax classification form (PmmlMultiClass.h).
    std::vector<std::string> labelled;
    if (labelledNames(dataTable, labelled)) {
      // Coefficient 0 is the leading one and has no name: four names take coefficients 1 to 4.
      std::vector<double> weights(coefficients + 1, coefficients + 1 + labelled.size());
      // The names fill the last column, so the first column can name the target only if there are
      // at least two; an empty result becomes CLASS.
      const std::string target =
          dataTable->getColumnCount() > 1 ? std::string(dataTable->getColumn(0)->getName()) : std::string();
      return genMultiClassPmmlText(splitLabelledCoefficients(labelled, weights), target.empty() ? "CLASS" : target);
    }
  }
  PmmlHeader header(0, -1);
  PmmlDataDictionary dict(0);
  const int start = logistic ? 0 : 1;
  if (detectionTable) {
    const size_t n = dataTable->getColumnCount();
    std::vector<FieldTypes::OpType> optypes(n, FieldTypes::CONTINUOUS);
    // Flags past the last column are ignored, and the next loop makes a string column categorical
    // whatever its flag says.
    for (size_t i = 0; i < categoricalFlags.size() && i < n; ++i)
      if (categoricalFlags[i]) optypes[i] = FieldTypes::CATEGORICAL;
    for (size_t i = 0; i < n; ++i)
      if (dataTable->getColumn(i)->getValueType() == KoltTypes::TYPE_STRING) optypes[i] = FieldTypes::CATEGORICAL;
    // The optypes were set per table column, so the leading entry goes when the dictionary starts
    // at column 1: of three entries, the last two remain. The minimum covers a table without
    // columns.
    if (start > 0) optypes.erase(optypes.begin(), optypes.begin() + std::min<size_t>(n, static_cast<size_t>(start)));
    dict.fillFields(dataTable, optypes, start, sortValues);
  } else {
    dict.fillFields(dataTable, start);
  }
  PmmlTransformation trans(0);
  std::string target;
  // This must be the same choice as targetIndex in genMdlXML, or the target name would differ from
  // the predicted mining field.
  if (dict.fieldCount() > 0) target = dict.getField(logistic ? dict.fieldCount() - 1 : 0)->m_name;
  RegressionModel model(0, &allocator, numVariables + 1, algorithmName, target, &dict, coefficients,
                        std::numeric_limits<std::size_t>::max(), rSquared);
  PmmlDoc doc(0, &header, &dict, &trans, &model);
  // The document was given the addresses of local objects, so its text has to be taken before they
  // go out of scope.
  return doc.text();
}

int genPmml(qtk::allocator& allocator, int numVariables, const double* coefficients, double rSquared, int exportMode,
            KoltCommonObjects::InternalTable* dataTable, KoltCommonObjects::InternalTable* outputTable,
            std::string algorithmName, KoltCommonObjects::InternalTable* detectionTable,
            std::vector<bool> categoricalFlags, bool sortValues) {
  const std::string text = genPmmlText(allocator, numVariables, coefficients, rSquared, dataTable, algorithmName,
                                       detectionTable, categoricalFlags, sortValues);
  // The mode is passed on one lower: an exportMode of 1 arrives as 0.
  writeToITab(outputTable, text, exportMode - 1);
  return 0;
}

}  // namespace ZFN_KIB
