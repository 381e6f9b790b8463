/*
 * Turns the rows of a parameter table into the two candidates and the two-level group tree that a
 * search walks. buildElasticNetCandidates tries each parameter as a searched one first and falls
 * back to a fixed candidate when registration returns false. The groups keep raw pointers to the
 * candidates and to each other, so the ElasticNetCandidates object must stay alive and its map
 * entries unreplaced while a search uses the root.
 */
#include "Utilities/CrossValidation/ElasticNetSearch.h"

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace CV {

namespace {

// A null table or one without columns counts as having no such row; names must match exactly.
bool enetHasRow(const KoltCommonObjects::InternalTable* params, std::string_view name) {
  if (params == nullptr || params->getColumnCount() == 0) return false;
  std::string s;
  for (std::uint64_t r = 0; r < params->size64(); ++r)
    if (params->getColumn(0)->get(r, s) && s == name) return true;
  return false;
}

// (the value and the parameter the text speaks of fill the message's slots)
[[noreturn]] void enetParameterError(const std::string& value, const std::string& name, const std::string& text) {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", value, "PARA", name, "APPEND", text);
}

}  // namespace

bool registerElasticNetValuesOrRange(const KoltCommonObjects::InternalTable* params, const std::string& name,
                                     ParameterSearchStrategy strategy, KibParameters<qtk::string>& strings,
                                     CandidateMap& candidates, qtk::allocator& allocator) {
  const std::string rangeName = name + "_RANGE", valuesName = name + "_VALUES";
  const bool r = enetHasRow(params, rangeName), v = enetHasRow(params, valuesName), b = enetHasRow(params, name);
  // Covers each pair and all three forms together. A plain row alone passes and ends in the false
  // return, leaving the value to the caller.
  if ((v && (r || b)) || (r && b))
    enetParameterError(searchFormValues(params, name), name,
                       "Only one of " + name + ", " + rangeName + ", " + valuesName + " can exist.");
  if (r) {
    strings.registerParameter(rangeName);
    const qtk::string& text = strings[rangeName];
    ParameterRange<double> range = extractRange<double>(std::string_view(text.data(), text.size()));
    double step = range.step;
    if (strategy == 1) {
      if (!range.hasStep)
        enetParameterError(std::string(text.data(), text.size()), rangeName,
                           "Step must be provided in " + rangeName + " for grid search.");
    } else {
      // A step in the text is ignored here. The fallback of 1 keeps the point count (max - min) /
      // step + 1 from dividing by zero when min equals max.
      step = range.max > range.min ? range.max - range.min : 1.0;
    }
    // Keyed and named by the plain name, so the chosen value is written as NAME, not NAME_RANGE.
    candidates[name] = makeIn<CandidateContinuousParameter<double>>(allocator, name, range.min, range.max, step);
    return true;
  }
  if (v) {
    strings.registerParameter(valuesName);
    const qtk::string& text = strings[valuesName];
    candidates[name] = makeIn<CandidateDiscreteParameter<double>>(
        allocator, name, extractValues<double>(std::string_view(text.data(), text.size())));
    return true;
  }
  return false;
}

void buildElasticNetCandidates(const KoltCommonObjects::InternalTable* params, ParameterSearchStrategy strategy,
                               double lambda, double alpha, ElasticNetCandidates& out, qtk::allocator& allocator) {
  KibParameters<qtk::string> strings(params);
  // Under strategy 0 the _RANGE and _VALUES rows are not even checked for conflicts.
  if (strategy != 0)
    out.lambdaSearched =
        registerElasticNetValuesOrRange(params, "ENET_LAMBDA", strategy, strings, out.candidates, allocator);
  if (!out.lambdaSearched)
    out.candidates["ENET_LAMBDA"] = makeIn<CandidateFixedParameter<double>>(allocator, "ENET_LAMBDA", lambda);
  if (strategy != 0)
    out.alphaSearched =
        registerElasticNetValuesOrRange(params, "ENET_ALPHA", strategy, strings, out.candidates, allocator);
  if (!out.alphaSearched)
    out.candidates["ENET_ALPHA"] = makeIn<CandidateFixedParameter<double>>(allocator, "ENET_ALPHA", alpha);
  out.groups.push_back(
      makeIn<ParameterGroup>(allocator, out.candidates.at("ENET_LAMBDA").get(), std::vector<const ParameterGroup*>{}));
  const ParameterGroup* lambdaGroup = out.groups.back().get();
  // Must be pushed last, because root() returns the last group. With 3 alpha and 4 lambda values
  // the root counts 3 * 4 = 12 combinations.
  out.groups.push_back(makeIn<ParameterGroup>(allocator, out.candidates.at("ENET_ALPHA").get(),
                                              std::vector<const ParameterGroup*>{lambdaGroup}));
}

}  // namespace CV
}  // namespace ZFN_KIB
