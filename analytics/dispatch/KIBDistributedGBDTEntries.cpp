// Area methods of the distributed boosted-tree trainer: the coordinators
// DISTRIBUTED_GBDT and DISTRIBUTED_GBDT_ANY (STATS and SELPARAM stay empty)
// and the per-partition worker DISTRIBUTED_GBDT_WORKER.
#include "frame/KIBObj.h"
#include "KWIPO/gbdt/GBDTPop.h"
#include "KWIPO/gbdt/GBDTWorkerProxy.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBMethodFrame.h"

// Trains boosted trees through a coordinator and a worker, each a local object built inside a
// kibRunGuarded lambda and started with execute(). The two coordinator entries have the same body:
// Pop gets the area object, two inputs and three outputs, while the last two handles are unnamed
// and never reach it. The worker entry hands WorkerProxy the area object and its four tables.
void CKIB::DISTRIBUTED_GBDT(const KIBTableHandle& in, const KIBTableHandle& params, KIBTableHandle& model,
                            KIBTableHandle& importance, KIBTableHandle& confusion, KIBTableHandle&,
                            KIBTableHandle&) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::kwipo::gbdt::Pop driver(*this, in.get(), params.get(), model.get(), importance.get(), confusion.get());
    driver.execute();
  });
}

void CKIB::DISTRIBUTED_GBDT_ANY(const KIBTableHandle& in, const KIBTableHandle& params, KIBTableHandle& model,
                                KIBTableHandle& importance, KIBTableHandle& confusion, KIBTableHandle&,
                                KIBTableHandle&) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::kwipo::gbdt::Pop driver(*this, in.get(), params.get(), model.get(), importance.get(), confusion.get());
    driver.execute();
  });
}

void CKIB::DISTRIBUTED_GBDT_WORKER(const KIBTableHandle& data, const KIBTableHandle& control,
                                   const KIBTableHandle& arguments, KIBTableHandle& result) const {
  // The lambda captures the handles by reference, so it has to run before this method returns.
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::kwipo::gbdt::WorkerProxy worker(*this, data.get(), control.get(), arguments.get(), result.get());
    worker.execute();
  });
}
