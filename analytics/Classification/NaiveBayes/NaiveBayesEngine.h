// The naive Bayes classifier: class prior (class counts) plus one conditional
// model per attribute: Laplace-smoothed counts for categorical attributes
// (integer or string values, or the interval labels of a discretized
// continuous column), one Gaussian per class for continuous attributes.
//
// Training reads a table whose last column is the class label; class and
// value codes are 0, 1, 2 ... in order of first appearance. Prediction reads
// a table whose column 0 is the row identifier and columns 1 .. A the
// attributes in training order, and scores each class by
//   ln(Nc / n) + sum over attributes of ln P(value | class).
//
// States: trained (after train: the writers in NaiveBayesModelText.h read it),
// built (after the model tables are filled and build() ran, or after
// prepareForPrediction() on a trained engine). Prediction runs in the built
// state and only reads the engine: every call writes its own
// NaiveBayesPrediction, so one kept engine serves concurrent calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Classification/NaiveBayes/NaiveBayesTrainingData.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

// Attribute data types, stored as "ColType" in the models.
enum NBCDataType : std::int32_t {
  NBC_INTEGER_CATEGORICAL = 0,
  NBC_STRING_CATEGORICAL = 1,  // also the class label
  NBC_NOT_MODELLED = 2,        // never produced; scores as probability 0
  NBC_CONTINUOUS = 3,
  NBC_DISCRETIZED = 4
};

// ERR_KIB_CLASSIFY_INVALID_MODEL: a model text or table that does not fit together.
[[noreturn]] void raiseInvalidNaiveBayesModel();

class CPriorProb {
public:
  // From training label codes.
  void dataTraining(const int* labels, std::uint32_t n);
  // From a model's class counts.
  void setCounts(std::vector<std::int32_t> counts);
  std::int32_t getClassCount(int k) const { return k < 0 ? 0 : m_counts[static_cast<std::size_t>(k)]; }
  std::uint32_t rowCount() const { return m_n; }
  std::uint32_t classCount() const { return m_K; }
  const std::vector<std::int32_t>& counts() const { return m_counts; }

private:
  std::uint32_t m_n = 0;
  std::uint32_t m_K = 0;
  std::vector<std::int32_t> m_counts;
};

class CCondProbBase {
public:
  explicit CCondProbBase(std::shared_ptr<const CPriorProb> prior) : m_prior(std::move(prior)) {}
  virtual ~CCondProbBase() = default;
  const CPriorProb& prior() const { return *m_prior; }

protected:
  std::shared_ptr<const CPriorProb> m_prior;
};

class CCondProbCategorical final : public CCondProbBase {
public:
  CCondProbCategorical(std::shared_ptr<const CPriorProb> prior, double laplace)
      : CCondProbBase(std::move(prior)), m_laplace(laplace) {}
  // counts: V x K entries, value v with class k at v * K + k.
  CCondProbCategorical(std::shared_ptr<const CPriorProb> prior, double laplace, std::vector<std::int32_t> counts);

  void dataTraining(const int* values, const int* labels, std::uint32_t n);
  // (count + L) / (V L + Nc); the prior Nc / n for an unknown value (< 0 or
  // >= V); 0 for a class outside [0, K).
  double getCondProb(int value, int cls) const;
  std::int32_t getCondCount(int value, int cls) const;
  std::uint32_t valueCount() const { return m_V; }

private:
  std::uint32_t m_V = 0;
  double m_laplace;
  std::vector<std::int32_t> m_counts;
};

class CCondProbContinuous final : public CCondProbBase {
public:
  explicit CCondProbContinuous(std::shared_ptr<const CPriorProb> prior) : CCondProbBase(std::move(prior)) {}
  CCondProbContinuous(std::shared_ptr<const CPriorProb> prior, std::vector<double> means,
                      std::vector<double> deviations);

  // Class means; deviations sqrt(sample variance + 1e-9) (sqrt(1e-9) for a
  // class of one row).
  void dataTraining(const double* values, const int* labels, std::uint32_t n);
  // Normal density of the class; a NaN value, a deviation that is not
  // positive and finite or a mean that is not finite raise the library's
  // error of the statistics functions.
  double getCondProb(double x, int cls) const;
  const std::vector<double>& means() const { return m_means; }
  const std::vector<double>& deviations() const { return m_deviations; }

private:
  std::vector<double> m_means;
  std::vector<double> m_deviations;
};

