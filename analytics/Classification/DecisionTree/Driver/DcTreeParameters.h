// Parameters of decision-tree training, read once from the parameter table
// with their defaults and checks, and the settings record built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classification/DecisionTree/Driver/DcTreeArgs.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {
namespace DT {

enum class DcMetric : std::uint32_t;  // Driver/DcMetrics.h

struct DcTreeParameters {
  DcTreeParameters(const KoltCommonObjects::InternalTable* params, DcTreeAlgorithm algorithm, bool anyForm);

  // The settings record (adjusted leaf and parent minimums); threads,
  // discretization flag, records and classes are the driver's.
  DC_CR_TREE_ARGS treeArgs(DcTreeAlgorithm algorithm) const;

  std::string resamplingMethod;  // "", "cv", "stratified_cv", "bootstrap", "stratified_bootstrap"
  int allowMissingDependent = 1;
  int splitCriteria = splitCriterionOf(DcTreeAlgorithm::C45);
  int maxDepth = 56;
  int modelFormat = 1;
  int discretizationType = 0;
  int maxBranch = 10;
  int minRecordsOfParent = 2;
  int minRecordsOfLeaf = 1;
  int useSurrogate = 1;
  int pmmlExport = 0;
  int shrinkPmml = 1;
  int splitModel = 1;
  int outputRules = 0;
  int outputConfusionMatrix = 1;
  int outputStatistics = 0;
  double percentage = 1.01;
  double splitThreshold = 1e-5;
  double mergeThreshold = 0.05;
  int pruningMethod = 0;
  double mccMinAlpha = 0.001;
  double mccEpsilon = 0.0;
  int seed = 0;
};

// A copy of `args` with the searched parameters read from the chosen-parameter
// table (fixed defaults, no adjustments).
DC_CR_TREE_ARGS readParameters(const KoltCommonObjects::InternalTable* table, const DC_CR_TREE_ARGS& args);

// The cross-validated parameter search of the training driver: writes the
// report into `statistics` and the chosen parameters into `chosen`.
void runParameterSearch(const DcTreeParameters& prm, const DC_CR_TREE_ARGS& args,
                        const std::vector<std::int8_t>& categorical, const KoltCommonObjects::InternalTable* data,
                        const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* statistics,
                        KoltCommonObjects::InternalTable* chosen, tulm::ZFNProgressIndicator* progress,
                        qtk::allocator& allocator, DcMetric metric);

}  // namespace DT
}  // namespace ZFN_KIB
