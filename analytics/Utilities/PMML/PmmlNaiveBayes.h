// PMML writer of naive Bayes models (NaiveBayesModel element, standard
// names). The trainer fills one BayesInput per predictor column and the
// BayesOutput with the target value counts, puts the model in a PmmlDoc
// next to a data dictionary whose last field is the target, and writes it.
// The writer checks nothing: every count row has one entry per target value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Utilities/PMML/Pmml.h"

namespace ZFN_KIB {

class BayesInput : public PmmlElement {
public:
  BayesInput(int version, std::string fieldName, std::vector<std::string> targetValues)
      : PmmlElement(version), m_targetValues(std::move(targetValues)), m_fieldName(std::move(fieldName)) {}
  std::vector<std::string> m_targetValues;
  std::string m_fieldName;
};

// Pair counts per input value (m_counts[a][j]: input value a, target value j).
class CategoricalBayesInput : public BayesInput {
public:
  CategoricalBayesInput(int version, std::string fieldName, std::vector<std::string> targetValues,
                        std::vector<std::string> inputValues, std::vector<std::vector<std::int32_t>> counts)
      : BayesInput(version, std::move(fieldName), std::move(targetValues)),
        m_inputValues(std::move(inputValues)),
        m_counts(std::move(counts)) {}
  int toXML(std::ostream& os) override;
  void toXMLHead(std::ostream& os);
  void toXMLBody(std::ostream& os);
  std::vector<std::string> m_inputValues;
  std::vector<std::vector<std::int32_t>> m_counts;
};

// Mean and deviation per target value.
class ContinuousBayesInput : public BayesInput {
public:
  ContinuousBayesInput(int version, std::string fieldName, std::vector<std::string> targetValues,
                       std::vector<double> means, std::vector<double> deviations)
      : BayesInput(version, std::move(fieldName), std::move(targetValues)),
        m_means(std::move(means)),
        m_deviations(std::move(deviations)) {}
  int toXML(std::ostream& os) override;
  std::vector<double> m_means;
  std::vector<double> m_deviations;
};

// A categorical input over the bins of a numeric column, written with the
// derived field that describes the bins.
class DiscretizeBayesInput : public CategoricalBayesInput {
public:
  DiscretizeBayesInput(int version, std::string fieldName, std::vector<std::string> targetValues,
                       std::vector<std::string> binValues, std::vector<std::vector<std::int32_t>> counts,
                       PmmlDerivedField<PmmlDiscretize> derivedField)
      : CategoricalBayesInput(version, std::move(fieldName), std::move(targetValues), std::move(binValues),
                              std::move(counts)),
        m_derivedField(std::move(derivedField)) {}
  int toXML(std::ostream& os) override;
  PmmlDerivedField<PmmlDiscretize> m_derivedField;
};

class BayesOutput : public PmmlElement {
public:
  BayesOutput(int version = 0, std::string fieldName = {}, std::vector<std::string> targetValues = {},
              std::vector<std::int32_t> counts = {})
      : PmmlElement(version),
        m_targetValues(std::move(targetValues)),
        m_counts(std::move(counts)),
        m_fieldName(std::move(fieldName)) {}
  int toXML(std::ostream& os) override;
  std::vector<std::string> m_targetValues;
  std::vector<std::int32_t> m_counts;
  std::string m_fieldName;
};

class NaiveBayesModel : public PmmlModel {
public:
  // fieldCount: data-dictionary fields, the target last. The trainer uses
  // "Instance for NaiveBayes", "classification", "NaiveBayes".
  NaiveBayesModel(int version, qtk::allocator* allocator, int fieldCount, std::string modelName,
                  std::string functionName, std::string algorithmName, double threshold, PmmlDataDictionary* dictionary)
      : PmmlModel(version, allocator, fieldCount, std::move(modelName), std::move(functionName),
                  std::move(algorithmName), dictionary),
        m_threshold(threshold),
        m_output(version) {}
  int toXML(std::ostream& os) override { return genMdlXML(os); }
  int genMdlXML(std::ostream& os);

  double m_threshold;
  std::vector<std::shared_ptr<BayesInput>> m_inputs;
  BayesOutput m_output;
};

}  // namespace ZFN_KIB
