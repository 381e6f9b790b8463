// PMML export of the regression family: linear, exponential, geometric,
// logarithmic, polynomial and multiple linear regression, and logistic
// regression (RegressionModel element, standard PMML names).
//
// Logistic models ("LogisticRegression") are written as classification
// models with normalizationMethod "logit": the first RegressionTable
// (targetCategory "1") carries the intercept and the coefficients of the
// linear score z, the second (targetCategory "0") is the reference with
// intercept 0, so P(class "1") = 1 / (1 + exp(-z)) for every standard PMML
// consumer. The logistic parser (PmmlRegressionParser.h) reads this form and
// the older form (functionName "regression", coefficients in table "0").
// The multi-class trainer's labelled coefficient list (last column values
// "name__KIB_LABEL_DELIMIT__class") is written as a classification model
// with normalizationMethod "softmax", one table per class (PmmlMultiClass.h);
// readMultiClassPmml reads that form and the older one (categorical
// predictor "MODEL" over the labelled names) into the same coefficients.
#pragma once

#include <string>
#include <vector>

#include "Utilities/PMML/Pmml.h"

namespace ZFN_KIB {

class NumericPredictor : public PmmlElement {
public:
  NumericPredictor(int version, std::string name, int exponent, double coefficient)
      : PmmlElement(version), m_name(std::move(name)), m_exponent(exponent), m_coefficient(coefficient) {}
  int toXML(std::ostream& os) override;
  std::string m_name;
  std::int32_t m_exponent;
  double m_coefficient;
};

class CategoricalPredictor : public PmmlElement {
public:
  CategoricalPredictor(int version, std::string name, std::string value, double coefficient)
      : PmmlElement(version), m_name(std::move(name)), m_value(std::move(value)), m_coefficient(coefficient) {}
  int toXML(std::ostream& os) override;
  std::string m_name;
  std::string m_value;
  double m_coefficient;
};

class RegressionTable : public PmmlElement {
public:
  explicit RegressionTable(int version = 0) : PmmlElement(version) {}
  int toXML(std::ostream& os) override;
  double m_intercept = 0.0;
  std::string m_targetCategory;  // empty: no attribute
  std::vector<NumericPredictor> m_numeric;
  std::vector<CategoricalPredictor> m_categorical;
};

class ModelExplanation : public PmmlElement {
public:
  explicit ModelExplanation(int version = 0) : PmmlElement(version) {}
  int toXML(std::ostream& os) override;
  std::string m_targetField;
  std::int32_t m_dataUsage = 0;
  double m_rSquared = 0.0;
};

class RegressionModel : public PmmlModel {
public:
  // coefficientCount = number of predictor variables + 1; the coefficient
  // array (element 0 the intercept) is read when the model is written.
  RegressionModel(int version, qtk::allocator* allocator, int coefficientCount, std::string algorithmName,
                  std::string targetField, PmmlDataDictionary* dictionary, const double* coefficients,
                  std::size_t coefficientLength, double rSquared);
  int toXML(std::ostream& os) override { return genMdlXML(os); }
  // Writes the whole model element. Raises ERR_KIB_INVALID_PARAMETER for
  // an ordinal field or an interval field of a logistic model.
  int genMdlXML(std::ostream& os);

  std::string m_targetField;
  const double* m_coefficients;
  std::size_t m_coefficientLength;  // elements readable in m_coefficients
  double m_rSquared;
  ModelExplanation m_explanation;
  RegressionTable m_mainTable;
  RegressionTable m_referenceTable;

private:
  bool isLogistic() const { return m_algorithmName == "LogisticRegression"; }
};

// Writes the PMML document of a fitted regression-family model into the
// two-column output table (see writeToITab; exportMode 1 one row, 2 pieces
// of 5000 characters).
//   numVariables: predictor variables (the coefficient array has
//     numVariables + 1 leading entries; categorical variables of a logistic
//     model take one coefficient per category value);
//   rSquared: written in the model explanation (not for logistic models);
//   dataTable: its columns describe the fields (the first column, an id, is
//     left out unless the model is logistic);
//   algorithmName: "LogisticRegression", "LinearRegression",
//     "ExponentialRegression", "GeometricRegression", "LogarithmicRegression",
//     "PolynomialRegression", ...;
//   detectionTable: when not null, fields get per-column optypes: columns
//     flagged in categoricalFlags and string columns are categorical and
//     list their values (sorted by byte order when sortValues is set).
// Nothing is written to the output table when an error is raised.
int genPmml(qtk::allocator& allocator, int numVariables, const double* coefficients, double rSquared, int exportMode,
            KoltCommonObjects::InternalTable* dataTable, KoltCommonObjects::InternalTable* outputTable,
            std::string algorithmName, KoltCommonObjects::InternalTable* detectionTable,
            std::vector<bool> categoricalFlags, bool sortValues);

// The document text alone (what genPmml stores).
std::string genPmmlText(qtk::allocator& allocator, int numVariables, const double* coefficients, double rSquared,
                        KoltCommonObjects::InternalTable* dataTable, const std::string& algorithmName,
                        KoltCommonObjects::InternalTable* detectionTable, const std::vector<bool>& categoricalFlags,
                        bool sortValues);

}  // namespace ZFN_KIB
