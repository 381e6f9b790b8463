// KDE_ANY with a fitting table: one adapter trained on FITTING_DATA, then
// predicting SCORING_DATA into RESULT (and STATISTICS).
#pragma once

#include "Statistics/KernelDensity/ModelInternalTableAdapter.h"

namespace ZFN_KIB {
namespace KDE {

class KDEDriver {
public:
  KDEDriver(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* fitting,
            const KoltCommonObjects::InternalTable* scoring, const KoltCommonObjects::InternalTable* params,
            KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics)
      : m_allocator(allocator),
        m_fitting(fitting),
        m_scoring(scoring),
        m_params(params),
        m_result(result),
        m_statistics(statistics) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  const KoltCommonObjects::InternalTable* m_fitting;
  const KoltCommonObjects::InternalTable* m_scoring;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

}  // namespace KDE
}  // namespace ZFN_KIB
