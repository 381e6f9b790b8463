// Loading and growing of one decision tree, shared by the training driver and
// the tasks of the tree search.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classification/DecisionTree/DataContainer/KIBDataContainer.h"
#include "Classification/DecisionTree/DecisionTreeCreateTreeModel.h"
#include "Classification/DecisionTree/Driver/DcTreeArgs.h"
#include "Classification/DecisionTree/Model/DcFieldsInformation.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace DT {

// The training container `name` of the data table's rows (all rows, or the
// listed ones [first, last)): one field per column, the target last,
// categorical columns coded, an integer regression target as doubles. Sets
// the regression flag and the number of classes in args; `invalid` gets one
// flag per attribute (1: entirely null). The training call's container is
// "TrainingData", a search task's "ThreadData".
std::unique_ptr<KIBDataContainer> loadTrainingContainer(const KoltCommonObjects::InternalTable* data,
                                                        const std::uint64_t* first, const std::uint64_t* last,
                                                        const std::vector<std::int8_t>& categorical, int threads,
                                                        qtk::allocator& allocator, std::vector<std::int8_t>& invalid,
                                                        DC_CR_TREE_ARGS& args, const char* name = "TrainingData");

struct GrownTree {
  std::unique_ptr<KIBDataContainer> dict;     // every field, no data: the model's dictionary
  std::unique_ptr<KIBDataContainer> heldOut;  // rows held out for pruning, or none
  DcFieldsInformation info;
  std::unique_ptr<DecisionTreeCreateTreeModel> tree;
};

// Discretizes (C4.5 / CHAID; bin counts from binParams), keeps the field
// definitions in the dictionary `dictName` ("TempDefs" for the training call,
// "TDDefs" for a search task), removes the invalid fields, holds out
// 1 - PERCENTAGE of the rows, grows (class priors "<label>_PRIOR_" from
// priorTable, the call's parameter table) and prunes the tree.
void growTree(KIBDataContainer& container, const std::vector<std::int8_t>& invalid, DC_CR_TREE_ARGS& args,
              const KoltCommonObjects::InternalTable* binParams, const KoltCommonObjects::InternalTable* priorTable,
              int seed, int threads, qtk::allocator& allocator, GrownTree& out, const char* dictName = "TempDefs");

}  // namespace DT
}  // namespace ZFN_KIB
