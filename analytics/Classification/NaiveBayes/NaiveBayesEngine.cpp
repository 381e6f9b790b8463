/*
 * Trains a naive Bayes classifier from a table, or rebuilds one from model texts, and scores the
 * rows of another table with it. Training maps the class column to codes first, counts the prior
 * from them, and then fits one conditional model per attribute in parallel; build() reaches the
 * same prior and conditionals by parsing and checking loaded texts. Prediction needs the
 * prediction types and value maps, so a trained engine must pass through prepareForPrediction()
 * before predict(). predict() turns the models into lookup tables shared by its jobs, and
 * rowPredict() fills a separate range of rows per job in the caller's output.
 */
#include "Classification/NaiveBayes/NaiveBayesEngine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include <boost/math/constants/constants.hpp>
#include <boost/math/distributions/normal.hpp>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Classification/DecisionTree/DataContainer/impl/DupDataVisitor.h"
#include "Classification/DecisionTree/DataContainer/impl/ValueMappingVisitor.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/PMML/Pmml.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
// min(items, threads) jobs of the first items mod jobs one longer; one empty
// job for no items
std::uint64_t naiveBayesJobCount(std::uint64_t items, int threads) {
  // A thread count of zero or less counts as one. So 10 items on 4 threads give 4 jobs, and 3
  // items on 8 threads give 3.
  const std::uint64_t t = static_cast<std::uint64_t>(std::max(threads, 1));
  return items == 0 ? 1 : std::min(items, t);
}
}  // namespace

namespace {

// Accepts a text only if the number uses it up to its end and fits 0 .. 2147483647. "12" passes,
// while "", "12x", "-1" and "2147483648" raise the invalid model error.
std::int32_t nbParseCount(const std::string& text) {
  // strtoll reports overflow through errno and leaves an old value standing on success, so errno
  // is cleared first.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || errno != 0 || v < 0 ||
      v > std::numeric_limits<std::int32_t>::max())
    raiseInvalidNaiveBayesModel();
  return static_cast<std::int32_t>(v);
}

// Checks the form of the text but not its range: "inf", "nan" or an overflowing number comes back
// as a non-finite double. predict() marks a class with such a mean or deviation as not valid and
// sends it to the checked density.
double nbParseReal(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) raiseInvalidNaiveBayesModel();
  return v;
}

// The most negative finite double. It replaces a sum that is no longer finite, so a score can
// still be compared and stored as an ordinary number.
constexpr double kNbLowestScore = -1.7976931348623157e308;
// rows whose codes and values a prediction job reads at a time
constexpr std::uint64_t kNbPredictBlock = 2048;

}  // namespace

void raiseInvalidNaiveBayesModel() { KIB_RAISE(ERR_KIB_CLASSIFY_INVALID_MODEL); }

// ---- probability objects ----------------------------------------------------

void CPriorProb::dataTraining(const int* labels, std::uint32_t n) {
  // The row count is set even for no rows, while the class count and the counts then keep their
  // earlier state.
  m_n = n;
  if (n == 0) return;
  std::uint32_t K = 0;
  // The class count is the largest code plus one, so codes must not be negative. Labels 0, 1, 0, 2
  // give K = 3 and the counts 2, 1, 1.
  for (std::uint32_t r = 0; r < n; ++r) K = std::max(K, static_cast<std::uint32_t>(labels[r]) + 1);
  m_K = K;
  m_counts.assign(K, 0);
  for (std::uint32_t r = 0; r < n; ++r) ++m_counts[static_cast<std::uint32_t>(labels[r])];
}

// Expects counts that are not negative, as nbParseCount delivers them; a negative one would turn
// into a huge unsigned number in the sum.
void CPriorProb::setCounts(std::vector<std::int32_t> counts) {
  // Summed in 64 bits because the total may pass 32 bits: three counts of 2147483647 would wrap in
  // a 32-bit sum instead of being refused.
  std::uint64_t n = 0;
  for (const std::int32_t c : counts) n += static_cast<std::uint64_t>(c);
  if (n > std::numeric_limits<std::uint32_t>::max()) raiseInvalidNaiveBayesModel();
  m_n = static_cast<std::uint32_t>(n);
  // The size is read before the vector is moved away in the next step.
  m_K = static_cast<std::uint32_t>(counts.size());
  m_counts = std::move(counts);
}

CCondProbCategorical::CCondProbCategorical(std::shared_ptr<const CPriorProb> prior, double laplace,
                                           std::vector<std::int32_t> counts)
    : CCondProbBase(std::move(prior)), m_laplace(laplace), m_counts(std::move(counts)) {
  // Reads the class count through m_prior, since the parameter has already been moved from. The
  // prior must hold its counts by now, because V follows from them: 12 counts with K = 3 mean 4
  // values.
  const std::uint32_t K = m_prior->classCount();
  m_V = K == 0 ? 0 : static_cast<std::uint32_t>(m_counts.size() / K);
}

