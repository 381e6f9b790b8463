// The prediction driver of the second boosted-tree engine (HGBTPREDICT_ANY,
// MASSIVE_HGBTPREDICT): reads a JSON model table (of this engine or of the
// distributed trainer), matches the data's columns to the model's features
// and writes one result row per data row (per row and class with VERBOSE).
#pragma once

#include <vector>

#include <json/json.h>
#include <qtk/allocator.h>

#include "Classification/GBT/GBTArgs.h"
#include "Classification/GBT/Tree/GBTTreeModel.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace gbt {

// A parsed model: header and trees by TREE_INDEX, the trees in `allocator`.
struct GBTModel {
  explicit GBTModel(qtk::allocator& allocator) : trees(qtk::stl_allocator<TreeModel>(allocator)) {}
  Json::Value header;
  qtk::vector<TreeModel> trees;
  std::string objective;
  double baseScore = 0.5;
  std::string tableName;  // for the read-model error
};

struct Data;

// Reads a model table "IIS", its rows in table order. Raises
// ERR_KIB_COMM_READ_MODEL_FAIL for a text that is no JSON, a TREE_INDEX
// outside -1 .. rows - 2, no or two header rows, a missing tree, or a tree
// that is no tree. With `prepare`, the data is matched to the model's
// features when the header row is met (its errors before those of the rows
// after it).
void readModel(const KoltCommonObjects::InternalTable* model, GBTModel& out, Data* prepare = nullptr);

// PREDICT options of the parameter table into args (thread count too).
void readPredictArguments(const KoltCommonObjects::InternalTable* params, GBTCtrlArgs& args);

// The prediction-mode column store over data (ID first), in `work`, with the
// missing-replacement mode of args; not yet matched to a model.
qtk::smart_ptr<Data> makePredictData(qtk::allocator& work, const KoltCommonObjects::InternalTable* data,
                                     const GBTCtrlArgs& args);

// Scores data (ID first) with a parsed model into result; the prepared data
// and the learner are built in `work`.
void predictWithModel(qtk::allocator& work, const KoltCommonObjects::InternalTable* data, const GBTModel& model,
                      GBTCtrlArgs& args, KoltCommonObjects::InternalTable* result);

// The same with `d` made by makePredictData and already matched to the
// model's header.
void predictPrepared(qtk::allocator& work, Data& d, const KoltCommonObjects::InternalTable* data, const GBTModel& model,
                     GBTCtrlArgs& args, KoltCommonObjects::InternalTable* result);

}  // namespace gbt

class KIBGBTPredictDriverPop {
public:
  KIBGBTPredictDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* model,
                         KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_data(data), m_model(model), m_params(params), m_result(result) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace ZFN_KIB
