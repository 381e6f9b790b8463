// Fits the coefficients of a multiple linear regression by least squares:
// QR with column pivoting (ALG 1; columns beyond the numerical rank get 0),
// the minimum-norm solution of a thin SVD (ALG 2), or an LDLT factorisation
// of the normal equations (ALG 5); or the elastic net (ALG 4, 8 coordinate
// descent; 6, 7 ADMM). One coefficient per design column.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include <qtk/allocator.h>

#include "Regression/LinearRegression/MLRArgument.h"

namespace ZFN_KIB::MLR {

class MLRTrainData;

struct MLRModel {
  // Design columns that carry a coefficient. After a stepwise selection the
  // selected columns (positions before the selection), coefficient k
  // belonging to activeColumns[k]; otherwise coefficient j belongs to
  // column j. Held by the trainer's allocator.
  std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>> activeColumns;
  Eigen::VectorXd coefficients;
};

class MLRModelTrainer {
public:
  explicit MLRModelTrainer(qtk::allocator& allocator) : m_allocator(allocator) {}
  // Raises ERR_KIB_INVALID_PARAMETER for a solver this build does not have.
  MLRModel operator()(const MLRTrainData& data, const MLR_ARGUMENT& argument) const;

private:
  void fitElasticNet(const MLRTrainData& data, const MLR_ARGUMENT& argument, MLRModel& model) const;
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB::MLR