// The prior must have been counted from the same labels, because its class count sets the row
// width of the count table.
void CCondProbCategorical::dataTraining(const int* values, const int* labels, std::uint32_t n) {
  if (n == 0) return;
  // Starts from the present V, so training again can widen the table but not shrink it; the counts
  // themselves start again at zero.
  std::uint32_t V = m_V;
  for (std::uint32_t r = 0; r < n; ++r) V = std::max(V, static_cast<std::uint32_t>(values[r]) + 1);
  m_V = V;
  const std::uint32_t K = m_prior->classCount();
  m_counts.assign(static_cast<std::size_t>(V) * K, 0);
  for (std::uint32_t r = 0; r < n; ++r)
    ++m_counts[static_cast<std::size_t>(values[r]) * K + static_cast<std::uint32_t>(labels[r])];
}

// With L = 1, V = 3, a class of 4 rows and a value seen once in it, the result is (1 + 1) / (3 * 1
// + 4) = 2/7. Without smoothing, a value not seen with the class gives 0, which rowPredict()
// refuses to score.
double CCondProbCategorical::getCondProb(int value, int cls) const {
  const std::uint32_t K = m_prior->classCount();
  if (cls < 0 || static_cast<std::uint32_t>(cls) >= K) return 0.0;
  // Held as a double so that the divisions below are not integer divisions.
  const double Nc = m_prior->getClassCount(cls);
  // An unknown value has no row in the table. For a class with 4 of 10 rows it gives 0.4.
  if (value < 0 || static_cast<std::uint32_t>(value) >= m_V) return Nc / m_prior->rowCount();
  const double count = m_counts[static_cast<std::size_t>(value) * K + static_cast<std::uint32_t>(cls)];
  return (count + m_laplace) / (m_V * m_laplace + Nc);
}

// The raw count without smoothing. A result of 0 can mean either a pair that did not occur or an
// index out of range.
std::int32_t CCondProbCategorical::getCondCount(int value, int cls) const {
  const std::uint32_t K = m_prior->classCount();
  if (value < 0 || static_cast<std::uint32_t>(value) >= m_V || cls < 0 || static_cast<std::uint32_t>(cls) >= K)
    return 0;
  return m_counts[static_cast<std::size_t>(value) * K + static_cast<std::uint32_t>(cls)];
}

// Takes the vectors as they are; getCondProb() indexes them by class code, so both need one entry
// per class of the prior. build() checks this before it constructs the object.
CCondProbContinuous::CCondProbContinuous(std::shared_ptr<const CPriorProb> prior, std::vector<double> means,
                                         std::vector<double> deviations)
    : CCondProbBase(std::move(prior)), m_means(std::move(means)), m_deviations(std::move(deviations)) {}

// Works in two passes, because the squared distances need the finished means. Values 1 and 3 of
// one class give mean 2, a squared sum of 2 and a sample variance of 2 / (2 - 1) = 2.
void CCondProbContinuous::dataTraining(const double* values, const int* labels, std::uint32_t n) {
  if (n == 0) return;
  const std::uint32_t K = m_prior->classCount();
  m_means.assign(K, 0.0);
  m_deviations.assign(K, 0.0);
  for (std::uint32_t r = 0; r < n; ++r) m_means[static_cast<std::uint32_t>(labels[r])] += values[r];
  // Divides by the prior's class counts, so the prior must come from these same labels and each
  // class must have a row.
  for (std::uint32_t k = 0; k < K; ++k) m_means[k] /= m_prior->getClassCount(static_cast<int>(k));
  for (std::uint32_t r = 0; r < n; ++r) {
    const std::uint32_t k = static_cast<std::uint32_t>(labels[r]);
    const double d = values[r] - m_means[k];
    m_deviations[k] += d * d;
  }
  for (std::uint32_t k = 0; k < K; ++k) {
    const std::int32_t c = m_prior->getClassCount(static_cast<int>(k));
    // A class with one row has no sample variance; the division by c - 1 would be a division by
    // zero.
    const double variance = c == 1 ? 0.0 : m_deviations[k] / (c - 1);
    // The small addend keeps the deviation above zero when the values of a class are all equal,
    // since a normal density needs a positive deviation.
    m_deviations[k] = std::sqrt(variance + 1e-9);
  }
}

double CCondProbContinuous::getCondProb(double x, int cls) const {
  if (cls < 0 || static_cast<std::uint32_t>(cls) >= m_prior->classCount()) return 0.0;
  const std::size_t k = static_cast<std::size_t>(cls);
  // The distribution is constructed inside the lambda because its constructor already checks the
  // mean and the deviation, so those errors pass through boostCall as well.
  return STAT::boostCall(
      [&] { return boost::math::pdf(boost::math::normal_distribution<double>(m_means[k], m_deviations[k]), x); });
}