// One call's prediction output; the per-row columns live in the allocator the
// call predicts in.
struct NaiveBayesPrediction {
  template <class T>
  using Column = std::vector<T, qtk::stl_allocator<T>>;
  explicit NaiveBayesPrediction(qtk::allocator& allocator)
      : classes(qtk::stl_allocator<std::int32_t>(allocator)),
        best(qtk::stl_allocator<double>(allocator)),
        scores(qtk::stl_allocator<double>(allocator)) {}
  Column<std::int32_t> classes;  // predicted class code per row
  Column<double> best;           // the log score of the predicted class per row
  Column<double> scores;         // row r's K log scores at r * K .. r * K + K - 1 (kept only when asked)
};

class CNaiveBayesTandP {
public:
  CNaiveBayesTandP(qtk::allocator& allocator, double laplace, bool discretize);
  virtual ~CNaiveBayesTandP() = default;
  CNaiveBayesTandP(const CNaiveBayesTandP&) = delete;
  CNaiveBayesTandP& operator=(const CNaiveBayesTandP&) = delete;

  // Columns 0 .. p-2 are the attributes, p-1 the class; categorical[j] makes
  // integer column j categorical.
  void train(const KoltCommonObjects::InternalTable* table, std::uint32_t rows, std::uint32_t columns,
             const std::vector<bool>& categorical, int threads);

  // Column 0 the row identifier, columns 1 .. attributes the attributes.
  void predict(const KoltCommonObjects::InternalTable* table, std::uint32_t rows, std::uint32_t attributes, int threads,
               bool keepScores, NaiveBayesPrediction& out) const;
  // predict with scores kept into `out`; the class names in class-code order.
  void getProbability(std::vector<std::string>& classNames, NaiveBayesPrediction& out,
                      const KoltCommonObjects::InternalTable* table, std::uint32_t rows, std::uint32_t attributes,
                      int threads) const;

  // Turns the loaded model tables (valueMaps, modelTexts, predictionTypes)
  // into the prior and the conditional models; a model that does not fit
  // together raises ERR_KIB_CLASSIFY_INVALID_MODEL.
  void build();
  // Fills the prediction tables of a trained engine from its own counts.
  void prepareForPrediction();

  qtk::allocator& allocator() const { return *m_allocator; }
  double laplace() const { return m_laplace; }
  void setLaplace(double laplace) { m_laplace = laplace; }
  bool discretize() const { return m_discretize; }
  std::uint32_t attributeCount() const { return m_attributeCount; }
  std::uint32_t classCount() const { return m_prior ? m_prior->classCount() : 0; }
  const CPriorProb& prior() const { return *m_prior; }
  const CCondProbBase* conditional(std::uint32_t i) const { return m_conditionals[i].get(); }
  const NaiveBayesTrainingData& trainingData() const { return m_training; }
  const std::vector<std::string>& classNames() const { return m_classNames; }
  NBCDataType predictionType(std::uint32_t i) const { return predictionTypes[i]; }

  // Model tables filled by loading (one entry per attribute, the class last):
  // value text -> code; per value (or mean/deviation) row the K numbers as
  // text; the data type of each entry (the class entry 1).
  std::vector<std::map<std::string, int>> valueMaps;
  std::vector<std::vector<std::vector<std::string>>> modelTexts;
  std::vector<NBCDataType> predictionTypes;

private:
  struct Lookup;
  void rowPredict(std::uint32_t attributes, std::uint64_t first, std::uint64_t end, bool keepScores,
                  const Lookup& lookup, NaiveBayesPrediction& out) const;
  void buildDiscretizations();

  qtk::allocator* m_allocator;
  double m_laplace;
  bool m_discretize;
  std::shared_ptr<CPriorProb> m_prior;
  std::vector<std::shared_ptr<CCondProbBase>> m_conditionals;
  std::uint32_t m_attributeCount = 0;
  NaiveBayesTrainingData m_training;
  std::vector<std::string> m_classNames;
  std::vector<std::shared_ptr<Discretization<double>>> m_predictionDiscretizations;
};

}  // namespace ZFN_KIB
