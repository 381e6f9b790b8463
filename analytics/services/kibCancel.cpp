#include "services/kibCancel.h"

#include <Execution/CancelPoll.h>
#include <qtk/exception.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

void kibPollCancel() {
  if (Execution::pollCancelFlag()) KIB_RAISE(ERR_KIB_COMM_CANCEL);
}

bool kibCancelRequested() { return Execution::pollCancelFlag(); }

bool kibEndsTheCall(const qtk::exception& e) {
  return e.error_no() == ZFN_KIB__ERR_KIB_COMM_CANCEL().number ||
         e.error_no() == ZFN_KIB__ERR_KIB_MEMORY_ERROR().number || dynamic_cast<const qtk::bad_alloc*>(&e) != nullptr;
}

}  // namespace ZFN_KIB
