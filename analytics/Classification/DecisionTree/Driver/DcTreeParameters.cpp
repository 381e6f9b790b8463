/*
 * Turns a parameter table into the settings of a tree training, by two routes. The constructor
 * registers the full parameter set, with some defaults chosen by algorithm, and reads it into
 * plain members; treeArgs then copies those into a settings record and brings the leaf and parent
 * minimums into agreement. readParameters instead starts from an existing record and replaces just
 * the few settings it looks up. On both routes a parameter is registered, which sets its default
 * and check, before its value is fetched by name.
 */
#include "Classification/DecisionTree/Driver/DcTreeParameters.h"

#include <algorithm>

#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace DT {

DcTreeParameters::DcTreeParameters(const KoltCommonObjects::InternalTable* params, DcTreeAlgorithm algorithm,
                                   bool anyForm) {
  const bool chaid = algorithm == DcTreeAlgorithm::CHAID;
  const bool cart = algorithm == DcTreeAlgorithm::CART;
  // Three readers, one per value type, work over the same table. A name must be fetched through
  // the reader that registered it: SEED through ip, PERCENTAGE through dp.
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  KibParameters<qtk::string> sp(params);

  sp.registerParameter("RESAMPLING_METHOD", qtk::string(),
                       new discreteChecker<qtk::string>(
                           std::vector<qtk::string>{"", "cv", "stratified_cv", "bootstrap", "stratified_bootstrap"}));
  resamplingMethod.assign(sp["RESAMPLING_METHOD"].data(), sp["RESAMPLING_METHOD"].size());

  ip.registerParameter("ALLOW_MISSING_DEPENDENT", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SPLIT_CRITERIA", splitCriterionOf(algorithm));
  ip.registerParameter("MAX_DEPTH", 56, new rangeChecker<int>(0, 56, true, true));
  ip.registerParameter("MODEL_FORMAT", 1, new rangeChecker<int>(1, 2, true, true));
  ip.registerParameter("DISCRETIZATION_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("MAX_BRANCH", 10, new btChecker<int>(2, true));
  ip.registerParameter("MIN_RECORDS_OF_PARENT", 2, new btChecker<int>(0, true));
  // A leaf minimum of 0 is kept for CHAID alone; treeArgs turns a 0 into 1 for the other
  // algorithms.
  ip.registerParameter("MIN_RECORDS_OF_LEAF", chaid ? 0 : 1, new btChecker<int>(0, true));
  ip.registerParameter("USE_SURROGATE", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("PMML_EXPORT", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("SHRINK_PMML", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("IS_SPLIT_MODEL", 1);
  ip.registerParameter("IS_OUTPUT_RULES", anyForm ? 1 : 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("IS_OUTPUT_CONFUSION_MATRIX", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("IS_OUTPUT_STATISTIC_INFO", 0, new rangeChecker<int>(0, 1, true, true));
  // growTree holds out 1.0 - PERCENTAGE of the rows: 0.7 gives a share of 0.3, while this default
  // gives about -0.01, a share below zero.
  dp.registerParameter("PERCENTAGE", 1.01, new btChecker<double>(0.0, false));
  dp.registerParameter("SPLIT_THRESHOLD", chaid ? 0.05 : 1e-5, new btChecker<double>(0.0, true));
  dp.registerParameter("MERGE_THRESHOLD", 0.05, new btChecker<double>(0.0, true));
  // CART starts from minimal cost complexity (1), the other algorithms from reduced error (0); the
  // table can choose either for any of them.
  ip.registerParameter("PRUNING_METHOD", cart ? 1 : 0, new rangeChecker<int>(0, 1, true, true));
  dp.registerParameter("MCC_MIN_ALPHA", 0.001);
  dp.registerParameter("MCC_EPSILON", 0.0);
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));

  allowMissingDependent = ip["ALLOW_MISSING_DEPENDENT"];
  splitCriteria = ip["SPLIT_CRITERIA"];
  maxDepth = ip["MAX_DEPTH"];
  modelFormat = ip["MODEL_FORMAT"];
  discretizationType = ip["DISCRETIZATION_TYPE"];
  maxBranch = ip["MAX_BRANCH"];
  minRecordsOfParent = ip["MIN_RECORDS_OF_PARENT"];
  minRecordsOfLeaf = ip["MIN_RECORDS_OF_LEAF"];
  useSurrogate = ip["USE_SURROGATE"];
  pmmlExport = ip["PMML_EXPORT"];
  shrinkPmml = ip["SHRINK_PMML"];
  splitModel = ip["IS_SPLIT_MODEL"];
  outputRules = ip["IS_OUTPUT_RULES"];
  outputConfusionMatrix = ip["IS_OUTPUT_CONFUSION_MATRIX"];
  outputStatistics = ip["IS_OUTPUT_STATISTIC_INFO"];
  percentage = dp["PERCENTAGE"];
  splitThreshold = dp["SPLIT_THRESHOLD"];
  mergeThreshold = dp["MERGE_THRESHOLD"];
  pruningMethod = ip["PRUNING_METHOD"];
  mccMinAlpha = dp["MCC_MIN_ALPHA"];
  mccEpsilon = dp["MCC_EPSILON"];
  seed = ip["SEED"];
}

// Works on a fresh record and leaves the members as read, so it can be called again with the same
// outcome. The leaf minimum has to be settled first because the parent minimum is derived from it.
DC_CR_TREE_ARGS DcTreeParameters::treeArgs(DcTreeAlgorithm algorithm) const {
  DC_CR_TREE_ARGS a;
  a.algorithm = algorithm;
  a.discretizationType = discretizationType;
  a.pruningMethod = pruningMethod;
  a.minRecordsOfLeaf = (minRecordsOfLeaf == 0 && algorithm != DcTreeAlgorithm::CHAID) ? 1 : minRecordsOfLeaf;
  a.minRecordsOfParent = minRecordsOfParent;
  // A node must hold enough records for two leaves to be split: a leaf minimum of 5 with a parent
  // minimum of 2 gives max(2, 10) = 10.
  a.minRecordsOfParent = std::max(a.minRecordsOfParent, twoLeavesRecords(a.minRecordsOfLeaf));
  // Takes effect when the leaf minimum stayed 0, as CHAID allows: a parent minimum of 0 gives
  // max(0, 0) = 0 and ends as 2.
  if (a.minRecordsOfParent <= 1) a.minRecordsOfParent = 2;
  a.maxDepth = maxDepth;
  a.maxBranch = maxBranch;
  a.useSurrogate = useSurrogate;
  a.splitThreshold = splitThreshold;
  a.mergeThreshold = mergeThreshold;
  a.percentage = percentage;
  a.mccMinAlpha = mccMinAlpha;
  a.mccEpsilon = mccEpsilon;
  a.splitCriterion = splitCriterionOf(algorithm);
  return a;
}

// Settings that are not looked up here keep their value from args. The two record minimums and the
// split threshold do not: if args holds a parent minimum of 10 and the table has no such entry,
// the result is 2.
DC_CR_TREE_ARGS readParameters(const KoltCommonObjects::InternalTable* table, const DC_CR_TREE_ARGS& args) {
  DC_CR_TREE_ARGS a = args;
  const bool chaid = args.algorithm == DcTreeAlgorithm::CHAID;
  KibParameters<int> ip(table);
  KibParameters<double> dp(table);
  ip.registerParameter("MIN_RECORDS_OF_PARENT", 2, new btChecker<int>(0, true));
  ip.registerParameter("MIN_RECORDS_OF_LEAF", 1, new btChecker<int>(0, true));
  // Unlike its neighbours, the depth falls back to the caller's value.
  ip.registerParameter("MAX_DEPTH", args.maxDepth, new btChecker<int>(1, true));
  dp.registerParameter("SPLIT_THRESHOLD", chaid ? 0.05 : 1e-5, new btChecker<double>(0.0, true));
  a.minRecordsOfParent = ip["MIN_RECORDS_OF_PARENT"];
  a.minRecordsOfLeaf = ip["MIN_RECORDS_OF_LEAF"];
  a.maxDepth = ip["MAX_DEPTH"];
  a.splitThreshold = dp["SPLIT_THRESHOLD"];
  // For the other algorithms these two entries are not looked up, and the values in args stand.
  if (chaid) {
    ip.registerParameter("MAX_BRANCH", 10, new btChecker<int>(2, true));
    dp.registerParameter("MERGE_THRESHOLD", 0.05, new btChecker<double>(0.0, true));
    a.maxBranch = ip["MAX_BRANCH"];
    a.mergeThreshold = dp["MERGE_THRESHOLD"];
  }
  return a;
}

}  // namespace DT
}  // namespace ZFN_KIB
