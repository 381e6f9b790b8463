#include "services/kibCancel.h"

#include <Execution/Context.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

void kibPollCancel() {
  const Execution::Context* c = Execution::Context::self();
  if (c != nullptr && c->getTransaction() != nullptr && c->getTransaction()->get_cancel_flag())
    KIB_RAISE(ERR_KIB_COMM_CANCEL);
}

}  // namespace ZFN_KIB
