/*
 * Writes a naive Bayes model as a PMML element: the mining schema, then one entry per input, then
 * the class counts. The model calls toXML on its inputs, and each kind of input decides what
 * stands between its opening and closing tags.
 */
#include "Utilities/PMML/PmmlNaiveBayes.h"

namespace ZFN_KIB {

// Leaves the element open; toXMLBody closes it, so the two must be called as a pair and in this
// order.
void CategoricalBayesInput::toXMLHead(std::ostream& os) {
  os << "<BayesInput fieldName=\"" << encodeXMLEscape(m_fieldName) << "\">\n";
}

// m_counts needs one row per input value and, in each, one entry per target value.
void CategoricalBayesInput::toXMLBody(std::ostream& os) {
  for (size_t a = 0; a < m_inputValues.size(); ++a) {
    os << "<PairCounts value=\"" << encodeXMLEscape(m_inputValues[a]) << "\">\n<TargetValueCounts>\n";
    for (size_t j = 0; j < m_targetValues.size(); ++j)
      os << "<TargetValueCount value=\"" << encodeXMLEscape(m_targetValues[j]) << "\" count=\"" << m_counts[a][j]
         << "\" />\n";
    os << "</TargetValueCounts>\n</PairCounts>\n";
  }
  os << "</BayesInput>\n";
}

int CategoricalBayesInput::toXML(std::ostream& os) {
  toXMLHead(os);
  toXMLBody(os);
  return 0;
}

int DiscretizeBayesInput::toXML(std::ostream& os) {
  toXMLHead(os);
  // The derived field must come after the opening tag and before the pair counts, which is why
  // head and body are separate methods.
  m_derivedField.toXML(os);
  toXMLBody(os);
  return 0;
}

int ContinuousBayesInput::toXML(std::ostream& os) {
  os << "<BayesInput fieldName=\"" << encodeXMLEscape(m_fieldName) << "\">\n";
  os << "<Extension name=\"type\" value=\"continuous\" />\n";
  // Here the count attribute carries a mean or a deviation per class, so v needs an entry for each
  // target value.
  auto block = [&](const char* what, const std::vector<double>& v) {
    os << "<PairCounts value=\"" << what << "\">\n<TargetValueCounts>\n";
    for (size_t j = 0; j < m_targetValues.size(); ++j)
      os << "<TargetValueCount value=\"" << encodeXMLEscape(m_targetValues[j]) << "\" count=\"" << PmmlNum{v[j]}
         << "\"/>\n";
    os << "</TargetValueCounts>\n</PairCounts>\n";
  };
  block("mean", m_means);
  block("devi", m_deviations);
  os << "</BayesInput>\n";
  return 0;
}

int BayesOutput::toXML(std::ostream& os) {
  os << "<BayesOutput fieldName=\"" << encodeXMLEscape(m_fieldName) << "\">\n<TargetValueCounts>\n";
  for (size_t j = 0; j < m_targetValues.size(); ++j)
    os << "<TargetValueCount value=\"" << encodeXMLEscape(m_targetValues[j]) << "\" count=\"" << m_counts[j]
       << "\" />\n";
  os << "</TargetValueCounts>\n</BayesOutput>\n";
  return 0;
}

int NaiveBayesModel::genMdlXML(std::ostream& os) {
  os << "<NaiveBayesModel modelName=\"" << encodeXMLEscape(m_modelName) << "\" functionName=\""
     << encodeXMLEscape(m_functionName) << "\" algorithmName=\"" << encodeXMLEscape(m_algorithmName)
     << "\" threshold=\"" << PmmlNum{m_threshold} << "\">\n";
  os << "<MiningSchema>\n";
  for (int i = 0; i < m_fieldCount; ++i) {
    const PmmlDataFieldBase* f = m_dataDictionary ? m_dataDictionary->getField(i) : nullptr;
    os << "<MiningField name=\"" << encodeXMLEscape(f ? f->m_name : std::string()) << "\"";
    // The last field is marked as the target, so the dictionary must list the target last.
    if (i == m_fieldCount - 1) os << " usageType=\"predicted\"";
    os << " />\n";
  }
  os << "</MiningSchema>\n<BayesInputs>\n";
  for (auto& in : m_inputs)
    if (in) in->toXML(os);
  os << "</BayesInputs>\n";
  m_output.toXML(os);
  os << "</NaiveBayesModel>\n";
  return 0;
}

}  // namespace ZFN_KIB
