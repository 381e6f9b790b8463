// A fitted seasonal ARIMA model with regressors and its key/value model
// table. Orders p, d, q and seasonal P, D, Q with period s; the working
// series is w = (1 - B)^d (1 - B^s)^D (y - sum beta_j x_j), modelled as
// phi(B) Phi(B^s) (w - mu) = theta(B) Theta(B^s) e with Var e = sigma2.
//
// Table rows in order ("SS": key, value): "p", "AR", "d", "q", "MA", then
// when s > 1 or D > 0 "s", "P", "SAR", "D", "Q", "SMA"; "mu" when the mean
// was estimated; "regressor" and "beta" with regressors (the kept ones in
// column order, then the excluded columns with beta 0); "sigma^2",
// "log-likelihood", "AIC", "AICc", "BIC"; then the series "dy(n-p:n-1)",
// "dy", "x(n-d:n-1)", "y(n-d:n-1)", "epsilon(n-q:n-1)", each as a "<key>_aux"
// row listing its chunk numbers followed by the chunks "<key>_0", ... of at
// most 5000 characters of the ";"-joined values. Doubles are written in the
// shortest text that reads back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct ARIMAFittedModel {
  std::uint32_t p = 0, d = 0, q = 0, P = 0, D = 0, Q = 0, s = 0;
  std::vector<double> ar, ma, sar, sma;
  std::vector<double> beta{0.0};  // [mu, beta_1, ..., beta_k]
  bool hasMean = false;           // "mu" estimated (and written)
  double sigma2 = 0, negLogLik = 0, aic = 0, aicc = 0, bic = 0;
  std::vector<double> recentDiff;       // last p + s P values of w ("dy(n-p:n-1)")
  qtk::vector<double> diffSeries;       // the whole w when kept ("dy"), in the fit's or reader's allocator
  std::vector<double> regressorTail;    // last d + s D raw values of each regressor
  std::vector<double> tail;             // last d + s D observations, oldest first
  std::vector<double> recentResiduals;  // last q + s Q residuals
  std::vector<std::string> regressors;  // names of the regressors (k of them; none when the table has no names)
  // Training writes the kept regressors, then the columns EXCLUDED_FEATURE
  // named, each with beta 0 and without history in "x(n-d:n-1)". A model
  // without kept regressors has no regressor rows: nothing is appended.
  void appendExcluded(const std::vector<std::string>& names) {
    if (regressors.empty()) return;
    for (const std::string& n : names) {
      regressors.push_back(n);
      beta.push_back(0.0);
    }
  }

  std::uint32_t period() const { return s > 1 ? s : 1; }
  std::uint32_t differencingLoss() const { return d + period() * D; }
  std::size_t regressorCount() const { return beta.size() - 1; }
};

namespace arima_model {

// Appends the model's rows to the model table from row 0 (the table is resized
// to them); the texts of the coefficient lists and series are made in `allocator`.
void writeModelTable(const ARIMAFittedModel& model, KoltCommonObjects::InternalTable* table,
                     qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

// Reads and checks a model table: a missing key raises
// ERR_KIB_ARIMA_DESERIALISE_NOT_FOUND, a value that does not fit the orders
// (list lengths, series lengths, negative orders) ERR_KIB_ARIMA_INVALID_MODEL.
// The table's key/value map and the texts read work in `allocator`.
ARIMAFittedModel readModelTable(const KoltCommonObjects::InternalTable* table,
                                qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

}  // namespace arima_model
}  // namespace ZFN_KIB
