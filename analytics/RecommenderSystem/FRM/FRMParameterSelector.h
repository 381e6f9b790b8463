// The optional parameter search of the factorized regression training:
// k-fold or bootstrap resampling (no stratification), RMSE only, over
// FACTOR_NUMBER, LEARNING_RATE, LINEAR_REGULARIZATION, REGULARIZATION and
// (methods 1, 2) MOMENTUM in their _RANGE or _VALUES forms. DATA is coded
// once; the folds are row subsets of it.
#pragma once

#include "RecommenderSystem/FRM/FRMModelParameter.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

namespace Utility {
class DataTableViewBase;
}

class FRMParameterSelector {
public:
  using Table = KoltCommonObjects::InternalTable;
  FRMParameterSelector(const Utility::DataTableViewBase* data, const Utility::DataTableViewBase* userInfo,
                       const Utility::DataTableViewBase* itemInfo, const Table* parameters, qtk::allocator& allocator);
  // Without RESAMPLING_METHOD nothing happens. Otherwise the search runs,
  // the chosen candidate's parameters replace parameters(), and the
  // statistics and chosen parameters are written to the tables given.
  // The folds are reported to `progress` when there is one.
  void run(Table* statistics, Table* cvParameters, tulm::ZFNProgressIndicator* progress = nullptr);
  const FRMModelParameter& parameters() const { return m_parameters; }
  bool timedOut() const { return m_timedOut; }

private:
  const Utility::DataTableViewBase* m_data;
  const Utility::DataTableViewBase* m_userInfo;
  const Utility::DataTableViewBase* m_itemInfo;
  const Table* m_table;
  qtk::allocator& m_allocator;  // the call's
  FRMModelParameter m_parameters;
  bool m_timedOut = false;
};

}  // namespace ZFN_KIB
