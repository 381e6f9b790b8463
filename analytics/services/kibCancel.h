// The calling transaction's cancel flag, polled by long loops and jobs.
#pragma once

namespace ZFN_KIB {

// Raises ERR_KIB_COMM_CANCEL when the transaction of the calling thread's
// context (inside a job: the starter's) has been cancelled; does nothing
// outside a transaction.
void kibPollCancel();

}  // namespace ZFN_KIB
