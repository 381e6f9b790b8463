// Assignment of new rows to the clusters of a stored JSON cluster model: the
// model rows are joined in ROW_INDEX order, parsed and loaded once
// (checkTableType, loadModel); every assignment then checks and fills the
// tables it is given (checkIOTableType, assignment), so a loaded driver kept
// in a model state serves concurrent predictions without shared bindings.
// The driver works in its own sub-allocator "ClusterAssignmentAllocator" of
// the library allocator, taken when it is built and released with it: the
// loaded model and its arrays live there, and the model is destroyed before
// the sub-allocator is released.
#pragma once

#include <string>

#include <qtk/allocator.h>

#include "services/kibDefines.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class ClusterModel;

class KIBClusterAssignmentDriverPop {
public:
  KIBClusterAssignmentDriverPop(const KoltCommonObjects::InternalTable* data,
                                const KoltCommonObjects::InternalTable* model,
                                const KoltCommonObjects::InternalTable* params,
                                KoltCommonObjects::InternalTable* result);
  ~KIBClusterAssignmentDriverPop();
  void execute();

  void checkTableType();
  void loadModel();
  void checkIOTableType(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                        const KoltCommonObjects::InternalTable* result) const;
  void assignment(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* result) const;

private:
  KIBSubAllocator m_allocator;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_modelTable;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  std::string m_modelName;
  qtk::smart_ptr<ClusterModel> m_model;  // after m_allocator: destroyed first
};

}  // namespace ZFN_KIB
