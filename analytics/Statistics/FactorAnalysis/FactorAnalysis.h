// Factor analysis by the principal component method: the covariance (or
// correlation) matrix of p variables, its eigen decomposition, loadings of k
// factors and, when asked, their varimax or promax rotation. Every matrix is
// held row-major in a vector (a p x k matrix has one row per variable).
#pragma once

#include <cstdint>

#include <qtk/containers.h>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class FactorAnalysis {
public:
  // rotation: 0 none, 1 varimax, 2 promax. method 0 (principal component
  // method) is the only extraction method. The owner fills matrix() before
  // the first fit.
  FactorAnalysis(qtk::allocator& alloc, std::uint32_t p, std::uint32_t k, int method, bool correlation, int rotation);
  virtual ~FactorAnalysis();
  FactorAnalysis(const FactorAnalysis&) = delete;
  FactorAnalysis& operator=(const FactorAnalysis&) = delete;

  // Performs the analysis once; further calls return at once.
  virtual void fit();

  // Accessors fit first when needed.
  qtk::vector<double>& matrix() { return m_matrix; }
  qtk::vector<double>& eigenvalues();
  qtk::vector<double>& loadings();
  qtk::vector<double>& rotated();
  qtk::vector<double>& rotation();
  qtk::vector<double>& structure();
  qtk::vector<double>& factorCor();

  std::uint32_t p() const { return m_p; }
  std::uint32_t k() const { return m_k; }
  int rotationType() const { return m_rotation; }
  bool correlation() const { return m_correlation; }
  void setKappa(double kappa) { m_kappa = kappa; }

  // Turns a p x p covariance matrix into a correlation matrix in place.
  void cov2cor(std::uint32_t p, qtk::vector<double>& m) const;
  void fitFactors();
  void rotate();

protected:
  qtk::allocator& m_alloc;
  std::uint32_t m_p;
  std::uint32_t m_k;
  qtk::vector<double> m_matrix;
  qtk::vector<double> m_eigenvalues;
  qtk::vector<double> m_loadings;
  qtk::vector<double> m_rotated;
  qtk::vector<double> m_rotationMatrix;
  qtk::vector<double> m_structure;
  qtk::vector<double> m_factorCor;
  int m_method;
  bool m_correlation;
  int m_rotation;
  bool m_fitted = false;
  double m_kappa = 4.0;
};

// Rotates the p x k loadings in place (varimax criterion, Kaiser
// normalisation when `normalize`) and writes the k x k rotation matrix, so
// that rotated = loadings * rotation. With `sort` the factor columns are put
// in canonical order and sign.
void varimax(std::uint32_t p, std::uint32_t k, qtk::vector<double>& loadings, qtk::vector<double>& rotation,
             bool normalize, int maxIterations, double tolerance, bool sort, qtk::allocator& alloc);

// Orders the factor columns of the loadings and of the rotation matrix by
// decreasing sum of squared loadings and makes every column sum positive.
void sortLoadings(std::uint32_t p, std::uint32_t k, qtk::vector<double>& loadings, qtk::vector<double>& rotation,
                  qtk::allocator& alloc);

}  // namespace ZFN_KIB
