/*
 * Turns a regression kind into row jobs and runs them over ranges of rows. The public functions at
 * the end pass a lambda around one factory method to `pjRunJobs`, which calls it once for an empty
 * probe job and then once per range. The jobs of a call share the caller's matrices through Eigen
 * views and write into them in place, without locks, because their row ranges do not overlap. A
 * training call transforms first, solves outside this code, then revises the fitted values; a
 * forecast works from raw features and needs neither step.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/NonLinearRegression/ParallelJobFactory.h"

#include <cmath>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Regression/RegressionJobs.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::Regression {

namespace {

// A row job made in memory of `a`.
template <class J, class... Args>
RegressionRowJobPtr makeRowJob(qtk::allocator& a, Args&&... args) {
  // Forwarding matters for the jobs that store `m_b` as a reference: `b` arrives here as the
  // caller's vector and is passed on as such. Taking the arguments by value would bind that
  // reference to a copy that dies when this function returns.
  return kibMakeIn<J>(a, std::forward<Args>(args)...);
}

using Idx = Eigen::Index;

// Default stream formatting gives six significant digits, so -0.00001234567 appears in the error
// text as -1.23457e-05.
std::string pjValueText(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

void pjRequirePositive(double v, const char* column, std::uint32_t row) {
  // Written as a negated comparison so that NaN is refused together with zero and negative values;
  // `v <= 0` would let NaN through to the logarithm. The row is widened before 1 is added, so
  // index 4 is reported as row 5 and the largest 32-bit index does not wrap.
  if (!(v > 0))
    KIB_RAISE(ERR_KIB_CLASSIFY_NON_POSITIVE_VAL, "COL", column, "ROW", static_cast<std::int64_t>(row) + 1, "VAL",
              pjValueText(v));
}

// Linearises y = b0 * exp(b1 x1 + ...) to ln y = ln b0 + b1 x1 + ..., so the design needs no
// change and the job holds no view of it.
class ExpTransJob final : public RegressionRowJob {
public:
  ExpTransJob(ColumnRef y, std::uint32_t s, std::uint32_t e) : RegressionRowJob(s, e), m_y(y) {}
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      pjRequirePositive(m_y[i], "Y", i);
      // Overwrites the response, so a second pass over the same rows would take the logarithm
      // twice. Rows before a failing one are already transformed when the error is raised.
      m_y[i] = std::log(m_y[i]);
    }
  }
  void getMethod(std::ostream& os) const override { os << "ExpTransJob"; }

private:
  ColumnRef m_y;
};

// Linearises y = b0 * x^b1 to ln y = ln b0 + b1 ln x. Column 1 is the single feature; column 0 is
// the intercept and stays as it is.
class GeoTransJob final : public RegressionRowJob {
public:
  GeoTransJob(DesignRef X, ColumnRef y, std::uint32_t s, std::uint32_t e) : RegressionRowJob(s, e), m_X(X), m_y(y) {}
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      // X is checked before y in the same row, so a row with both values out of range reports X.
      pjRequirePositive(m_X(i, 1), "X", i);
      m_X(i, 1) = std::log(m_X(i, 1));
      pjRequirePositive(m_y[i], "Y", i);
      m_y[i] = std::log(m_y[i]);
    }
  }
  void getMethod(std::ostream& os) const override { os << "GeoTransJob"; }

private:
  DesignRef m_X;
  ColumnRef m_y;
};

// Fits y = b0 + b1 ln x: the response is already linear in the coefficients and is left alone.
class LnTransJob final : public RegressionRowJob {
public:
  LnTransJob(DesignRef X, std::uint32_t s, std::uint32_t e) : RegressionRowJob(s, e), m_X(X) {}
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      pjRequirePositive(m_X(i, 1), "X", i);
      m_X(i, 1) = std::log(m_X(i, 1));
    }
  }
  void getMethod(std::ostream& os) const override { os << "LnTransJob"; }

private:
  DesignRef m_X;
};

// Fills columns 2 and up from column 1, which must hold x beforehand. The degree is the column
// count less one, as column 0 is the intercept.
class PolyTransJob final : public RegressionRowJob {
public:
  PolyTransJob(DesignRef X, std::uint32_t s, std::uint32_t e) : RegressionRowJob(s, e), m_X(X) {}
  void run() override {
    const Idx m = m_X.cols();
    // With the intercept and x alone (degree 1) there is no higher power to fill in.
    if (m <= 2) return;
    // a row costs its degree: the cancel is polled every few million powers
    KibCancelCounter cancel(std::uint64_t{1} << 23);
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      cancel.add(static_cast<std::uint64_t>(m));
      const double x = m_X(i, 1);
      // The running product costs one multiplication per power. For x = 3 and four columns, column
      // 2 becomes 9 and column 3 becomes 27.
      double v = x;
      for (Idx j = 2; j < m; ++j) {
        v *= x;
        m_X(i, j) = v;
      }
    }
  }
  void getMethod(std::ostream& os) const override { os << "PolyTransJob"; }

private:
  DesignRef m_X;
};

// Computes the fitted values afresh from the design and overwrites what `fitted` held, so running
// it again gives the same result.
class ExpFittedReviseJob final : public RegressionRowJob {
public:
  ExpFittedReviseJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef fitted, std::uint32_t s, std::uint32_t e)
      : RegressionRowJob(s, e), m_X(X), m_b(b), m_fitted(fitted) {}
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      double sum = 0;
      // Starts at 1 because `m_b[0]` is applied as a factor outside the exponential. With b = (2,
      // 0.5) and x = 2 the result is exp(1) * 2, about 5.44.
      for (Idx j = 1; j < m_X.cols(); ++j) sum += m_X(i, j) * m_b[j];
      m_fitted[i] = std::exp(sum) * m_b[0];
    }
  }
  void getMethod(std::ostream& os) const override { os << "ExpFittedReviseJob"; }

private:
  ConstDesignRef m_X;
  // A reference, not a copy: the coefficient vector must outlive the job and stay unchanged while
  // jobs run.
  const Eigen::VectorXd& m_b;
  ColumnRef m_fitted;
};

// Takes fitted values on the logarithmic scale back to the scale of y. It reads its own output
// column, so it must run exactly once per solve.
class GeoFittedReviseJob final : public RegressionRowJob {
public:
  GeoFittedReviseJob(ColumnRef fitted, std::uint32_t s, std::uint32_t e) : RegressionRowJob(s, e), m_fitted(fitted) {}
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) m_fitted[i] = std::exp(m_fitted[i]);
  }
  void getMethod(std::ostream& os) const override { os << "GeoFittedReviseJob"; }

private:
  ColumnRef m_fitted;
};

// The forecast jobs: X holds the raw features, b the coefficients.
class ForecastJob : public RegressionRowJob {
public:
  ForecastJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef out, std::uint32_t s, std::uint32_t e)
      : RegressionRowJob(s, e), m_X(X), m_b(b), m_out(out) {}

protected:
  ConstDesignRef m_X;
  // Held by reference, so the caller's coefficients must outlive the job.
  const Eigen::VectorXd& m_b;
  ColumnRef m_out;
};

class ExpForecastJob final : public ForecastJob {
public:
  using ForecastJob::ForecastJob;
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      double sum = 0;
      // The raw features have no intercept column, so feature j pairs with coefficient j + 1. For
      // features (2, 3) and b = (4, 0.1, 0.2) the sum is 0.8 and the forecast is exp(0.8) * 4,
      // about 8.90.
      for (Idx j = 0; j < m_X.cols(); ++j) sum += m_X(i, j) * m_b[j + 1];
      m_out[i] = std::exp(sum) * m_b[0];
    }
  }
  void getMethod(std::ostream& os) const override { os << "ExpForecastJob"; }
};

class GeoForecastJob final : public ForecastJob {
public:
  using ForecastJob::ForecastJob;
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      const double x = m_X(i, 0);
      // The domain error of pow: a negative base to a non-integral power.
      if (x < 0 && std::trunc(m_b[1]) != m_b[1])
        KIB_RAISE(ERR_KIB_CLASSIFY_GEO_FORECAST, "COL", 1, "VAL", pjValueText(x));
      // Works on the original scale, without logarithms, which is why a negative x is accepted
      // when b1 is integral: x = -2 with b = (1, 3) gives -8.
      m_out[i] = std::pow(x, m_b[1]) * m_b[0];
    }
  }
  void getMethod(std::ostream& os) const override { os << "GeoForecastJob"; }
};

class LnForecastJob final : public ForecastJob {
public:
  using ForecastJob::ForecastJob;
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      // Training took the logarithm of x, so the forecast has to do the same and has the same
      // domain; the negated test refuses NaN too.
      const double x = m_X(i, 0);
      if (!(x > 0))
        KIB_RAISE(ERR_KIB_CLASSIFY_NON_POSITIVE_VAL, "COL", 2, "ROW", static_cast<std::int64_t>(i) + 1, "VAL",
                  pjValueText(x));
      m_out[i] = m_b[1] * std::log(x) + m_b[0];
    }
  }
  void getMethod(std::ostream& os) const override { os << "LnForecastJob"; }
};

class PolyForecastJob final : public ForecastJob {
public:
  using ForecastJob::ForecastJob;
  void run() override {
    for (std::uint32_t i = m_start; i < m_end; ++i) {
      const double x = m_X(i, 0);
      double v = m_b[0], power = 1.0;
      // The degree comes from the length of the coefficient vector, since the input has a single
      // feature column whatever the degree. For x = 2 and b = (1, 0, 3) the sum runs 1, 1, 13.
      for (Idx j = 1; j < m_b.size(); ++j) {
        power *= x;
        v += power * m_b[j];
      }
      m_out[i] = v;
    }
  }
  void getMethod(std::ostream& os) const override { os << "PolyForecastJob"; }
};

template <class Forecast>
RegressionRowJobPtr makeForecast(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef out, std::uint32_t s,
                                 std::uint32_t e, qtk::allocator& a) {
  return makeRowJob<Forecast>(a, X, b, out, s, e);
}

// The design parameter of the transform stays unnamed because this kind changes the response
// alone.
class ExpJobFactory final : public ParallelJobFactory {
public:
  RegressionRowJobPtr createTransformJob(DesignRef, ColumnRef y, std::uint32_t s, std::uint32_t e,
                                         qtk::allocator& a) const override {
    return makeRowJob<ExpTransJob>(a, y, s, e);
  }
  RegressionRowJobPtr createFittedReviseJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef fitted,
                                            std::uint32_t s, std::uint32_t e, qtk::allocator& a) const override {
    return makeRowJob<ExpFittedReviseJob>(a, X, b, fitted, s, e);
  }
  RegressionRowJobPtr createForecastJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef out, std::uint32_t s,
                                        std::uint32_t e, qtk::allocator& a) const override {
    return makeForecast<ExpForecastJob>(X, b, out, s, e, a);
  }
};

class GeoJobFactory final : public ParallelJobFactory {
public:
  RegressionRowJobPtr createTransformJob(DesignRef X, ColumnRef y, std::uint32_t s, std::uint32_t e,
                                         qtk::allocator& a) const override {
    return makeRowJob<GeoTransJob>(a, X, y, s, e);
  }
  RegressionRowJobPtr createFittedReviseJob(ConstDesignRef, const Eigen::VectorXd&, ColumnRef fitted, std::uint32_t s,
                                            std::uint32_t e, qtk::allocator& a) const override {
    return makeRowJob<GeoFittedReviseJob>(a, fitted, s, e);
  }
  RegressionRowJobPtr createForecastJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef out, std::uint32_t s,
                                        std::uint32_t e, qtk::allocator& a) const override {
    return makeForecast<GeoForecastJob>(X, b, out, s, e, a);
  }
};

// Inherits the null `createFittedReviseJob`: the response was never transformed, so the solver's
// fitted values are already on the scale of y.
class LnJobFactory final : public ParallelJobFactory {
public:
  RegressionRowJobPtr createTransformJob(DesignRef X, ColumnRef, std::uint32_t s, std::uint32_t e,
                                         qtk::allocator& a) const override {
    return makeRowJob<LnTransJob>(a, X, s, e);
  }
  RegressionRowJobPtr createForecastJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef out, std::uint32_t s,
                                        std::uint32_t e, qtk::allocator& a) const override {
    return makeForecast<LnForecastJob>(X, b, out, s, e, a);
  }
};

// Adds no revision job, for the same reason as the logarithmic kind: y itself is fitted.
class PolyJobFactory final : public ParallelJobFactory {
public:
  RegressionRowJobPtr createTransformJob(DesignRef X, ColumnRef, std::uint32_t s, std::uint32_t e,
                                         qtk::allocator& a) const override {
    return makeRowJob<PolyTransJob>(a, X, s, e);
  }
  RegressionRowJobPtr createForecastJob(ConstDesignRef X, const Eigen::VectorXd& b, ColumnRef out, std::uint32_t s,
                                        std::uint32_t e, qtk::allocator& a) const override {
    return makeForecast<PolyForecastJob>(X, b, out, s, e, a);
  }
};

}  // namespace

// The end index is exclusive: a job over rows 0 to 499 prints 0 and 500.
void RegressionRowJob::getDetails(std::ostream& os) const {
  os << "Start index: " << m_start << " End index: " << m_end;
}

RegressionRowJobPtr ParallelJobFactory::createFittedReviseJob(ConstDesignRef, const Eigen::VectorXd&, ColumnRef,
                                                              std::uint32_t, std::uint32_t, qtk::allocator&) const {
  // Null is the signal on which `pjRunJobs` returns before starting any range.
  return nullptr;
}

// The factories hold no state, so one constant instance of each can serve concurrent calls; C++
// makes the first initialisation of these local statics thread-safe. The references stay valid
// until program exit.
const ParallelJobFactory& jobFactoryOf(transformed::Kind kind) {
  static const ExpJobFactory exp;
  static const GeoJobFactory geo;
  static const LnJobFactory ln;
  static const PolyJobFactory poly;
  switch (kind) {
    case transformed::Kind::Exponential:
      return exp;
    case transformed::Kind::Geometric:
      return geo;
    case transformed::Kind::Logarithmic:
      return ln;
    case transformed::Kind::Polynomial:
      // Leaves the switch for the final return, so the function also returns a factory for a value
      // outside the enumeration.
      break;
  }
  return poly;
}

}  // namespace ZFN_KIB::Regression

namespace ZFN_KIB::RegressionHelper {

namespace {

// One job per range from make(start, end), run in increasing range order on
// the range runner; the failure of the lowest failing range is raised after
// all jobs have ended.
template <class Make>
void pjRunJobs(std::uint32_t rows, std::uint32_t jobs, qtk::allocator& allocator, Make&& make) {
  // The jobs show their own class name; a factory without jobs of this kind
  // starts none.
  const Regression::RegressionRowJobPtr probe = make(0, 0);
  if (!probe) return;
  std::ostringstream methodText;
  probe->getMethod(methodText);
  // Kept in a named string because the runner receives a bare pointer to its characters.
  const std::string method = methodText.str();
  // One slot per range, indexed by the k the runner passes. The size must come from the same
  // `rows` and `jobs` as the run below, or k could fall outside the vector.
  std::vector<std::exception_ptr> failures(regressionJobCount(rows, jobs));
  runRegressionRows(rows, jobs, method.c_str(), &allocator,
                    [&](std::uint64_t begin, std::uint64_t end, std::uint64_t k) {
                      const Regression::RegressionRowJobPtr job =
                          make(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
                      if (!job) return;
                      try {
                        job->run();
                      } catch (...) {
                        // Each range writes its own slot, so no lock is needed, and a failure in
                        // one range does not cut the others short.
                        failures[k] = std::current_exception();
                      }
                    });
  // Scanning by index makes the outcome independent of timing: if ranges 1 and 3 both failed, the
  // error of range 1 is raised even if range 3 failed earlier.
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// Works in place, so after a raised failure X and y hold a mix of raw and transformed rows.
void parallelTransform(Regression::DesignRef X, Regression::ColumnRef y, std::uint32_t rows,
                       const Regression::ParallelJobFactory& factory, std::uint32_t jobs, qtk::allocator& allocator) {
  pjRunJobs(rows, jobs, allocator,
            [&](std::uint32_t s, std::uint32_t e) { return factory.createTransformJob(X, y, s, e, allocator); });
}

// For the geometric kind `fitted` must already hold the predictions of ln y; the exponential kind
// needs the design and coefficients instead and ignores the old contents.
void parallelFittedRevise(Regression::ConstDesignRef X, const Eigen::VectorXd& b, Regression::ColumnRef fitted,
                          std::uint32_t rows, const Regression::ParallelJobFactory& factory, std::uint32_t jobs,
                          qtk::allocator& allocator) {
  pjRunJobs(rows, jobs, allocator, [&](std::uint32_t s, std::uint32_t e) {
    return factory.createFittedReviseJob(X, b, fitted, s, e, allocator);
  });
}

void parallelForecast(Regression::ConstDesignRef X, const Eigen::VectorXd& b, Regression::ColumnRef out,
                      std::uint32_t rows, const Regression::ParallelJobFactory& factory, std::uint32_t jobs,
                      qtk::allocator& allocator) {
  pjRunJobs(rows, jobs, allocator,
            [&](std::uint32_t s, std::uint32_t e) { return factory.createForecastJob(X, b, out, s, e, allocator); });
}

}  // namespace ZFN_KIB::RegressionHelper
