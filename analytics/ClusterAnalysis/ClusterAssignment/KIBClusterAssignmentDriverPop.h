// Assignment of new rows to the clusters of a stored JSON cluster model: the
// model rows are joined in ROW_INDEX order, parsed and loaded once
// (checkTableType, loadModel); every assignment then checks and fills the
// tables it is given (checkIOTableType, assignment), so a loaded driver kept
// in a model state serves concurrent predictions without shared bindings.
#pragma once

#include <memory>
#include <string>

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
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_modelTable;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  std::string m_modelName;
  std::unique_ptr<ClusterModel> m_model;
};

}  // namespace ZFN_KIB
