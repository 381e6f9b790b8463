// Registration of the decision-tree search forms: NAME_VALUES (a value list)
// or NAME_RANGE (min, step, max) of the call's parameter table, bounded from
// below. A list whose values all lie below the bound, or a range whose max
// does, is not an error: nothing is registered and the caller keeps its
// default candidate.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Utilities/CrossValidation/SearchRegistration.h"

namespace ZFN_KIB {
namespace DT {

// True when a CV::CandidateDiscreteParameter of the sorted distinct values not
// below *bound was placed under `name`; *smallest gets the smallest of them.
template <class T>
bool registerTreeParamValues(const std::string& name, KibParameters<qtk::string>& strings, const T* bound,
                             CV::CandidateMap& candidates, T* smallest = nullptr,
                             qtk::allocator& allocator = qtk::allocator::adaptor_allocator()) {
  const std::string valuesName = name + "_VALUES";
  if (!strings.checkItem(valuesName)) return false;
  strings.registerParameter(valuesName);
  const qtk::string& text = strings[valuesName];
  std::vector<T> values = CV::extractValues<T>(std::string_view(text.data(), text.size()));
  std::sort(values.begin(), values.end());
  if (values.empty() || (bound != nullptr && values.back() < *bound)) return false;
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (bound != nullptr)
    values.erase(std::remove_if(values.begin(), values.end(), [&](const T& v) { return v < *bound; }), values.end());
  if (smallest != nullptr) *smallest = values.front();
  candidates[name] = CV::makeIn<CV::CandidateDiscreteParameter<T>>(allocator, name, std::move(values));
  return true;
}

// True when a CV::CandidateContinuousParameter was placed: min raised to the
// bound; step: the given one in grid search, 1 in random search, max - min
// without a step (1 when max = min). *smallest gets the raised min.
template <class T>
bool registerTreeParamRange(const std::string& name, KibParameters<qtk::string>& strings, const T* bound, bool grid,
                            CV::CandidateMap& candidates, T* smallest = nullptr,
                            qtk::allocator& allocator = qtk::allocator::adaptor_allocator()) {
  const std::string rangeName = name + "_RANGE";
  if (!strings.checkItem(rangeName)) return false;
  strings.registerParameter(rangeName);
  const qtk::string& text = strings[rangeName];
  CV::ParameterRange<T> range = CV::extractRange<T>(std::string_view(text.data(), text.size()));
  if (bound != nullptr && range.max < *bound) return false;
  if (bound != nullptr && range.min < *bound) range.min = *bound;
  if (smallest != nullptr) *smallest = range.min;
  T step = static_cast<T>(1);
  if (range.hasStep)
    step = grid ? range.step : static_cast<T>(1);
  else if (range.max > range.min)
    step = static_cast<T>(range.max - range.min);
  candidates[name] = CV::makeIn<CV::CandidateContinuousParameter<T>>(allocator, name, range.min, range.max, step);
  return true;
}

}  // namespace DT
}  // namespace ZFN_KIB
