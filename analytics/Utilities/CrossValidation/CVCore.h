// Parameter search and cross-validation: search settings and the value-text
// syntax of searched parameters ("_RANGE" / "_VALUES"), resampling into
// strata, folds and bootstrap samples, candidate parameters with their groups
// and selectors, parameter writers, evaluation measures, the timeout and
// progress guards, and the result table helpers.
//
// Conventions that every caller of this library follows:
//  - the time limit of a search is read from the parameter "TIMEOUT"
//    (kTimeoutParameterName);
//  - a search task is (candidate index, fold index, result slot), the fold
//    index in the middle;
//  - ParameterSearchCommon::optimalEvaluateResult() returns the mean of the
//    chosen candidate; optimalResult() returns its whole result record.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/random.h>

#include "services/kibPlaced.h"

namespace KoltCommonObjects {
class InternalTable;
class InternalTableBase;
}  // namespace KoltCommonObjects
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}
using Utility::DataTableViewBase;

namespace CV {

inline constexpr const char* kTimeoutParameterName = "TIMEOUT";

// ---- errors ----------------------------------------------------------------

[[noreturn]] void throwInvalidParameter(std::string_view message);
// ERR_KIB_INVALID_VALUE with the whole value text and nothing else: whatever
// is wrong with it, the text names the parameter's value as it was given.
[[noreturn]] void throwInvalidValue(std::string_view text);
// The values a parameter table gives the forms of a searched parameter (NAME, NAME_RANGE and
// NAME_VALUES, in this order: the first row of each, its first filled value column), joined by ", ":
// the value the refusal of more than one of them names ("Value 2, {1,2} of parameter
// POLYNOMIAL_NUM is invalid. Only one of ...").
std::string searchFormValues(const KoltCommonObjects::InternalTable* params, std::string_view name);
[[noreturn]] void throwInternalError(std::string_view message);
// ERR_KIB_COMM_CANCEL.
[[noreturn]] void throwCancel();

// ---- memory ----------------------------------------------------------------

// The search's objects (candidates, groups, selectors, parameter writers)
// are placed in a node with `new (node) T(...)` (services/kibPlaced.h).
using AllocatorPlaced = KibPlaced;

// A T built in memory of `a`, owned by the returned pointer.
template <class T, class... Args>
std::unique_ptr<T> makeIn(qtk::allocator& a, Args&&... args) {
  return std::unique_ptr<T>(new (a) T(std::forward<Args>(args)...));
}

// ---- settings ----------------------------------------------------------------

using EvaluationMetric = std::uint32_t;
enum : std::uint32_t {
  METRIC_ACCURACY = 0,
  METRIC_ERROR_RATE = 1,
  METRIC_F1_SCORE = 2,
  METRIC_RMSE = 3,
  METRIC_MAE = 4,
  METRIC_AUC = 5,
  METRIC_AUC_1VSREST = 6,
  METRIC_AUC_PAIRWISE = 7,
  METRIC_NLL = 8,
};
using ParameterSearchStrategy = std::uint32_t;

struct SearchSettings {
  std::uint32_t resamplingMethod = 0;  // 0 none, 1 k-fold, 2 bootstrap
  bool stratified = false;
  std::uint64_t foldNum = 0;
  std::uint64_t repeatTimes = 0;
  EvaluationMetric evaluationMetric = 0;
  ParameterSearchStrategy searchStrategy = 0;  // 0 none, 1 grid, 2 random
  std::uint64_t randomSearchTimes = 0;
  std::int32_t seed = 0;
  std::int64_t timeout = 0;
};

// Reads the search rows of a parameter table; `data` is needed for "loocv".
SearchSettings getParameters(const KoltCommonObjects::InternalTable* params, const DataTableViewBase* data);

// Name of a metric code; empty for an unknown code.
std::string convertToStr(EvaluationMetric metric);

template <class T>
struct ParameterRange {
  T min{};
  T max{};
  T step{};
  bool hasStep = false;
};

void stripSpace(std::string_view text, std::size_t& begin, std::size_t& end);
std::size_t splitString(std::string_view text, std::size_t& pos, std::size_t end, char delimiter, bool& found);
template <class T>
std::vector<std::pair<T, bool>> extractValue(std::string_view text, std::size_t begin, std::size_t end, char delimiter);
template <class T>
ParameterRange<T> extractRange(std::string_view text, char delimiter = ',');
template <class T>
std::vector<T> extractValues(std::string_view text, char delimiter = ',');

extern template std::vector<std::pair<int, bool>> extractValue<int>(std::string_view, std::size_t, std::size_t, char);
extern template std::vector<std::pair<double, bool>> extractValue<double>(std::string_view, std::size_t, std::size_t,
                                                                          char);
extern template ParameterRange<int> extractRange<int>(std::string_view, char);
extern template ParameterRange<double> extractRange<double>(std::string_view, char);
template <>
std::vector<int> extractValues<int>(std::string_view, char);
template <>
std::vector<double> extractValues<double>(std::string_view, char);
template <>
std::vector<std::string> extractValues<std::string>(std::string_view, char);

// ---- resampling ----------------------------------------------------------------

// Row positions, and lists of them (strata, folds); the lists and their rows
// live in the allocator they are made with (the search's node).
using RowList = qtk::vector<std::size_t>;
using Strata = qtk::vector<RowList>;

struct Resample {
  // Row positions grouped by the integer or string label in column `col`;
  // one stratum of every row when col is not a column of the view.
  static Strata stratify(const DataTableViewBase& view, std::uint64_t col,
                         qtk::allocator& a = qtk::allocator::adaptor_allocator());
  // Deals the (shuffled in place) strata into foldNum folds.
  static Strata kFold(Strata& strata, std::uint64_t foldNum, std::int32_t seed,
                      qtk::allocator& a = qtk::allocator::adaptor_allocator());
  // (training draws with replacement, never-drawn evaluation rows).
  static std::pair<RowList, RowList> bootstrap(const Strata& strata, std::int32_t seed,
                                               qtk::allocator& a = qtk::allocator::adaptor_allocator());
};

// ---- candidates ----------------------------------------------------------------

using CandidateType = std::uint64_t;  // 1 continuous, 2 discrete, 4 fixed
class ParameterSelector;
class ParameterGroup;

class ParameterWriterBase : public AllocatorPlaced {
public:
  ParameterWriterBase(CandidateType type, std::string name) : m_type(type), m_name(std::move(name)) {}
  virtual ~ParameterWriterBase() = default;
  // Appends one row (name in column 0, the value in its typed column).
  virtual void write(KoltCommonObjects::InternalTableBase* table) const = 0;
  // NAME=value;
  virtual std::ostream& write(std::ostream& os) const = 0;
  CandidateType type() const { return m_type; }
  const std::string& name() const { return m_name; }

private:
  CandidateType m_type;
  std::string m_name;
};

template <class T>
class ParameterWriter final : public ParameterWriterBase {
public:
  ParameterWriter(CandidateType type, std::string name, T value)
      : ParameterWriterBase(type, std::move(name)), m_value(std::move(value)) {}
  void write(KoltCommonObjects::InternalTableBase* table) const override;
  std::ostream& write(std::ostream& os) const override { return os << name() << '=' << m_value << ';'; }
  const T& value() const { return m_value; }

private:
  T m_value;
};
extern template class ParameterWriter<int>;
extern template class ParameterWriter<double>;
extern template class ParameterWriter<std::string>;

// One candidate's writers, in the allocator the candidate list is made with.
using WriterList = qtk::vector<std::unique_ptr<const ParameterWriterBase>>;

class CandidateParameter : public AllocatorPlaced {
public:
  explicit CandidateParameter(std::string name) : m_name(std::move(name)) {}
  virtual ~CandidateParameter() = default;
  virtual std::uint64_t size() const = 0;
  // The number of distinct values as a count beyond 64 bits too (a grid
  // range's points may be more than size() can hold).
  virtual long double points() const { return static_cast<long double>(size()); }
  // A writer of the chosen value, built in memory of `a`.
  virtual std::unique_ptr<ParameterWriterBase> gen(std::uint64_t& index, const ParameterSelector& selector,
                                                   qtk::allocator& a) const = 0;
  const std::string& name() const { return m_name; }

private:
  std::string m_name;
};

template <class T>
class CandidateFixedParameter final : public CandidateParameter {
public:
  CandidateFixedParameter(std::string name, T value) : CandidateParameter(std::move(name)), m_value(std::move(value)) {}
  std::uint64_t size() const override { return 1; }
  std::unique_ptr<ParameterWriterBase> gen(std::uint64_t& index, const ParameterSelector& selector,
                                           qtk::allocator& a) const override;

private:
  T m_value;
};

template <class T>
class CandidateDiscreteParameter final : public CandidateParameter {
public:
  CandidateDiscreteParameter(std::string name, std::vector<T> values);
  std::uint64_t size() const override { return m_values.size(); }
  std::unique_ptr<ParameterWriterBase> gen(std::uint64_t& index, const ParameterSelector& selector,
                                           qtk::allocator& a) const override;

private:
  std::vector<T> m_values;
};

// A grid min, min + step, ... up to max: (max - min) / step + 1 points, the
// quotient truncated (for doubles as it is computed, so 0.3 / 0.1 gives three
// points 0, 0.1, 0.2). Random draws are uniform in [min, max) for doubles and uniform over the
// integers min ... max (negative minimum included) for ints.
template <class T>
class CandidateContinuousParameter final : public CandidateParameter {
public:
  CandidateContinuousParameter(std::string name, const T& min, const T& max, const T& step);
  // The points, at most 2^64 - 1: a random draw takes no count, and a grid of
  // more points than that is refused for its memory (points()) before it is
  // taken.
  std::uint64_t size() const override;
  long double points() const override;
  std::unique_ptr<ParameterWriterBase> gen(std::uint64_t& index, const ParameterSelector& selector,
                                           qtk::allocator& a) const override;

private:
  T m_min, m_max, m_step;
};

extern template class CandidateFixedParameter<int>;
extern template class CandidateFixedParameter<double>;
extern template class CandidateFixedParameter<std::string>;
extern template class CandidateDiscreteParameter<int>;
extern template class CandidateDiscreteParameter<double>;
extern template class CandidateDiscreteParameter<std::string>;
extern template class CandidateContinuousParameter<int>;
extern template class CandidateContinuousParameter<double>;

class ParameterGroup : public AllocatorPlaced {
public:
  ParameterGroup(const CandidateParameter* parameter, std::vector<const ParameterGroup*> successors);
  // The combinations: the parameter's points times the sum of its
  // successors' combinations, at most 2^64 - 1 (a grid of more is refused
  // for its memory, points(), before it is taken).
  std::uint64_t count() const { return m_count; }
  // The combinations as a count beyond 64 bits too (two ranges of 2^33 and
  // 2^31 points have 2^64).
  long double points() const { return m_points; }
  // The most writers a combination has: the groups on its longest path.
  std::size_t depth() const { return m_depth; }
  // Appends one writer per group on the path of combination k, root first;
  // the writers are built in memory of `a`.
  void gen(std::uint64_t k, const ParameterSelector& selector, WriterList& out, qtk::allocator& a) const;
  const std::vector<const ParameterGroup*>& successors() const { return m_successors; }

private:
  const CandidateParameter* m_parameter;
  std::vector<const ParameterGroup*> m_successors;
  long double m_points;
  std::uint64_t m_count;
  std::size_t m_depth = 1;
};

class ParameterSelector : public AllocatorPlaced {
public:
  virtual ~ParameterSelector() = default;
  virtual double selectContParameter(double min, double max, double step, std::uint64_t size,
                                     std::uint64_t& index) const = 0;
  virtual std::uint64_t selectDiscParameterIndex(std::uint64_t size, std::uint64_t& index) const = 0;
  virtual const ParameterGroup* selectSuccessor(const std::vector<const ParameterGroup*>& successors,
                                                std::uint64_t& index) const = 0;
};

class SequentialParameterSelector final : public ParameterSelector {
public:
  double selectContParameter(double min, double max, double step, std::uint64_t size,
                             std::uint64_t& index) const override;
  std::uint64_t selectDiscParameterIndex(std::uint64_t size, std::uint64_t& index) const override;
  const ParameterGroup* selectSuccessor(const std::vector<const ParameterGroup*>& successors,
                                        std::uint64_t& index) const override;
};

// Draws with one MT19937 engine (seed 0: the current time in seconds). Never
// shared between threads.
class RandomParameterSelector final : public ParameterSelector {
public:
  explicit RandomParameterSelector(int seed);
  double selectContParameter(double min, double max, double step, std::uint64_t size,
                             std::uint64_t& index) const override;
  std::uint64_t selectDiscParameterIndex(std::uint64_t size, std::uint64_t& index) const override;
  const ParameterGroup* selectSuccessor(const std::vector<const ParameterGroup*>& successors,
                                        std::uint64_t& index) const override;
  // Uniform integer in [0, n - 1] (n >= 1).
  std::uint64_t uniformIndex(std::uint64_t n) const;

private:
  mutable std::mt19937 m_engine;
};

// The four-column layout "PARAM_NAME", "INT_VALUE", "DOUBLE_VALUE",
// "STRING_VALUE" of the chosen-parameter output and of each job's private
// parameter table. The caller owns the new table.
KoltCommonObjects::InternalTable* createParameterTable();

// ---- measures ----------------------------------------------------------------

// Macro-averaged F-score over two label sequences.
template <class I1, class I2>
class ClassificationMeasure {
public:
  virtual ~ClassificationMeasure() = default;
  virtual double operator()(I1 first, I2 second, std::size_t n, std::size_t strideA, std::size_t strideB) const = 0;
};

// The per-class counters and the class map of a call are made in the
// search's allocator given at construction.
template <class I1, class I2>
class FScoreMeasure : public ClassificationMeasure<I1, I2> {
public:
  FScoreMeasure(double beta, qtk::allocator& allocator) : m_beta(beta), m_allocator(&allocator) {}
  double operator()(I1 first, I2 second, std::size_t n, std::size_t strideA, std::size_t strideB) const override {
    using V = std::decay_t<decltype(*first)>;
    using ClassMap = std::map<V, std::size_t, std::less<V>, qtk::stl_allocator<std::pair<const V, std::size_t>>>;
    ClassMap cls{typename ClassMap::allocator_type(*m_allocator)};
    const qtk::stl_allocator<double> counters(*m_allocator);
    qtk::vector<double> a{counters}, b{counters}, m{counters};
    auto classOf = [&](const V& v) {
      auto it = cls.find(v);
      if (it != cls.end()) return it->second;
      const std::size_t c = cls.size();
      cls.emplace(v, c);
      a.push_back(0);
      b.push_back(0);
      m.push_back(0);
      return c;
    };
    // class numbers: first sequence, then second
    {
      I1 p = first;
      for (std::size_t i = 0; i < n; ++i, p += strideA) classOf(*p);
      I2 q = second;
      for (std::size_t i = 0; i < n; ++i, q += strideB) classOf(*q);
    }
    I1 p = first;
    I2 q = second;
    for (std::size_t i = 0; i < n; ++i, p += strideA, q += strideB) {
      const V va = *p;
      const V vb = *q;
      const std::size_t ca = classOf(va), cb = classOf(vb);
      a[ca] += 1;
      b[cb] += 1;
      if (va == vb) m[ca] += 1;
    }
    const double b2 = m_beta * m_beta;
    double sum = 0;
    for (std::size_t t = 0; t < a.size(); ++t) {
      if (a[t] == 0 || b[t] == 0 || m[t] == 0) continue;
      const double r = m[t] / a[t], pr = m[t] / b[t];
      sum += (1 + b2) * pr * r / (r + b2 * pr);
    }
    return sum / static_cast<double>(a.size());  // 0/0 is NaN for empty input
  }

private:
  double m_beta;
  qtk::allocator* m_allocator;
};

template <class I1, class I2>
class F1ScoreMeasure final : public FScoreMeasure<I1, I2> {
public:
  explicit F1ScoreMeasure(qtk::allocator& allocator) : FScoreMeasure<I1, I2>(1.0, allocator) {}
};

template <class I1, class I2>
struct AccuracyMeasure {
  double operator()(I1 first, I2 second, std::size_t n, std::size_t strideA, std::size_t strideB) const {
    if (n == 0) return 0;
    std::size_t hit = 0;
    for (std::size_t i = 0; i < n; ++i, first += strideA, second += strideB)
      if (*first == *second) ++hit;
    return static_cast<double>(hit) / static_cast<double>(n);
  }
};

// Square root of (sum over rows of the squared differences of their dim
// components) / rows.
template <class I1, class I2>
struct RmseMeasure {
  double operator()(I1 first, I2 second, std::size_t n, std::size_t dim, std::size_t strideA,
                    std::size_t strideB) const {
    if (n == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      I1 p = first;
      p += i * strideA;
      I2 q = second;
      q += i * strideB;
      for (std::size_t j = 0; j < dim; ++j, ++p, ++q) {
        const double d = static_cast<double>(*p) - static_cast<double>(*q);
        sum += d * d;
      }
    }
    return std::sqrt(sum / static_cast<double>(n));
  }
};

// Reads base[positions[i]] as element i.
template <class P>
class RemapIterator {
public:
  RemapIterator(P base, const std::size_t* positions) : m_base(base), m_pos(positions) {}
  decltype(auto) operator*() const { return m_base[*m_pos]; }
  RemapIterator& operator+=(std::size_t n) {
    m_pos += n;
    return *this;
  }
  RemapIterator& operator++() { return *this += 1; }

private:
  P m_base;
  const std::size_t* m_pos;
};

// Probabilities below this are raised to it before the logarithm is taken.
inline constexpr double kNllEpsilon = 1e-15;
// Mean negative log-likelihood of the true classes: probabilities row-major
// (one row per evaluated row, one column per class); every row counts, with
// its probability clipped to [kNllEpsilon, 1]. A class index outside the
// columns counts as probability 0. No rows give 0.
double negativeLogLikelihood(const std::vector<double>& probabilities, const std::vector<std::uint64_t>& classes);

// ---- guards ----------------------------------------------------------------

class TimeoutGuard {
public:
  // The clock record of a limited timing is made in `allocator` (the
  // search's).
  explicit TimeoutGuard(qtk::allocator& allocator = qtk::allocator::adaptor_allocator()) : m_allocator(&allocator) {}
  void setTimeout(std::uint64_t seconds) { m_timeout = seconds; }
  std::uint64_t timeout() const { return m_timeout; }
  void startTiming();
  bool isTimeout() const;
  void stopTiming();

private:
  struct Clock : KibPlaced {
    Clock(std::uint64_t s, std::uint64_t l) : start(s), limit(l) {}
    std::uint64_t start;
    std::uint64_t limit;
  };
  std::unique_ptr<Clock> m_clock;
  std::uint64_t m_timeout = 0;
  bool m_timing = false;
  mutable std::atomic<bool> m_expired{false};
  qtk::allocator* m_allocator;
};

class ProgressGuard {
public:
  void setIndicator(tulm::ZFNProgressIndicator* indicator) { m_indicator = indicator; }
  // The total as the record holds it: a count beyond its 32 signed bits is
  // its largest value, 2^31 - 1 (a search passes its memory request with so
  // many tasks where some 80 GiB hold their fold slots and tasks).
  void reset(std::uint64_t total, std::uint64_t startMicros) {
    m_counter.store(0, std::memory_order_seq_cst);
    m_total = static_cast<std::int32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::int32_t>::max()));
    m_start = startMicros;
  }
  void setMaxLength(std::size_t n) { m_maxLength = n; }
  void record(std::string_view message) const;
  std::int32_t counter() const { return m_counter.load(); }

