// The adapters: one per catalogue function, named zfn followed by the
// function, called by the area methods with the call's handles.
#pragma once

#include "doqInterfaceData.inc"
#include "frame/DOQHandles.h"

namespace businessFunctions {
DOQ_ADAPTER_DECLS
}  // namespace businessFunctions