// ---- engine -----------------------------------------------------------------------

CNaiveBayesTandP::CNaiveBayesTandP(qtk::allocator& allocator, double laplace, bool discretize)
    : m_allocator(&allocator), m_laplace(laplace), m_discretize(discretize), m_training("data", allocator) {}

// The order of steps matters: copy the columns, map the class label to codes, count the prior,
// discretize if asked, map the attributes, then fit the conditionals. Later steps read the codes
// that earlier ones produce.
void CNaiveBayesTandP::train(const KoltCommonObjects::InternalTable* table, std::uint32_t rows, std::uint32_t columns,
                             const std::vector<bool>& categorical, int threads) {
  // Without a column there is no label, and columns - 1 would wrap around.
  if (columns == 0) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", table->getName());
  const std::uint32_t label = columns - 1;
  m_attributeCount = label;
  m_training.fieldCount = columns;
  m_training.labelIndex = label;
  KIBDataContainer& container = m_training.container();
  for (std::uint32_t j = 0; j < columns; ++j) {
    const KoltCommonObjects::ColumnBase* column = table->getColumn(j);
    // The engine defines no result for null cells (the driver refuses them).
    if (column->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", column->getName());
    FieldDefinition def;
    def.id = j;
    def.name = std::string(column->getName());
    if (j == label) {
      def.opType = FieldTypes::CATEGORICAL;
      def.dataType = FieldTypes::STRING;
      def.target = 1;
    } else {
      // String columns are categorical regardless of the flags. An integer column needs its flag,
      // and a flag vector that is too short counts as not set; the remaining columns are read as
      // continuous doubles.
      const int type = getDataTypeOfColumn(column);
      if (type == FieldTypes::STRING) {
        def.opType = FieldTypes::CATEGORICAL;
        def.dataType = FieldTypes::STRING;
      } else if (type == FieldTypes::INTEGER && j < categorical.size() && categorical[j]) {
        def.opType = FieldTypes::CATEGORICAL;
        def.dataType = FieldTypes::INTEGER;
      } else {
        def.opType = FieldTypes::CONTINUOUS;
        def.dataType = FieldTypes::DOUBLE;
      }
    }
    if (container.createAppend(def) == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  }
  // Given its full size at once, because the items keep pointers to its elements and growth could
  // move them.
  std::vector<int> columnIndex(columns);
  std::vector<KIBDataContainer::Pair> items;
  for (std::uint32_t j = 0; j < columns; ++j) {
    columnIndex[j] = static_cast<int>(j);
    items.emplace_back(j, &columnIndex[j]);
  }
  // the rows' values and codes, asked for before they are copied
  container.requireRows(rows);
  DupDataVisitor dup(table);
  container.accept(&dup, items, threads);

  m_training.dataTypes.assign(columns, NBC_STRING_CATEGORICAL);
  for (std::uint32_t j = 0; j < columns; ++j) {
    // The data type set in the field definitions above decides the model type; for double fields
    // the discretize option chooses between intervals and a Gaussian.
    const std::int32_t dt = container.field(j)->getDefinition().dataType;
    m_training.dataTypes[j] = dt == FieldTypes::INTEGER  ? NBC_INTEGER_CATEGORICAL
                              : dt == FieldTypes::STRING ? NBC_STRING_CATEGORICAL
                              : m_discretize             ? NBC_DISCRETIZED
                                                         : NBC_CONTINUOUS;
  }
  m_training.discretizations.assign(label, nullptr);

  int release = 1;
  ValueMappingVisitor mapping(*m_allocator);
  // The label is mapped alone and first, because the prior and the discretization below need the
  // class codes before the attributes can be handled.
  container.accept(&mapping, {KIBDataContainer::Pair(label, &release)}, 1);
  m_training.removeHeadField();

  m_prior = std::make_shared<CPriorProb>();
  const qtk::vector<int>& labels = m_training.getDataVector(label);
  m_prior->dataTraining(labels.data(), rows);

  // Must run between the two mapping passes: it takes the number of distinct classes from the
  // first, and the second gives the discretized attributes the codes that the categorical models
  // count.
  if (m_discretize) {
    const TransformationBase* t = m_training.getFieldWrapperInt(label).getTransformation();
    if (t == nullptr) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Transformation Error.");
    m_training.discretizeContinuous(static_cast<int>(getDistinct(t)), threads);
  }
  std::vector<KIBDataContainer::Pair> attributes;
  for (std::uint32_t j = 0; j < label; ++j) attributes.emplace_back(j, &release);
  container.accept(&mapping, attributes, threads);
  m_training.removeHeadField();

  // Given its full size before the jobs start, so each job writes its own slots and the vector
  // does not grow under another job.
  m_conditionals.assign(label, nullptr);
  const qtk::vector<int>& codes = m_training.getDataVector(label);
  // One job fits a range of attributes. The jobs share the class codes and the finished prior,
  // which they only read.
  runRanges(label, naiveBayesJobCount(label, threads), RangeJobTexts{"CNaiveBayesTandP::ColTrainParallel"},
            [&](std::uint64_t first, std::uint64_t end, std::uint64_t) {
              for (std::uint64_t i = first; i < end; ++i) {
                kibPollCancel();
                const std::uint32_t a = static_cast<std::uint32_t>(i);
                if (m_training.dataTypes[a] == NBC_CONTINUOUS) {
                  auto model = std::make_shared<CCondProbContinuous>(m_prior);
                  model->dataTraining(m_training.getFieldWrapperDouble(a).values().data(), codes.data(), rows);
                  m_conditionals[a] = model;
                } else {
                  auto model = std::make_shared<CCondProbCategorical>(m_prior, m_laplace);
                  model->dataTraining(m_training.getDataVector(a).data(), codes.data(), rows);
                  m_conditionals[a] = model;
                }
              }
            });
}

// Needs m_attributeCount, predictionTypes and valueMaps to be set. The interval objects are
// rebuilt from the label texts in the value maps, in the map's text order; prediction later looks
// up the text they return in the same map. Attributes of other types keep a null entry.
void CNaiveBayesTandP::buildDiscretizations() {
  const std::uint32_t A = m_attributeCount;
  m_predictionDiscretizations.assign(A, nullptr);
  for (std::uint32_t i = 0; i < A; ++i) {
    if (predictionTypes[i] != NBC_DISCRETIZED) continue;
    std::vector<qtk_adp::basic_string<char>> labels;
    for (const auto& [text, code] : valueMaps[i]) labels.emplace_back(text.c_str());
    auto d = std::make_shared<Discretization<double>>(*m_allocator);
    if (!d->doDiscretization(labels.data(), static_cast<unsigned>(labels.size()))) raiseInvalidNaiveBayesModel();
    m_predictionDiscretizations[i] = d;
  }
}

void CNaiveBayesTandP::build() {
  // The three tables must have one entry per attribute plus the class. An empty model is refused
  // first, as the subtraction below would wrap.
  if (modelTexts.empty() || valueMaps.size() != modelTexts.size() || predictionTypes.size() != modelTexts.size())
    raiseInvalidNaiveBayesModel();
  const std::uint32_t A = static_cast<std::uint32_t>(modelTexts.size() - 1);
  const auto& classEntry = modelTexts[A];
  // The class entry is a single row with the K class counts; K taken from it is the required width
  // of the other rows.
  if (classEntry.size() != 1 || classEntry[0].empty()) raiseInvalidNaiveBayesModel();
  const std::size_t K = classEntry[0].size();
  // Class codes 0 .. K-1, each named once.
  const auto& classMap = valueMaps[A];
  // K names with K different codes in 0 .. K-1 leave no gap, so m_classNames is filled completely.
  // With K = 2, codes 0 and 1 pass, while 0 and 0 raise the error.
  if (classMap.size() != K) raiseInvalidNaiveBayesModel();
  m_classNames.assign(K, std::string());
  std::vector<bool> named(K, false);
  for (const auto& [name, code] : classMap) {
    if (code < 0 || static_cast<std::size_t>(code) >= K || named[static_cast<std::size_t>(code)])
      raiseInvalidNaiveBayesModel();
    named[static_cast<std::size_t>(code)] = true;
    m_classNames[static_cast<std::size_t>(code)] = name;
  }
  std::vector<std::int32_t> classCounts;
  for (const std::string& t : classEntry[0]) classCounts.push_back(nbParseCount(t));
  // Set before buildDiscretizations(), which loops over this count.
  m_attributeCount = A;
  for (std::uint32_t i = 0; i < A; ++i) {
    const NBCDataType type = predictionTypes[i];
    if (type != NBC_INTEGER_CATEGORICAL && type != NBC_STRING_CATEGORICAL && type != NBC_CONTINUOUS &&
        type != NBC_DISCRETIZED)
      raiseInvalidNaiveBayesModel();
  }
  buildDiscretizations();
  auto prior = std::make_shared<CPriorProb>();
  // The prior gets its counts before a conditional is constructed, since the categorical
  // constructor derives its value count from the prior's class count.
  prior->setCounts(std::move(classCounts));
  m_prior = prior;
  m_conditionals.assign(A, nullptr);
  for (std::uint32_t i = 0; i < A; ++i) {
    const auto& rows = modelTexts[i];
    if (predictionTypes[i] == NBC_CONTINUOUS) {
      // A continuous attribute has exactly two rows: the K means, then the K deviations.
      if (rows.size() != 2 || rows[0].size() != K || rows[1].size() != K) raiseInvalidNaiveBayesModel();
      std::vector<double> means, deviations;
      for (std::size_t k = 0; k < K; ++k) {
        means.push_back(nbParseReal(rows[0][k]));
        deviations.push_back(nbParseReal(rows[1][k]));
      }
      m_conditionals[i] = std::make_shared<CCondProbContinuous>(m_prior, std::move(means), std::move(deviations));
      continue;
    }
    // The rows are laid end to end, so the row number becomes the value code: with K = 3, row 2
    // and class 1 land at index 7.
    std::vector<std::int32_t> counts;
    for (const auto& row : rows) {
      if (row.size() != K) raiseInvalidNaiveBayesModel();
      for (const std::string& t : row) counts.push_back(nbParseCount(t));
    }
    // A code in the value map must point to an existing row of counts.
    for (const auto& [text, code] : valueMaps[i])
      if (code < 0 || static_cast<std::size_t>(code) >= rows.size()) raiseInvalidNaiveBayesModel();
    // The smoothing value is copied into the model here, so setLaplace() has an effect on
    // categorical attributes only if it is called before build().
    m_conditionals[i] = std::make_shared<CCondProbCategorical>(m_prior, m_laplace, std::move(counts));
  }
}

// Must follow train(). The prior and the conditionals stay as trained; what is added is the way
// from text to code, recovered by asking the training data for the original text of each code.
void CNaiveBayesTandP::prepareForPrediction() {
  const std::uint32_t A = m_attributeCount;
  const std::uint32_t K = classCount();
  predictionTypes.assign(A + 1, NBC_STRING_CATEGORICAL);
  valueMaps.assign(A + 1, {});
  m_classNames.assign(K, std::string());
  for (std::uint32_t k = 0; k < K; ++k) {
    m_classNames[k] = m_training.originText(A, NBC_STRING_CATEGORICAL, static_cast<int>(k));
    valueMaps[A].emplace(m_classNames[k], static_cast<int>(k));
  }
  for (std::uint32_t i = 0; i < A; ++i) {
    const auto type = static_cast<NBCDataType>(m_training.dataTypes[i]);
    predictionTypes[i] = type;
    // A continuous attribute is scored from its number and needs no value texts, so its map stays
    // empty.
    if (type == NBC_CONTINUOUS) continue;
    // The cast holds because train() creates a continuous model for NBC_CONTINUOUS and a
    // categorical one for the other types.
    const auto& model = static_cast<const CCondProbCategorical&>(*m_conditionals[i]);
    for (std::uint32_t v = 0; v < model.valueCount(); ++v)
      valueMaps[i].emplace(m_training.originText(i, type, static_cast<int>(v)), static_cast<int>(v));
  }
  // Comes last because it reads the types and value maps filled above.
  buildDiscretizations();
}

// Per attribute: how its cells are read and scored. Everything a row needs
// beyond its own cells is worked out once per call: the logarithms of the
// categorical probabilities per value code and class, the codes of the
// integer values of INTEGER columns, the terms of the class densities.
struct CNaiveBayesTandP::Lookup {
  // The pointers are borrowed from the engine and the table, so a Lookup must not outlive the
  // predict() call that fills it.
  struct Attribute {
    NBCDataType type = NBC_NOT_MODELLED;
    const KoltCommonObjects::ColumnBase* column = nullptr;
    const std::map<std::string, int>* values = nullptr;
    const CCondProbCategorical* categorical = nullptr;
    const CCondProbContinuous* continuous = nullptr;
    const Discretization<double>* discretization = nullptr;
    // Categorical: per code c (index c + 1; index 0 an unknown value) and
    // class k at (c + 1) * K + k, ln P(c | k) and whether P is below 1e-18.
    std::vector<double> logProbs;
    std::vector<char> tiny;
    // Categorical on an INTEGER column: the code of value v at v - intLow
    // (-1: no code), read from the column's values directly.
    bool intCodes = false;
    std::int64_t intLow = 0;
    std::vector<int> intCode;
    // Continuous on a DOUBLE column: the cells read directly.
    bool doubleCells = false;
    // Continuous: per class the density's 2 sd^2 and sd sqrt(2 pi), and
    // whether the class's mean and deviation are valid (else the checked
    // density, which raises the library's error).
    std::vector<double> twoVariance, scale;
    std::vector<char> valid;
  };
  std::vector<Attribute> attributes;
  std::vector<double> logPriors;
};

namespace {

// value -> code of the canonical integer texts among a categorical
// attribute's values (the text an INTEGER cell has); false when the values
// span too wide a range for a table.
bool nbIntegerCodes(const std::map<std::string, int>& values, std::int64_t& low, std::vector<int>& codes) {
  std::vector<std::pair<std::int64_t, int>> found;
  for (const auto& [text, code] : values) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Only texts that print back unchanged are taken: "7" passes, "007" and "+7" do not, because
    // an integer cell would not have such a text.
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || std::to_string(v) != text) continue;
    found.emplace_back(v, code);
  }
  low = 0;
  codes.clear();
  // No integer text at all still counts as success: the table is empty, and integer cells then get
  // code -1.
  if (found.empty()) return true;
  std::int64_t lo = found.front().first, hi = lo;
  for (const auto& [v, code] : found) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Limits the table to 4194304 entries. On false the caller leaves intCodes unset, and the cells
  // are looked up by their text instead.
  if (hi - lo >= (std::int64_t{1} << 22)) return false;
  low = lo;
  // Gaps stay at -1. Texts "5" and "7" with codes 0 and 1 give low = 5 and the table 0, -1, 1.
  codes.assign(static_cast<std::size_t>(hi - lo + 1), -1);
  for (const auto& [v, code] : found) codes[static_cast<std::size_t>(v - lo)] = code;
  return true;
}

}  // namespace

