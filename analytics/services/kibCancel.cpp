#include "services/kibCancel.h"

#include <Execution/CancelPoll.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

void kibPollCancel() {
  if (Execution::pollCancelFlag()) KIB_RAISE(ERR_KIB_COMM_CANCEL);
}

bool kibCancelRequested() { return Execution::pollCancelFlag(); }

}  // namespace ZFN_KIB
