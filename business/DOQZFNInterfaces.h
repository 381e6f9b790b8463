// The adapters: one per catalogue function, named zfn followed by the
// function, called by the area methods with the call's handles.
#pragma once

#include "DOQHandles.h"
#include "doqInterfaceData.inc"

namespace businessFunctions {
DOQ_ADAPTER_DECLS
}  // namespace businessFunctions
