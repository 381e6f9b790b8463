#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/NonLinearRegression/TransformedModel.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "services/kibDefines.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB::transformed {

namespace {

std::string tkValueText(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

void tkRequirePositive(const Eigen::VectorXd& v, const char* column) {
  for (Eigen::Index i = 0; i < v.size(); ++i)
    if (!(v[i] > 0))
      KIB_RAISE(ERR_KIB_CLASSIFY_NON_POSITIVE_VAL, "COL", column, "ROW", static_cast<std::int64_t>(i + 1), "VAL",
                tkValueText(v[i]));
}

}  // namespace

void buildLinearisedDesign(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& y,
                           std::uint32_t termCount, Eigen::MatrixXd& X, Eigen::VectorXd& response) {
  const Eigen::Index n = features.rows();
  X.resize(n, static_cast<Eigen::Index>(termCount) + 1);
  X.col(0).setOnes();
  response = y;
  switch (kind) {
    case Kind::Exponential:
      tkRequirePositive(y, "Y");
      X.rightCols(termCount) = features.leftCols(termCount);
      response = y.array().log().matrix();
      break;
    case Kind::Geometric:
      tkRequirePositive(features.col(0), "X");
      tkRequirePositive(y, "Y");
      X.col(1) = features.col(0).array().log().matrix();
      response = y.array().log().matrix();
      break;
    case Kind::Logarithmic:
      tkRequirePositive(features.col(0), "X");
      X.col(1) = features.col(0).array().log().matrix();
      break;
    case Kind::Polynomial:
      // x, x*x, (x*x)*x, ... lowest power first.
      if (termCount >= 1) X.col(1) = features.col(0);
      for (Eigen::Index j = 2; j <= static_cast<Eigen::Index>(termCount); ++j)
        X.col(j) = X.col(j - 1).cwiseProduct(features.col(0));
      break;
  }
}

void backTransform(Kind kind, const Eigen::MatrixXd& X, Eigen::VectorXd& beta, Eigen::VectorXd& fitted) {
  if (kind == Kind::Exponential) {
    beta[0] = std::exp(beta[0]);
    fitted = (X.rightCols(X.cols() - 1) * beta.tail(beta.size() - 1)).array().exp().matrix() * beta[0];
  } else if (kind == Kind::Geometric) {
    beta[0] = std::exp(beta[0]);
    fitted = fitted.array().exp().matrix();
  }
}

namespace {
void predictRows(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& beta, Eigen::VectorXd& out,
                 Eigen::Index begin, Eigen::Index end);
}  // namespace

void predict(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& beta, Eigen::VectorXd& out,
             std::uint32_t threads) {
  const Eigen::Index n = features.rows();
  out.resize(n);
  // Fewer than 1000 rows in one job; else contiguous row ranges.
  const std::uint64_t jobs = n < 1000 ? 1 : std::max<std::uint32_t>(threads, 1);
  runRanges(static_cast<std::uint64_t>(n), jobs, "ZFN_KIB::transformed::predict",
            [&](std::uint64_t begin, std::uint64_t end, std::uint64_t) {
              predictRows(kind, features, beta, out, static_cast<Eigen::Index>(begin), static_cast<Eigen::Index>(end));
            });
}

namespace {

void predictRows(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& beta, Eigen::VectorXd& out,
                 Eigen::Index begin, Eigen::Index end) {
  for (Eigen::Index i = begin; i < end; ++i) {
    const double x = features(i, 0);
    switch (kind) {
      case Kind::Exponential: {
        double s = 0;
        for (Eigen::Index j = 0; j < features.cols(); ++j) s += features(i, j) * beta[j + 1];
        out[i] = std::exp(s) * beta[0];
        break;
      }
      case Kind::Geometric:
        if (x < 0 && std::trunc(beta[1]) != beta[1])
          KIB_RAISE(ERR_KIB_CLASSIFY_GEO_FORECAST, "COL", 1, "VAL", tkValueText(x));
        out[i] = std::pow(x, beta[1]) * beta[0];
        break;
      case Kind::Logarithmic:
        if (!(x > 0))
          KIB_RAISE(ERR_KIB_CLASSIFY_NON_POSITIVE_VAL, "COL", 2, "ROW", static_cast<std::int64_t>(i + 1), "VAL",
                    tkValueText(x));
        out[i] = beta[1] * std::log(x) + beta[0];
        break;
      case Kind::Polynomial: {
        double v = beta[0], power = 1.0;
        for (Eigen::Index j = 1; j < beta.size(); ++j) {
          power *= x;
          v += power * beta[j];
        }
        out[i] = v;
        break;
      }
    }
  }
}

}  // namespace

}  // namespace ZFN_KIB::transformed
