// Prediction with a stored factorized regression model (FRMPREDICT,
// FRMPREDICT_ANY): DATA (ID, USER, ITEM, features...), USER_INFO,
// ITEM_INFO, the three model tables (any row order), PARAMETERS; writes
// RESULT (ID, USER, ITEM, PREDICTION) in DATA's row order.
#pragma once

#include <Diagnose/TraceTopic.h>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}
namespace ZFN_KIB {

class FRMMetadata;
class FRMModel;

// A stored model rebuilt from its three tables (checked: types, no nulls),
// both made in the allocator it is read with.
struct FRMStoredModel {
  qtk::smart_ptr<FRMMetadata> metadata;
  qtk::smart_ptr<FRMModel> model;
};
// The three model tables' types and nulls, in table order; a null is traced
// on `topic`.
void frmCheckModelTables(const KoltCommonObjects::InternalTable* metadataTable,
                         const KoltCommonObjects::InternalTable* modelTable,
                         const KoltCommonObjects::InternalTable* factorTable, const Diagnose::TraceTopic& topic);
// Sorts the checked model tables ("Sorting model tables finished." on
// `topic`) and builds the metadata and the model (its weights and factors
// in `allocator`, which must outlive it; the sort orders are taken there too).
FRMStoredModel frmReadStoredModel(const KoltCommonObjects::InternalTable* metadataTable,
                                  const KoltCommonObjects::InternalTable* modelTable,
                                  const KoltCommonObjects::InternalTable* factorTable,
                                  const Diagnose::TraceTopic& topic, qtk::allocator& allocator);

// Checks the prediction's input tables (DATA not empty, the types, ITEM not
// double), tracing on `topic`; `stateText` picks the kept-model wording of
// the ITEM message.
void frmCheckPredictionTables(const KoltCommonObjects::InternalTable* data,
                              const KoltCommonObjects::InternalTable* userInfo,
                              const KoltCommonObjects::InternalTable* itemInfo, bool stateText,
                              const Diagnose::TraceTopic& topic);
// PARAMETERS ("SIdS") and RESULT ("I[IS][IS][Id]").
void frmCheckParametersAndResult(const KoltCommonObjects::InternalTable* parameters,
                                 const KoltCommonObjects::InternalTable* result);

// Codes the rows with the metadata (names complete), scores them and
// writes RESULT, tracing each of the three steps: with `keptModel` as the
// prediction with a kept model does, else as the model-table driver. The
// coded rows live in `allocator`.
void frmPredictRows(const FRMMetadata& metadata, const FRMModel& model, const KoltCommonObjects::InternalTable* data,
                    const KoltCommonObjects::InternalTable* userInfo, const KoltCommonObjects::InternalTable* itemInfo,
                    const KoltCommonObjects::InternalTable* parameters, KoltCommonObjects::InternalTable* result,
                    bool keptModel, qtk::allocator& allocator);

class KIBFRMPredictDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBFRMPredictDriverPop(qtk::allocator& allocator, Table* data, Table* userInfo, Table* itemInfo, Table* metadata,
                         Table* model, Table* factors, Table* parameters, Table* result)
      : m_allocator(allocator),
        m_data(data),
        m_userInfo(userInfo),
        m_itemInfo(itemInfo),
        m_metadata(metadata),
        m_model(model),
        m_factors(factors),
        m_parameters(parameters),
        m_result(result) {}
  void execute();
  static void writePredictionTable(const qtk::vector<double>& predictions, const Table* data, Table* result);

private:
  qtk::allocator& m_allocator;  // the call's sub-allocator
  Table *m_data, *m_userInfo, *m_itemInfo, *m_metadata, *m_model, *m_factors, *m_parameters, *m_result;
};

}  // namespace ZFN_KIB
