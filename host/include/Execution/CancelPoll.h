// One poll of the calling thread's cancel flag (inside a job: the starter's
// transaction). Long loops of the plug-ins poll through it, so that a test
// can cancel a call at a chosen poll (zfnhost::test::setCancelAtPoll).
#pragma once

#include "zfnhost/Export.h"

namespace Execution {

// True when the calling thread's transaction has been cancelled; false
// without a context or transaction.
ZFNHOST_API bool pollCancelFlag();

}  // namespace Execution