void CNaiveBayesTandP::predict(const KoltCommonObjects::InternalTable* table, std::uint32_t rows,
                               std::uint32_t attributes, int threads, bool keepScores,
                               NaiveBayesPrediction& out) const {
  // Fewer attributes than the model has are accepted, and the sum then covers just those. The
  // table needs one column more than that for the row identifier.
  if (!m_prior || attributes > m_attributeCount || table->getColumnCount() < attributes + 1u)
    raiseInvalidNaiveBayesModel();
  const std::uint32_t K = m_prior->classCount();
  Lookup lookup;
  // A double, so that the class share is not an integer division: 3 of 12 rows give ln 0.25, about
  // -1.386.
  const double n = m_prior->rowCount();
  for (std::uint32_t k = 0; k < K; ++k)
    lookup.logPriors.push_back(std::log(m_prior->getClassCount(static_cast<int>(k)) / n));
  lookup.attributes.resize(attributes);
  for (std::uint32_t j = 0; j < attributes; ++j) {
    Lookup::Attribute& a = lookup.attributes[j];
    a.type = predictionTypes[j];
    a.column = table->getColumn(j + 1);
    a.values = &valueMaps[j];
    if (a.type == NBC_CONTINUOUS) {
      // predictionTypes is a public member, so the actual class of the model is checked here and
      // not assumed from the type.
      a.continuous = dynamic_cast<const CCondProbContinuous*>(m_conditionals[j].get());
      if (a.continuous == nullptr) raiseInvalidNaiveBayesModel();
      a.doubleCells = a.column->getValueType() == KoltTypes::TYPE_DOUBLE;
      const double root = std::sqrt(2 * boost::math::constants::pi<double>());
      for (std::uint32_t k = 0; k < K; ++k) {
        // A missing mean or deviation becomes 0; a zero deviation makes the class not valid and
        // leads to the checked density.
        const double mean = k < a.continuous->means().size() ? a.continuous->means()[k] : 0.0;
        const double sd = k < a.continuous->deviations().size() ? a.continuous->deviations()[k] : 0.0;
        a.valid.push_back(sd > 0 && std::isfinite(sd) && std::isfinite(mean));
        a.twoVariance.push_back(2 * sd * sd);
        a.scale.push_back(sd * root);
      }
    } else if (a.type == NBC_INTEGER_CATEGORICAL || a.type == NBC_STRING_CATEGORICAL || a.type == NBC_DISCRETIZED) {
      a.categorical = dynamic_cast<const CCondProbCategorical*>(m_conditionals[j].get());
      if (a.categorical == nullptr) raiseInvalidNaiveBayesModel();
      if (a.type == NBC_DISCRETIZED) a.discretization = m_predictionDiscretizations[j].get();
      const std::uint32_t V = a.categorical->valueCount();
      // One row more than there are values, for the unknown value in front. With K = 3, cells 0 ..
      // 2 belong to it and code 0 with class 2 is at cell 5.
      a.logProbs.resize((static_cast<std::size_t>(V) + 1) * K);
      a.tiny.resize(a.logProbs.size());
      // The counter is signed because it starts at -1, the code of an unknown value.
      for (std::int64_t c = -1; c < static_cast<std::int64_t>(V); ++c)
        for (std::uint32_t k = 0; k < K; ++k) {
          const double p = a.categorical->getCondProb(static_cast<int>(c), static_cast<int>(k));
          const std::size_t at = static_cast<std::size_t>(c + 1) * K + k;
          a.logProbs[at] = std::log(p);
          // Only marked here. Whether the tiny probability is an error depends on a row really
          // having that value, which rowPredict() finds out.
          a.tiny[at] = std::fabs(p) < 1e-18;
        }
      if (a.type != NBC_DISCRETIZED && a.column->getValueType() == KoltTypes::TYPE_INT)
        a.intCodes = nbIntegerCodes(*a.values, a.intLow, a.intCode);
    }
  }
  // the predicted classes and scores, the K scores of every row when kept,
  // and each job's block of value codes, values and integer cells
  const std::uint64_t jobs = naiveBayesJobCount(rows, threads);
  // Asks for the output and the block buffers together before anything is allocated. The sizes are
  // multiplied as long double, so large row counts do not wrap.
  kibRequireMemory(out.classes.get_allocator().get_allocator(),
                   static_cast<long double>(rows) * (sizeof(std::int32_t) + sizeof(double)) +
                       (keepScores ? static_cast<long double>(rows) * K * sizeof(double) : 0.0L) +
                       static_cast<long double>(jobs) *
                           static_cast<long double>(std::min<std::uint64_t>(kNbPredictBlock, rows)) *
                           (attributes * (sizeof(int) + sizeof(double)) + sizeof(std::int32_t)),
                   "the predictions of " + std::to_string(rows) + " rows");
  // The output has its full size before the jobs start; they write to separate rows, so they need
  // no lock.
  out.classes.assign(rows, 0);
  out.best.assign(rows, 0.0);
  if (keepScores)
    out.scores.assign(static_cast<std::size_t>(rows) * K, 0.0);
  else
    out.scores.clear();
  runRanges(rows, jobs, RangeJobTexts{"CNaiveBayesTandP::RowPredictParallel"},
            [&](std::uint64_t first, std::uint64_t end, std::uint64_t) {
              rowPredict(attributes, first, end, keepScores, lookup, out);
            });
}

