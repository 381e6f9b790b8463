// Scores rows with a Cox model: the centred linear predictor (or the
// relative risk exp of it), its standard error sqrt(x V x') and the
// two-sided normal interval (for the risk: the exponentiated bounds).
#pragma once

#include <cstdint>
#include <vector>

namespace ZFN_KIB {

struct CoxPredictArgs {
  std::int32_t type = 1;  // 1 linear predictor ("lp"), 2 relative risk ("risk")
  bool withInterval = true;
  std::uint64_t numRows = 0;
  std::uint64_t numCovariates = 0;
  double significanceLevel = 0.05;
  const std::vector<double>* data = nullptr;  // numRows x p, row-major
  const std::vector<double>* means = nullptr;
  const std::vector<double>* beta = nullptr;
  const std::vector<double>* vcov = nullptr;  // p x p, row-major
};

class CoxPrediction {
public:
  explicit CoxPrediction(const CoxPredictArgs& args) : m_args(args) {}

  // Raises ERR_KIB_BOOST when the normal quantile fails.
  void predict();

  std::vector<double> prediction;
  std::vector<double> standardError;
  std::vector<double> interval;  // n lower bounds, then n upper bounds

private:
  const CoxPredictArgs& m_args;
};

}  // namespace ZFN_KIB
