/*
 * Ties the enum codes to their names and routes a run, given as a cost code and a penalty code, to
 * the templated solve of the concrete search class. The generic route refuses unsupported pairs,
 * turns the penalty into a number and builds the cost object before it calls the derived class.
 * The PrunedDP route only picks the template argument from the cost and hands the penalty on as a
 * code. Since enum values serve as positions in the name lists, a list and its enum must change
 * together.
 */
#include "TimeSeries/ChangePointDetection/Detection.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <Execution/Context.h>

#include "TimeSeries/ChangePointDetection/AdpPelt.h"
#include "TimeSeries/ChangePointDetection/Cost.h"
#include "TimeSeries/ChangePointDetection/Opt.h"
#include "TimeSeries/ChangePointDetection/Pelt.h"
#include "TimeSeries/ChangePointDetection/PrunedDP.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::cpd {

namespace detection_impl {

// A negative code becomes a huge value in the cast, so the one comparison turns away codes on both
// sides of the list: for a solver, -1 and 4 both give "".
template <class Code>
std::string nameOf(const std::vector<std::string>& names, Code code) {
  const auto i = static_cast<std::size_t>(code);
  return i < names.size() ? names[i] : std::string();
}

// Calls f with a new cost object of the code (the codes without one are
// refused before).
template <class F>
void withCostObject(const DetectionConfig& c, Cost code, qtk::allocator& a, F&& f) {
  // The cost object is a local of its case, so f must not keep a reference to it after returning.
  switch (code) {
#define ZFN_CPD_COST_CASE(NAME)                                                           \
  case Cost::NAME: {                                                                      \
    const CostType<Cost::NAME> cost(c.samples, c.sampleCount, c.metric, c.dispersion, a); \
    f(cost);                                                                              \
    return;                                                                               \
  }
    ZFN_CPD_PENALISED_COSTS(ZFN_CPD_COST_CASE)
#undef ZFN_CPD_COST_CASE
    default:
      return;
  }
}

// Has no general body: a search that uses the generic solve needs its own specialisation, whose
// text must equal an entry of solverNames().
template <class S>
const char* methodName();
template <>
const char* methodName<Opt>() {
  return "Opt";
}
template <>
const char* methodName<Pelt>() {
  return "Pelt";
}
template <>
const char* methodName<AdpPelt>() {
  return "AdpPelt";
}

}  // namespace detection_impl

const std::vector<std::string>& solverNames() {
  static const std::vector<std::string> names{"Opt", "Pelt", "AdpPelt", "PrunedDP"};
  return names;
}

const std::vector<std::string>& penaltyNames() {
  static const std::vector<std::string> names{"AIC", "BIC", "mBIC", "Oracle", "Custom"};
  return names;
}

const std::vector<std::string>& costNames() {
  static const std::vector<std::string> names{"Normal_MSE", "Normal_RBF", "Normal_MHLB", "Normal_MV", "Normal_M",
                                              "Linear",     "Poisson",    "Exponential", "Gamma",     "NegBinomial"};
  return names;
}

std::string to_string(Solver s) { return detection_impl::nameOf(solverNames(), s); }
std::string to_string(Penalty p) { return detection_impl::nameOf(penaltyNames(), p); }
std::string to_string(Cost c) { return detection_impl::nameOf(costNames(), c); }

void raiseMismatch(const std::string& method, const std::string& parameter) {
  KIB_TRACE(TRACE_KIB_CPDETECTION, 1) << "CPDETECTION: " << parameter << " is not supported by method " << method;
  KIB_RAISE(ERR_KIB_CPDETECTION_PARAMETER_MISMATCH, "VAL", method, "VAL", parameter);
}

// For PrunedDP the check ends with the cost, so no penalty is refused here for that method.
void refuseUnsupported(Solver solver, Cost cost, Penalty penalty) {
  if (solver == Solver::PrunedDP) {
    if (cost != Cost::Normal_M && cost != Cost::Poisson && cost != Cost::Exponential && cost != Cost::NegBinomial)
      cpd::raiseMismatch("PrunedDP", to_string(cost));
    return;
  }
  const std::string method = to_string(solver);
  // Besides Normal_M this turns away negative codes and those above Gamma (8), hence NegBinomial
  // (9); the costs 0 to 3 and 5 to 8 pass.
  if (cost == Cost::Normal_M || static_cast<std::int32_t>(cost) > static_cast<std::int32_t>(Cost::Gamma) ||
      static_cast<std::int32_t>(cost) < 0)
    cpd::raiseMismatch(method, to_string(cost));
  if (penalty == Penalty::mBIC || penalty == Penalty::Oracle) cpd::raiseMismatch(method, to_string(penalty));
}

template <class S>
void Detection<S>::solve(const Cost& cost, const Penalty& penalty) {
  const std::vector<std::string>& names = solverNames();
  // Finds the Solver code of S through its name: "AdpPelt" is found at position 2, which is
  // Solver::AdpPelt.
  const auto at = std::find(names.begin(), names.end(), detection_impl::methodName<S>()) - names.begin();
  // Must precede withCostObject, which returns silently for a code it has no case for and would
  // leave the summary unfilled.
  refuseUnsupported(static_cast<Solver>(at), cost, penalty);
  // BIC takes the natural logarithm, about 4.605 for 100 samples. mBIC and Oracle have been
  // refused above, so the last branch serves Custom.
  double beta = 0.0;
  if (penalty == Penalty::AIC)
    beta = 2.0;
  else if (penalty == Penalty::BIC)
    beta = std::log(static_cast<double>(m_config.sampleCount));
  else
    beta = m_config.customPenalty;
  S& self = static_cast<S&>(*this);
  detection_impl::withCostObject(m_config, cost, m_allocator, [&](const auto& costObject) {
    if constexpr (std::is_same_v<S, AdpPelt>)
      self.solve(costObject);
    else
      self.solve(costObject, beta);
  });
}

template <class S>
DetectionSummary& Detection<S>::getSummary() {
  m_summary.penalisationFactor = m_config.penalisationFactor;
  return m_summary;
}

// Has to be declared before the explicit instantiation below; otherwise the generic body would be
// instantiated for PrunedDP, which has no methodName.
template <>
void Detection<PrunedDP>::solve(const Cost& cost, const Penalty& penalty) {
  PrunedDP& self = static_cast<PrunedDP&>(*this);
  switch (cost) {
    case Cost::Normal_M:
      self.solve<Cost::Normal_M>(penalty);
      break;
    case Cost::Poisson:
      self.solve<Cost::Poisson>(penalty);
      break;
    case Cost::Exponential:
      self.solve<Cost::Exponential>(penalty);
      break;
    case Cost::NegBinomial:
      self.solve<Cost::NegBinomial>(penalty);
      break;
    // Keeps the refusal for a caller that comes here without asking refuseUnsupported first.
    default:
      cpd::raiseMismatch("PrunedDP", to_string(cost));
  }
}

template <>
DetectionSummary& Detection<PrunedDP>::getSummary() {
  m_summary.kMax = m_config.maxK;
  return m_summary;
}

template class Detection<Opt>;
template class Detection<Pelt>;
template class Detection<AdpPelt>;
template class Detection<PrunedDP>;

}  // namespace ZFN_KIB::cpd
