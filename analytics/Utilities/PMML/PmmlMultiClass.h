// Multi-class (multinomial) logistic regression models in PMML.
//
// Writing: the multi-class trainer hands genPmml (PmmlRegression.h) a names
// table whose last column lists one labelled coefficient name per row
// ("name__KIB_LABEL_DELIMIT__class", the coefficient of row r at index r + 1
// of the coefficient array). genPmml writes that model as a classification
// RegressionModel with normalizationMethod "softmax": one RegressionTable per
// class (targetCategory = the class, in order of first appearance), the
// "__KIB_TRUE_INTERCEPT__" coefficient as the table's intercept, plain names
// as NumericPredictor (exponent 1) and "variable__KIB_KEY_DELIMIT__level"
// names as CategoricalPredictor (variable, level). The data dictionary lists
// the variables (continuous doubles, categorical strings with their levels)
// and, last, the target (the names table's first column) with the classes.
// P(class k) = exp(z_k) / sum_j exp(z_j) for every standard PMML consumer.
//
// Reading: readMultiClassPmml accepts that form and the older labelled form
// (one table, categorical predictor "MODEL" whose values are the labelled
// names) and gives the same coefficient rows for both; MultiClassScorer
// scores rows from them, so both forms score bit for bit alike.
#pragma once

#include "Utilities/Kits/Constants.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/PMML/PmmlRegression.h"
#include "Utilities/PMML/PmmlRegressionParser.h"

namespace ZFN_KIB {

inline constexpr const char* kMcLabelDelimit = LABEL_DELIMIT;
inline constexpr const char* kMcKeyDelimit = KEY_DELIMIT;
inline constexpr const char* kMcTrueIntercept = TRUE_INTERCEPT;
inline constexpr const char* kMcDummyIntercept = DUMMY_INTERCEPT;

// One coefficient of a multi-class model: the coefficient name (a numeric
// variable, "variable__KIB_KEY_DELIMIT__level" or "__KIB_TRUE_INTERCEPT__"),
// the class label and the weight.
struct MultiClassCoefficient {
  std::string name;
  std::string label;
  double weight = 0.0;
  bool operator==(const MultiClassCoefficient& o) const {
    return name == o.name && label == o.label && weight == o.weight;
  }
};

// Splits labelled names "name__KIB_LABEL_DELIMIT__class" (at the first
// delimiter) into coefficient rows, pairing entry r with weights[r]. A name
// without the delimiter raises ERR_KIB_COMM_PMML_ERR (REASON
// "CoefficientTable").
std::vector<MultiClassCoefficient> splitLabelledCoefficients(const std::vector<std::string>& labelled,
                                                             const std::vector<double>& weights);

// The model element of the softmax form.
class MultiClassRegressionModel : public PmmlModel {
public:
  struct Table {
    std::string label;
    double intercept = 0.0;
    std::vector<std::pair<std::string, double>> numeric;                              // variable, coefficient
    std::vector<std::pair<std::pair<std::string, std::string>, double>> categorical;  // (variable, level), coefficient
  };
  // The tables are built from the rows: classes and predictors in order of
  // first appearance; a repeated (name, class) pair keeps its last weight.
  MultiClassRegressionModel(int version, qtk::allocator* allocator, std::string targetField,
                            PmmlDataDictionary* dictionary, const std::vector<MultiClassCoefficient>& rows);
  int toXML(std::ostream& os) override { return genMdlXML(os); }
  int genMdlXML(std::ostream& os);
  // Fills an empty dictionary: the variables in order of first appearance
  // (numeric: continuous double; categorical: string with its levels),
  // then the target with the class labels.
  void fillDictionary(PmmlDataDictionary& dict) const;