private:
  tulm::ZFNProgressIndicator* m_indicator = nullptr;
  mutable std::atomic<std::int32_t> m_counter{0};
  std::int32_t m_total = 0;
  std::uint64_t m_start = 0;
  std::size_t m_maxLength = 256;
};

// ---- result rows ----------------------------------------------------------------

// Appends ("timeout", "TRUE"/"FALSE").
void writeTimeoutInformation(bool timedOut, KoltCommonObjects::InternalTableBase* table);
// Sets the string of (col, row) when the column exists.
void setTableText(KoltCommonObjects::InternalTableBase* table, std::size_t col, std::uint64_t row,
                  std::string_view text);
// Double in general notation as a default text stream writes it, with as
// many digits (6 to 17) as reading the same value back needs (statistics rows
// of the fits).
std::string formatResultDouble(double v);
// Double exactly as a default text stream writes it: general notation, six
// significant digits (the search's "TEST_" rows).
std::string formatStreamDouble(double v);
// Double in the statistics JSON format ("%#.16g", trailing zeros cut to one).
std::string formatJsonDouble(double v);
// JSON string literal.
std::string jsonQuote(std::string_view s);

// Splits "A,B,..." into features[token] = -1 (empty tokens skipped, nothing
// trimmed).
void splitFeatures(std::map<std::string, int>& features, std::string_view text);

}  // namespace CV
}  // namespace ZFN_KIB