// Works block by block in two steps: first it reads the cells of the block column by column into
// codes and values, then it scores the rows from these buffers, so a cell is not read again for
// each class.
void CNaiveBayesTandP::rowPredict(std::uint32_t attributes, std::uint64_t first, std::uint64_t end, bool keepScores,
                                  const Lookup& lookup, NaiveBayesPrediction& out) const {
  const std::uint32_t K = m_prior->classCount();
  // A range of 5000 rows is read in blocks of 2048, 2048 and 904. For an empty range the block
  // size is 0, but then the loop below does not start.
  const std::uint64_t blockRows = std::min(kNbPredictBlock, end - first);
  // Per attribute the block's value codes (categorical) or values, in the
  // call's allocator.
  qtk::allocator& allocator = out.classes.get_allocator().get_allocator();
  std::vector<int, qtk::stl_allocator<int>> codeBlock(attributes * blockRows, -1, qtk::stl_allocator<int>(allocator));
  std::vector<double, qtk::stl_allocator<double>> valueBlock(attributes * blockRows, 0.0,
                                                             qtk::stl_allocator<double>(allocator));
  std::vector<int*> codes(attributes);
  std::vector<double*> xs(attributes);
  for (std::uint32_t j = 0; j < attributes; ++j) {
    codes[j] = codeBlock.data() + j * blockRows;
    xs[j] = valueBlock.data() + j * blockRows;
  }
  std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> ints(blockRows, 0,
                                                                   qtk::stl_allocator<std::int32_t>(allocator));
  KoltUtils::BitVector nulls;
  std::string text;
  // Gives -1 for a text the model does not know, which scoring maps to the row for unknown values.
  const auto codeOf = [](const Lookup::Attribute& a, const std::string& t) {
    const auto it = a.values->find(t);
    return it == a.values->end() ? -1 : it->second;
  };
  // Reads a cell again as text, for the error message only.
  const auto cellText = [](const Lookup::Attribute& a, std::uint64_t r) {
    std::string t;
    a.column->get(r, t);
    return t;
  };
  for (std::uint64_t b = first; b < end; b += blockRows) {
    const std::uint64_t e = std::min(end, b + blockRows);
    // The block's value codes and continuous values, once for all classes.
    for (std::uint32_t j = 0; j < attributes; ++j) {
      const Lookup::Attribute& a = lookup.attributes[j];
      int* code = codes[j];
      double* x = xs[j];
      switch (a.type) {
        case NBC_INTEGER_CATEGORICAL:
        case NBC_STRING_CATEGORICAL:
          // The direct read needs the code table as well as a column that delivers native
          // integers; if either is lacking, the cells go through their text.
          if (a.intCodes && a.column->getNative(b, e, ints.data(), sizeof(std::int32_t), nulls)) {
            const auto size = static_cast<std::int64_t>(a.intCode.size());
            for (std::uint64_t r = b; r < e; ++r) {
              // Computed in 64 bits, since the difference of two 32-bit integers may not fit 32
              // bits. With low = 5 and three entries, value 6 meets a gap and value 9 lies behind
              // the table; both get -1.
              const std::int64_t at = static_cast<std::int64_t>(ints[r - b]) - a.intLow;
              code[r - b] = at >= 0 && at < size ? a.intCode[static_cast<std::size_t>(at)] : -1;
            }
          } else {
            for (std::uint64_t r = b; r < e; ++r) {
              a.column->get(r, text);
              code[r - b] = codeOf(a, text);
            }
          }
          break;
        case NBC_DISCRETIZED:
          for (std::uint64_t r = b; r < e; ++r) {
            // The number stays in the buffer after it is turned into an interval label, because
            // the error message below prints it.
            a.column->get(r, x[r - b]);
            code[r - b] = codeOf(a, a.discretization->getDiscretizationStr(x[r - b]));
          }
          break;
        case NBC_CONTINUOUS:
          // When the direct read is not possible or fails, the cells are fetched one by one.
          if (!a.doubleCells || !a.column->getNative(b, e, x, sizeof(double), nulls))
            for (std::uint64_t r = b; r < e; ++r) a.column->get(r, x[r - b]);
          break;
        default:
          break;
      }
    }
    for (std::uint64_t r = b; r < e; ++r) {
      const std::size_t at = static_cast<std::size_t>(r - b);
      std::int32_t best = 0;
      double bestScore = 0.0;
      for (std::uint32_t i = 0; i < K; ++i) {
        double s = lookup.logPriors[i];
        for (std::uint32_t j = 0; j < attributes; ++j) {
          const Lookup::Attribute& a = lookup.attributes[j];
          double logP = 0.0;
          if (a.categorical != nullptr) {
            const int c = codes[j][at];
            // Shifts the code by one row for the unknown value: K = 3, code 1 and class 2 give
            // cell 8, and code -1 with class 2 gives cell 2.
            const std::size_t cell = (c < 0 || static_cast<std::uint32_t>(c) >= a.categorical->valueCount()
                                          ? 0
                                          : static_cast<std::size_t>(c) + 1) *
                                         K +
                                     i;
            // A probability this close to zero stops the whole prediction with an error in place
            // of a score. The message counts columns from 1 and rows from 0.
            if (a.tiny[cell]) {
              if (a.type == NBC_INTEGER_CATEGORICAL || a.type == NBC_STRING_CATEGORICAL)
                KIB_RAISE(ERR_KIB_CLASSIFY_LAPLACE, "VAL", cellText(a, r), "COL", static_cast<int>(j + 1), "ROW",
                          static_cast<int>(r));
              if (a.type == NBC_DISCRETIZED) {
                char buffer[64];
                std::snprintf(buffer, sizeof(buffer), "%.7f", xs[j][at]);
                KIB_RAISE(ERR_KIB_CLASSIFY_LAPLACE, "VAL", buffer, "COL", static_cast<int>(j + 1), "ROW",
                          static_cast<int>(r));
              }
            }
            logP = a.logProbs[cell];
          } else if (a.continuous != nullptr) {
            const double x = xs[j][at];
            double p;
            if (a.valid[i] && std::isfinite(x)) {
              // The normal density as the statistics library computes it.
              double exponent = x - a.continuous->means()[i];
              // Gives minus the squared distance. For mean 5, deviation 2 and x = 7 it is -4;
              // divided by 8 this is -0.5, and exp(-0.5) over 5.013 gives a density of about
              // 0.121.
              exponent *= -exponent;
              exponent /= a.twoVariance[i];
              p = std::exp(exponent);
              p /= a.scale[i];
            } else {
              // Takes the slow way so that bad parameters or a non-finite value are handled by the
              // library's own checks.
              p = a.continuous->getCondProb(x, static_cast<int>(i));
            }
            // A density may exceed 1, so this term can be positive; far from the mean it can
            // underflow to 0 and give minus infinity.
            logP = std::log(p);
          } else {
            logP = std::log(0.0);
          }
          s += logP;
          // One infinite or NaN sum fixes the class at the lowest score and skips its remaining
          // attributes, as adding more terms could not make it finite again.
          if (!std::isfinite(s)) {
            KIB_TRACE(TRACE_KIB_NBC, 3) << "The combined log probability is infinity for row " << r << " column "
                                        << (j + 1) << " class " << i << "\n";
            s = kNbLowestScore;
            break;
          }
        }
        if (keepScores) out.scores[static_cast<std::size_t>(r) * K + i] = s;
        // The first class is taken without a comparison, because the start value 0.0 would beat
        // ordinary negative scores. On a tie the lower code stays: scores -3, -2, -2 choose class
        // 1.
        if (i == 0 || s > bestScore) {
          best = static_cast<std::int32_t>(i);
          bestScore = s;
        }
      }
      out.classes[r] = best;
      out.best[r] = bestScore;
    }
  }
}

void CNaiveBayesTandP::getProbability(std::vector<std::string>& classNames, NaiveBayesPrediction& out,
                                      const KoltCommonObjects::InternalTable* table, std::uint32_t rows,
                                      std::uint32_t attributes, int threads) const {
  // The scores stay sums of logarithms and are not normalized to add up to 1. Name k belongs to
  // the score at r * K + k of row r.
  predict(table, rows, attributes, threads, true, out);
  classNames = m_classNames;
}

}  // namespace ZFN_KIB
