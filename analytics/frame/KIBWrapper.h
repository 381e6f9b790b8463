// The pieces of the exported <NAME>__Wrapper functions (generated from the
// catalogue): execution counting, the argument cells and the hand-back of
// output tables. A wrapper allocates nothing; its handles live in its frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "KIBInterface.h"
#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNCatalog.h"
#include "zfnhost/Export.h"

namespace ZFN_KIB {

// The host's execution counter; null until the host sets one. The only
// mutable state of the library's frame: one word, stored and loaded
// atomically without ordering.
extern std::atomic<ZFNExecutionCountCallback> IncrementExecutionCount_CB;

inline void kibCountExecution(void* area, const char* name) {
  ZFNExecutionCountCallback cb = IncrementExecutionCount_CB.load(std::memory_order_relaxed);
  if (cb != nullptr) cb(area, name);
}

// The wrappers receive the IKIB pointer the factory handed out.
inline const IKIB* kibArea(void* area) { return static_cast<const IKIB*>(static_cast<IKIB*>(area)); }

// Each cell holds a pointer to the argument object.
inline void kibTakeTable(KIBTableHandle& h, void* cell) {
  h.reset_(*static_cast<KoltCommonObjects::InternalTable**>(cell));
}
inline const qtk::string* kibCellText(void* cell) { return *static_cast<const qtk::string**>(cell); }

// After the method returned: the cell drops the reference it owned and takes
// over the handle's reference on whatever table the method left there.
inline void kibHandBack(KIBTableHandle& h, void* cell) {
  auto** slot = static_cast<KoltCommonObjects::InternalTable**>(cell);
  if (*slot != nullptr) (*slot)->releaseImp();
  *slot = h.detach();
}

}  // namespace ZFN_KIB
