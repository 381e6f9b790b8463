/*
 * The adapter is local, so model and fitting data last for one call; train() must come first
 * because predict() raises without a model.
 */
#include "Statistics/KernelDensity/KDEDriver.h"

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace KDE {

void KDEDriver::execute() {
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDEDriver::execute begin";
  ModelInternalTableAdapter adapter;
  adapter.train(m_fitting, m_params, m_allocator);
  adapter.predict(m_scoring, m_params, m_result, m_statistics, m_allocator);
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KDEDriver::execute end";
}

}  // namespace KDE
}  // namespace ZFN_KIB
