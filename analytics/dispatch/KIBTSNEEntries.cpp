// Area method of TSNE_ANY: STATISTICS gets its three names, the driver the
// values.
#include "frame/KIBObj.h"
#include <KoltCommonObjects/InternalTable.h>

#include "Visualization/TSNE/TSNEDriver.h"
#include "dispatch/KIBMethodFrame.h"

// Prepares the statistics rows and then runs the t-SNE driver, all inside one guarded section, so
// failures in the preparation are covered too.
void CKIB::TSNE_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                    KIBTableHandle& statistics, KIBTableHandle& objectives) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub("KIBTSNEAllocator");
    KoltCommonObjects::InternalTable* stats = statistics.get();
    // Every column is resized to three rows before the labels are set, giving the value cells
    // beside them a place for the driver to fill.
    for (std::size_t c = 0; c < stats->getColumnCount(); ++c) stats->getColumn(c)->resize(3);
    if (stats->getColumnCount() > 0) {
      stats->getColumn(0)->set(0, "method");
      stats->getColumn(0)->set(1, "iter");
      stats->getColumn(0)->set(2, "objective");
    }
    ZFN_KIB::TSNE::TSNEDriver driver(data.get(), params.get(), result.get(), stats, objectives.get(), sub.get());
    driver.execute();
  });
}
