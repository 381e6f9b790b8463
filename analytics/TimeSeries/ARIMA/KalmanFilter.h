// Kalman filter of a stationary ARMA process for the exact Gaussian
// likelihood, in units of the innovation variance. State dimension
// r = max(p, q + 1); transition T with the AR coefficients in its first column
// and ones above the diagonal; loading R = [1, theta_1, ..., theta_q]; the
// observation is the first state element. The initial covariance is the
// stationary one, P0 = T P0 T' + R R', solved by algorithm AS 154 (Gardner,
// Harvey and Phillips, 1980). KFSparse below is the same filter over sparse
// matrices with an iterated initial covariance.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <qtk/containers.h>

namespace ZFN_KIB::kib_arima {

// P0 as a full r x r column-major matrix. phi and theta in the convention
// w_t = sum phi_i w_{t-i} + e_t + sum theta_j e_{t-j}.
std::vector<double> stationaryCovariance(const std::vector<double>& phi, const std::vector<double>& theta);

// Both vectors come from the allocator the filter runs with.
struct KalmanResult {
  qtk::vector<double> innovations;  // v_t
  qtk::vector<double> variances;    // F_t
};

// The dense filter's working memory for a caller that runs it many times
// with the same orders: the state, its covariance and the stationary
// covariance's regression, all in one allocator and sized once (reserve).
struct KalmanWork {
  explicit KalmanWork(qtk::allocator& allocator);
  // Room for state dimension r and series length n (the result vectors too).
  void reserve(std::size_t r, std::size_t n);
  qtk::vector<double> R, P, a, anew, K, LP;                   // the recursion
  qtk::vector<double> V, rbar, thetab, xnext, xrow, shifted;  // P0 by AS 154
  KalmanResult result;
};

// The dense filter over w with the memory of `work`; the result in
// work.result (the same values as kalmanFilter without `sparse`).
void kalmanFilter(std::span<const double> w, std::span<const double> phi, std::span<const double> theta,
                  KalmanWork& work);

// Runs the filter over w: the dense filter (KFDense: dense matrices, P0 by
// AS 154) or, with `sparse`, KFSparse. With no AR and no MA term the dense
// filter leaves both vectors at 0.
KalmanResult kalmanFilter(std::span<const double> w, const std::vector<double>& phi, const std::vector<double>& theta,
                          bool sparse = false, qtk::allocator& allocator = qtk::allocator::adaptor_allocator());
inline KalmanResult kalmanFilter(const std::vector<double>& w, const std::vector<double>& phi,
                                 const std::vector<double>& theta, bool sparse = false) {
  return kalmanFilter(std::span<const double>(w), phi, theta, sparse);
}

// The filter with sparse transition matrices: T (at most 2r - 1 entries),
// R and R R' held sparse, entries of magnitude <= 1e-8 in T, R and the gain
// left out; the covariance P dense. The initial covariance is iterated,
// P <- T P T' + R R' from P = 0, until ||P - P_prev||_F <= 1e-6 ||P_prev||_F;
// without that after 1000 updates the model is refused
// (ERR_KIB_COMM_NOT_CONVERGENCE, as for a non-stationary AR part). The tail
// the test leaves out (up to about 1e-6 of P) is then added by doubling
// steps, so that P0 is the stationary covariance to rounding error, as the
// dense filter's is, and both filters give the same likelihood.
class KFSparse {
public:
  KFSparse(std::span<const double> w, const std::vector<double>& phi, const std::vector<double>& theta,
           qtk::allocator& allocator = qtk::allocator::adaptor_allocator());
  ~KFSparse();
  KFSparse(const KFSparse&) = delete;
  KFSparse& operator=(const KFSparse&) = delete;

  // Builds T, R, R R' and the initial covariance (initP).
  void init();
  // The recursion over the series; fills the result.
  void estimate();
  // P0 as a full r x r column-major matrix (after init).
  std::vector<double> initialCovariance() const;

  KalmanResult result;

private:
  void initP();

  struct Matrices;
  std::span<const double> m_w;
  const std::vector<double>& m_phi;
  const std::vector<double>& m_theta;
  std::size_t m_r = 0;
  Matrices* m_m = nullptr;
};

}  // namespace ZFN_KIB::kib_arima
