// The codes and the fit record that every piece of a GLM fit shares: family,
// link and solver codes, the fit record GLMFitArgs (filled by the data reader,
// read by the estimators, families, links, checks, solvers and the parameter
// search), the per-column records ColInfo, the excluded-column list and the
// two reserved parts of coefficient names.
#pragma once

#include "Utilities/Kits/Constants.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include <qtk/containers.h>
#include <qtk/string.h>

namespace ZFN_KIB {

// Family codes (FAMILY parameter, MODEL row "family").
enum ExpFml : std::int32_t {
  FAMILY_INVALID = 0,
  FAMILY_GAUSSIAN = 1,
  FAMILY_POISSON = 2,
  FAMILY_BINOMIAL = 3,
  FAMILY_GAMMA = 4,
  FAMILY_INVERSE_GAUSSIAN = 5,
  FAMILY_NEGATIVE_BINOMIAL = 6,
  FAMILY_ORDINAL = 7,
};

// Link codes (LINK parameter, MODEL row "link").
enum LinkFunc : std::int32_t {
  LINK_INVALID = 0,
  LINK_IDENTITY = 1,
  LINK_LOG = 2,
  LINK_LOGIT = 3,
  LINK_PROBIT = 4,
  LINK_CLOGLOG = 5,
  LINK_INVERSE = 6,
  LINK_INVSQ = 7,
  LINK_SQRT = 8,
};

// Solver codes (SOLVER / ALGORITHM parameters, MODEL row "solver").
enum GLMSolverCode : std::int32_t {
  SOLVER_IRLS = 1,
  SOLVER_NEWTON_RAPHSON = 2,
  SOLVER_COORDINATE_DESCENT = 3,
};

using GLMVector = qtk::vector<double>;

// The fit record of one GLM fit. The driver owns the response and design
// vectors; a fold of the parameter search owns private copies.
struct GLMFitArgs {
  ExpFml family = FAMILY_INVALID;
  LinkFunc link = LINK_INVALID;
  std::int32_t solver = SOLVER_IRLS;
  // numRows values per response column, column after column: one column, or
  // trials then successes for a grouped binomial response.
  const GLMVector* response = nullptr;
  // numCovariates columns of numRows values each, column after column, no
  // intercept column.
  const GLMVector* design = nullptr;
  qtk::vector<std::int32_t> responseLevels;  // integer ordinal categories, sorted
  qtk::vector<qtk::string> responseLabels;   // string ordinal categories, in code order
  bool quasi = false;
  bool grouped = false;
  bool outputStatistics = true;
  bool outputFitted = false;
  std::int32_t standardise = 1;
  std::uint64_t numRows = 0;
  std::uint64_t numVariables = 0;
  std::uint64_t numCovariates = 0;
  std::uint64_t numLevels = 0;
  std::uint64_t numThresholds = 1;
  std::int64_t maxIteration = 300;
  double tolerance = 1e-8;
  double significanceLevel = -1.0;
  double enetAlpha = 0.5;
  std::int64_t numLambda = 100;
  double lambdaMinRatio = 0.01;
  double enetLambda = 0.001;
};

// Column kinds of ColInfo.
enum GLMColumnKind : std::int8_t {
  GLM_COLUMN_UNUSED = -1,
  GLM_COLUMN_INT_CONTINUOUS = 0,
  GLM_COLUMN_STRING_CATEGORICAL = 1,
  GLM_COLUMN_DOUBLE_CONTINUOUS = 2,
  GLM_COLUMN_INT_CATEGORICAL = 10,
};

// One record per data column after the ID column; its level lists in the
// allocator it is made with.
struct ColInfo {
  ColInfo() = default;
  explicit ColInfo(qtk::allocator& alloc) : intLevels(alloc), stringLevels(alloc) {}
  std::int8_t kind = GLM_COLUMN_UNUSED;
  qtk::string name;
  qtk::vector<std::int32_t> intLevels;    // kind 10: sorted distinct values
  qtk::vector<qtk::string> stringLevels;  // kind 1: sorted distinct values
};

// (column index, column name) of the columns EXCLUDED_FEATURE names, in
// column order.
using GLMExcludedColumns = qtk::vector<std::pair<std::uint32_t, qtk::string>>;

// impl_kib::INTCP, the intercept's coefficient name, and impl_kib::DELIMIT
// between a column name and its tag ("I:" integer level, "S:" string level,
// "E:" excluded): Utilities/Kits/Constants.h.

}  // namespace ZFN_KIB
