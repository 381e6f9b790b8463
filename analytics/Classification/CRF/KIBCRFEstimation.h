// CRF_ANY: trains a linear-chain conditional random field on token
// sequences (DATA: document id, position, word, label) and writes its JSON
// model (MODEL) and the training statistics (STATISTIC); OPTIMAL stays empty.
#pragma once

#include "Classification/CRF/CRFArgs.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace CRF {

class CRFData;
class CRFMeta;
class CRFModel;

class KIBCRFEstimation {
public:
  KIBCRFEstimation(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                   KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* model,
                   KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* optimal)
      : m_allocator(allocator),
        dataTable(data),
        paramTable(params),
        modelTable(model),
        statTable(statistics),
        optimalTable(optimal) {}

  void execute();

private:
  void checkTable();
  void saveStatistics(const CRFData& data, const CRFMeta& meta, const CRFModel& model);

  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* dataTable;
  KoltCommonObjects::InternalTable* paramTable;
  KoltCommonObjects::InternalTable* modelTable;
  KoltCommonObjects::InternalTable* statTable;
  KoltCommonObjects::InternalTable* optimalTable;
};

}  // namespace CRF
}  // namespace ZFN_KIB
