/*
 * Translates GLM codes to names and back through constant tables in which the position of a name
 * is its code, and turns model values into text. Writing checks the code's range and falls back to
 * the entry at 0, while reading searches from 1, so the text for an invalid code is never taken
 * for a real one.
 */
#include "Regression/GLM/GLMSerialisation.h"

#include <array>

#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

namespace {

// Reordering or inserting an entry changes the meaning of the codes in both directions.
constexpr std::array<const char*, 8> kGlmFamilyNames = {
    "invalid-family", "gaussian", "poisson", "binomial", "gamma", "inversegaussian", "negativebinomial", "ordinal"};
constexpr std::array<const char*, 9> kGlmLinkNames = {"invalid-link", "identity",   "log",           "logit", "probit",
                                                      "comploglog",   "reciprocal", "inversesquare", "sqrt"};
constexpr std::array<const char*, 4> kGlmSolverNames = {"invalid-slvr", "IRLS", "Newton-Raphson", "Coordinate descent"};

}  // namespace

const char* GLMSerialisation::getFamilyName(std::int32_t family) {
  // The range is checked before the cast, since a negative code would become a huge index.
  return family >= 1 && family <= 7 ? kGlmFamilyNames[static_cast<std::size_t>(family)] : kGlmFamilyNames[0];
}

const char* GLMSerialisation::getLinkName(std::int32_t link) {
  return link >= 1 && link <= 8 ? kGlmLinkNames[static_cast<std::size_t>(link)] : kGlmLinkNames[0];
}

const char* GLMSerialisation::getSolverName(std::int32_t solver) {
  return solver >= 1 && solver <= 3 ? kGlmSolverNames[static_cast<std::size_t>(solver)] : kGlmSolverNames[0];
}

ExpFml GLMSerialisation::getFamily(std::string_view name) {
  // The alias is accepted on reading only; the code is written back as "gaussian".
  if (name == "normal") return FAMILY_GAUSSIAN;
  for (std::size_t k = 1; k < kGlmFamilyNames.size(); ++k)
    if (name == kGlmFamilyNames[k]) return static_cast<ExpFml>(k);
  return FAMILY_INVALID;
}

LinkFunc GLMSerialisation::getLink(std::string_view name) {
  // This alias likewise comes back as "reciprocal".
  if (name == "inverse") return LINK_INVERSE;
  for (std::size_t k = 1; k < kGlmLinkNames.size(); ++k)
    if (name == kGlmLinkNames[k]) return static_cast<LinkFunc>(k);
  return LINK_INVALID;
}

std::int32_t GLMSerialisation::getSolver(std::string_view name) {
  // The comparison is case-sensitive: "irls" gives 0.
  for (std::size_t k = 1; k < kGlmSolverNames.size(); ++k)
    if (name == kGlmSolverNames[k]) return static_cast<std::int32_t>(k);
  return 0;
}

std::string GLMSerialisation::number(double value) {
  std::string s;
  convert(value, s);
  return s;
}

std::string GLMSerialisation::flag(bool value) { return value ? "1" : "0"; }

std::string GLMSerialisation::list(const double* values, std::size_t count) {
  std::string s;
  // The separator precedes every value but the first, so 0.5 and 0.25 give "0.5, 0.25", and a
  // count of 0 gives an empty string without reading the pointer.
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) s += ", ";
    s += number(values[k]);
  }
  return s;
}

}  // namespace ZFN_KIB
