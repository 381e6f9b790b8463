// The Newton direction of the (averaged) binary logistic log-loss with an
// elastic-net ridge part: H = X' diag(p (1 - p)) X / N + (1 - alpha) lambda I
// (no ridge on coefficient 0, the intercept), d = -H^-1 g, solved by LDLT (a
// zero pivot gives a zero component). The logistic objective calls it from
// its newtonDirection(State&), which Newton<Obj> (Solver.h) uses for method 1.
#pragma once

#include <cstdint>
#include <vector>

#include "Utilities/Optimization/State.h"

namespace ZFN_KIB {

namespace dense_sparse_matrix {
class DSMatrix;
}

// probabilities: one per row of X (the last updateObjective's); weights, when
// given, receives p (1 - p). An empty current.newtonWork gives an empty
// direction without forming H. Returns true. The product's jobs are made in
// `allocator` when given.
bool newtonLogisticDirection(const dense_sparse_matrix::DSMatrix& X, const double* probabilities, std::uint64_t N,
                             double lambda, double alpha, std::uint32_t threads, State& current,
                             std::vector<double>* weights = nullptr, qtk::allocator* allocator = nullptr);

}  // namespace ZFN_KIB
