// Names of the GLM codes as the parameter table and the MODEL table write
// them, the MODEL keys, and the text form of model values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <qtk/containers.h>

#include "Regression/GLM/GLMFitArgs.h"

namespace ZFN_KIB {

struct GLMSerialisation {
  // "gaussian" ... "ordinal"; "invalid-family" for another code.
  static const char* getFamilyName(std::int32_t family);
  // "identity" ... "sqrt" (6 is "reciprocal"); "invalid-link" for another code.
  static const char* getLinkName(std::int32_t link);
  // "IRLS", "Newton-Raphson", "Coordinate descent"; "invalid-slvr" otherwise.
  static const char* getSolverName(std::int32_t solver);
  // Exact names; "normal" is a second name of 1. 0 for any other text.
  static ExpFml getFamily(std::string_view name);
  // Exact names; "inverse" is a second name of 6. 0 for any other text.
  static LinkFunc getLink(std::string_view name);
  // The solver of a MODEL "solver" text; 0 for an unknown text.
  static std::int32_t getSolver(std::string_view name);

  // Model values: a double as the shortest text that reads back exactly, a
  // flag as "1"/"0", a list joined by ", ".
  static std::string number(double value);
  static std::string flag(bool value);
  static std::string list(const double* values, std::size_t count);
};

// The keys of the MODEL (statistics) table.
namespace GLMModelName {
inline constexpr const char* family = "family";
inline constexpr const char* link = "link";
inline constexpr const char* solver = "solver";
inline constexpr const char* grouped = "grouped";
inline constexpr const char* quasi = "quasi";
inline constexpr const char* p0 = "p0";
inline constexpr const char* p = "p";
inline constexpr const char* c = "c";
inline constexpr const char* iter = "iter";
inline constexpr const char* converged = "converged";
inline constexpr const char* intercept = "intercept";
inline constexpr const char* factortype = "factor-type";
inline constexpr const char* factor = "factor";
inline constexpr const char* mgrad = "max.g";
inline constexpr const char* condH = "cond.H";
inline constexpr const char* phi = "phi";
inline constexpr const char* nulldegree = "null-degree";
inline constexpr const char* nulldeviance = "null-deviance";
inline constexpr const char* residualdegree = "residual-degree";
inline constexpr const char* residualdeviance = "residual-deviance";
inline constexpr const char* loglik = "log-lik";
inline constexpr const char* aic = "aic";
inline constexpr const char* alpha = "alpha";
inline constexpr const char* lambda = "lambda";
}  // namespace GLMModelName

}  // namespace ZFN_KIB
