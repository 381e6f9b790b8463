// Scores rows with a Cox model: the centred linear predictor (or the
// relative risk exp of it), its standard error sqrt(x V x') and the
// two-sided normal interval (for the risk: the exponentiated bounds).
#pragma once

#include <cstdint>
#include <qtk/containers.h>

namespace ZFN_KIB {

struct CoxPredictArgs {
  std::int32_t type = 1;  // 1 linear predictor ("lp"), 2 relative risk ("risk")
  bool withInterval = true;
  std::uint64_t numRows = 0;
  std::uint64_t numCovariates = 0;
  double significanceLevel = 0.05;
  const qtk::vector<double>* data = nullptr;  // numRows x p, row-major
  const qtk::vector<double>* means = nullptr;
  const qtk::vector<double>* beta = nullptr;
  const qtk::vector<double>* vcov = nullptr;  // p x p, row-major
};

class CoxPrediction {
public:
  // the three result vectors and the working rows come from alloc
  CoxPrediction(const CoxPredictArgs& args, qtk::allocator& alloc)
      : prediction(alloc), standardError(alloc), interval(alloc), m_args(args), m_alloc(alloc) {}

  // Raises ERR_KIB_BOOST when the normal quantile fails.
  void predict();

  qtk::vector<double> prediction;
  qtk::vector<double> standardError;
  qtk::vector<double> interval;  // n lower bounds, then n upper bounds

private:
  const CoxPredictArgs& m_args;
  qtk::allocator& m_alloc;
};

}  // namespace ZFN_KIB