  std::string m_targetField;
  std::vector<Table> m_tables;
  std::vector<std::string> m_variables;                      // order of first appearance
  std::map<std::string, std::vector<std::string>> m_levels;  // categorical variable -> levels
};

// The softmax-form document text for coefficient rows (what genPmml writes
// for a labelled names table).
std::string genMultiClassPmmlText(const std::vector<MultiClassCoefficient>& rows, const std::string& targetField);

// Reads a classification RegressionModel table by table: per table
// "targetCategory" and "intercept" are mandatory; numeric predictors must
// have exponent 1 (or none). Rows come out in document order, the intercept
// of each table first under "__KIB_TRUE_INTERCEPT__".
class PmmlSoftmaxRegressionModelState : public PmmlRegressionStateBase {
public:
  PmmlSoftmaxRegressionModelState(int version, std::vector<MultiClassCoefficient>& rows);
  void startCategoricalPredictor(SAX::AttributeList* a);
  void endCategoricalPredictor(void*) {}

protected:
  void readTable(SAX::AttributeList* a) override;
  void readNumeric(SAX::AttributeList* a) override;

private:
  std::vector<MultiClassCoefficient>& m_rows;
  std::string m_label;
  static const KoltBase::XmlParserTagFnTableEntry aTagFnTable[];
  static const KoltBase::XmlTagSet* aTagFnSortedTable;
};

// Reads a multi-class model text of either form into coefficient rows. A
// text that does not parse raises ERR_KIB_COMM_PMML_ERR with REASON
// `reason`; a labelled text without the "MODEL" predictor likewise.
std::vector<MultiClassCoefficient> readMultiClassPmml(const std::string& text, const std::string& reason);

// Scores rows with the coefficient rows of one model. The rows are ordered
// by (name, class) first, so the same coefficients score alike whatever
// order they came in. Classes are numbered in byte order of their labels
// unless the caller gives their order.
// Per row: z_k = sum over the variables (in name order) of x * w, plus the
// class's intercept; m = max(-1e9, max z); p_k = exp(z_k - m) / sum exp(z_j - m);
// the predicted class is the first with the largest probability.
class MultiClassScorer {
public:
  struct Feature {
    std::string variable;  // numeric variable, or categorical variable
    std::string level;     // empty for numeric
    bool categorical = false;
    std::vector<double> weights;  // per class
  };

  explicit MultiClassScorer(std::vector<MultiClassCoefficient> rows);
  // The same from n rows, the weights and intercepts in `allocator`. With
  // `labelOrder` (every label of the rows once) the classes are numbered in
  // that order instead of byte order.
  MultiClassScorer(const MultiClassCoefficient* rows, std::size_t n, qtk::allocator& allocator,
                   const std::vector<std::string>* labelOrder = nullptr);
  const std::vector<std::string>& labels() const { return m_labels; }
  // The model's features in name order (a categorical feature is one level).
  const std::vector<Feature>& features() const { return m_features; }
  // Numeric variables by name; categorical variables' values as text (a
  // level the model does not know contributes nothing). A variable of the
  // model missing from the row raises ERR_KIB_CLASSIFY_DIM_DISAGREE (TAB
  // "CoefficientTable"). Returns the predicted class index; probabilities
  // get one entry per class.
  std::size_t score(const std::map<std::string, double>& numeric, const std::map<std::string, std::string>& categorical,
                    std::vector<double>& probabilities) const;
  // The same rule over a block of rows: x holds the rows' values feature
  // after feature (column j, in features() order, at x + j rows; 1 or 0
  // for a categorical level); work is scratch. predicted receives one class
  // index per row; when not null, predictedProbability the probability of
  // that class per row and probabilities rows x classes values, row after
  // row.
  void scoreColumns(const double* x, std::size_t rows, std::vector<double>& work, std::uint32_t* predicted,
                    double* predictedProbability, double* probabilities) const;
  // The two halves of scoreColumns, for callers that keep the scores of
  // many rows. blockScores: the rows' sums of x * w per class into S (x's
  // column j at x + j xStride, S's class c at S + c sStride); a row's sums
  // do not depend on the other rows. chooseClasses: the intercepts added to
  // such sums (class c at S + c stride), then the probabilities and the
  // predicted class of the rows as scoreColumns gives them; S is
  // overwritten and sums is one value of scratch per row.
  void blockScores(const double* x, std::size_t xStride, std::size_t rows, double* S, std::size_t sStride) const;
  void chooseClasses(double* S, std::size_t stride, std::size_t rows, double* sums, std::uint32_t* predicted,
                     double* predictedProbability, double* probabilities) const;

private:
  void build(const MultiClassCoefficient* rows, std::size_t n, const std::vector<std::string>* labelOrder = nullptr);

  std::vector<std::string> m_labels;
  std::vector<Feature> m_features;   // name order
  qtk::vector<double> m_intercepts;  // per class
  qtk::vector<double> m_weights;     // features x classes, column-major
};

}  // namespace ZFN_KIB
