// Registration of searched parameters: NAME (one value), NAME_VALUES (a
// value list) or NAME_RANGE (a range) of the call's parameter table become
// one candidate parameter per name.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Utilities/CrossValidation/CVCore.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace CV {

using CandidateMap = std::map<std::string, std::unique_ptr<CandidateParameter>>;

// A caller that needs its own way of registering NAME passes this; an empty function stands for
// plain registerParameter(name), so simple parameters can leave it out.
template <class T>
using PlainRegistration = std::function<void(KibParameters<T>&)>;

// (values, plain): the sorted distinct list of NAME_VALUES under a search
// strategy, else the one value of NAME.
template <class T>
std::pair<std::vector<T>, bool> readSearchParameterValues(const std::string& name, ParameterSearchStrategy strategy,
                                                          KibParameters<qtk::string>& strings, KibParameters<T>& typed,
                                                          const PlainRegistration<T>& registerPlain = {}) {
  const std::string valuesName = name + "_VALUES";
  // Strategy 0 means no search here: NAME_VALUES is not even looked up, and the call goes on with
  // the single value of NAME.
  if (strategy != 0 && strings.checkItem(valuesName)) {
    if (typed.checkItem(name)) throwInvalidParameter(name + " and " + valuesName + " cannot coexist");
    strings.registerParameter(valuesName);
    const qtk::string& text = strings[valuesName];
    std::vector<T> values = extractValues<T>(std::string_view(text.data(), text.size()));
    std::sort(values.begin(), values.end());
    // std::unique removes only neighbouring repeats, so the sort has to come first: 3, 1, 3
    // becomes 1, 3, 3 and then 1, 3.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return {std::move(values), false};
  }
  if (registerPlain)
    registerPlain(typed);
  else
    typed.registerParameter(name);
  return {std::vector<T>{typed[name]}, true};
}

// The flag from the reader, not the number of values, picks the candidate type, so a NAME_VALUES
// list with one entry still becomes a discrete candidate. An entry already stored under the name
// is replaced.
template <class T>
void registerSearchParameterValues(const std::string& name, ParameterSearchStrategy strategy,
                                   KibParameters<qtk::string>& strings, KibParameters<T>& typed,
                                   const PlainRegistration<T>& registerPlain,
                                   const std::function<bool(const std::vector<T>&)>& valuesChecker,
                                   CandidateMap& candidates) {
  auto [values, plain] = readSearchParameterValues<T>(name, strategy, strings, typed, registerPlain);
  // The checker also sees the one-element list of a plain value, so both spellings obey the same
  // rule. A refusal comes before the map is touched.
  if (valuesChecker && !valuesChecker(values)) throwInvalidParameter("values of " + name + " is invalid");
  if (plain)
    candidates[name] = std::make_unique<CandidateFixedParameter<T>>(name, values.front());
  else
    candidates[name] = std::make_unique<CandidateDiscreteParameter<T>>(name, std::move(values));
}

template <class T>
void registerSearchParameterValuesOrRange(const std::string& name, ParameterSearchStrategy strategy,
                                          KibParameters<qtk::string>& strings, KibParameters<T>& typed,
                                          const PlainRegistration<T>& registerPlain,
                                          const std::function<bool(const std::vector<T>&)>& valuesChecker,
                                          const std::function<bool(const ParameterRange<T>&)>& rangeChecker,
                                          CandidateMap& candidates) {
  const std::string rangeName = name + "_RANGE";
  if (strategy == 0 || !strings.checkItem(rangeName)) {
    registerSearchParameterValues<T>(name, strategy, strings, typed, registerPlain, valuesChecker, candidates);
    return;
  }
  const std::string valuesName = name + "_VALUES";
  // The value reader and its own coexistence test are not reached on this path, so all three
  // spellings are compared here.
  if (strings.checkItem(valuesName) || typed.checkItem(name))
    throwInvalidParameter(rangeName + " and " + valuesName + " and " + name + " cannot coexist");
  strings.registerParameter(rangeName);
  const qtk::string& text = strings[rangeName];
  ParameterRange<T> range = extractRange<T>(std::string_view(text.data(), text.size()));
  // Only strategy 1 insists on a step; any other non-zero strategy goes on and gets one filled in
  // below.
  if (strategy == 1 && !range.hasStep) throwInvalidParameter(rangeName + " must provide step for grid search");
  if (rangeChecker && !rangeChecker(range)) throwInvalidParameter("range of " + name + " is invalid");
  // The default step spans the whole range: 2 to 10 gives 8, while 5 to 5 gives 1 so that the step
  // is not zero. The range checker has already run and saw the range without this step.
  if (!range.hasStep) range.step = range.max > range.min ? static_cast<T>(range.max - range.min) : static_cast<T>(1);
  candidates[name] = std::make_unique<CandidateContinuousParameter<T>>(name, range.min, range.max, range.step);
}

}  // namespace CV
}  // namespace ZFN_KIB
