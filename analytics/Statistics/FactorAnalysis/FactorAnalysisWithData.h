// Factor analysis of an n x p data matrix (row = observation): means,
// sample covariances and standard deviations at construction, and factor
// scores by the regression method.
#pragma once

#include "Statistics/FactorAnalysis/FactorAnalysis.h"

namespace ZFN_KIB {

class FactorAnalysisWithData : public FactorAnalysis {
public:
  // data: n x p row-major, not owned; it must outlive the object and is
  // never changed. scoreMethod: 0 none, 1 regression method.
  FactorAnalysisWithData(qtk::allocator& alloc, std::uint32_t p, std::uint32_t k, int method, bool correlation,
                         int rotation, std::uint32_t n, const qtk::vector<double>& data, int scoreMethod);
  ~FactorAnalysisWithData() override;

  void fit() override;

  qtk::vector<double>& scoreCoeff();
  qtk::vector<double>& scores();
  const qtk::vector<double>& means() const { return m_means; }
  const qtk::vector<double>& standardDeviations() const { return m_sd; }
  std::uint32_t n() const { return m_n; }
  int scoreMethod() const { return m_scoreMethod; }

private:
  void computeScores();

  std::uint32_t m_n;
  const qtk::vector<double>& m_data;
  qtk::vector<double> m_means;
  qtk::vector<double> m_sd;
  qtk::vector<double> m_scoreCoeff;
  qtk::vector<double> m_scores;
  int m_scoreMethod;
};

}  // namespace ZFN_KIB
