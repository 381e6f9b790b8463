// Kalman filter of a stationary ARMA process for the exact Gaussian
// likelihood, in units of the innovation variance. State dimension
// r = max(p, q + 1); transition T with the AR coefficients in its first column
// and ones above the diagonal; loading R = [1, theta_1, ..., theta_q]; the
// observation is the first state element. The initial covariance is the
// stationary one, P0 = T P0 T' + R R', solved by algorithm AS 154 (Gardner,
// Harvey and Phillips, 1980).
#pragma once

#include <cstddef>
#include <vector>

namespace ZFN_KIB::kib_arima {

// P0 as a full r x r column-major matrix. phi and theta in the convention
// w_t = sum phi_i w_{t-i} + e_t + sum theta_j e_{t-j}.
std::vector<double> stationaryCovariance(const std::vector<double>& phi, const std::vector<double>& theta);

struct KalmanResult {
  std::vector<double> innovations;  // v_t
  std::vector<double> variances;    // F_t
};

// Runs the filter over w. With no AR and no MA term both vectors stay 0.
KalmanResult kalmanFilter(const std::vector<double>& w, const std::vector<double>& phi,
                          const std::vector<double>& theta);

}  // namespace ZFN_KIB::kib_arima
