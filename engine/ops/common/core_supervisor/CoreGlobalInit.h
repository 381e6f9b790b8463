// The start and end of the engine runtime. The library's load hook calls
// GlobalInit(library), its unload hook GlobalClear(); a program of its own
// starts with GlobalInit(standalone). They sit above every runtime layer they
// set up: the hooks between the layers, the message manager's process-wide
// output, the memory manager, the session registry, in standalone mode the
// working directory and the process handlers, and the global session
// "GlobalSession".
#pragma once

#include "core_common/CoreSession.h"

namespace CORE {

void GlobalInit(GlobalMode globalMode);
void GlobalClear();

}  // namespace CORE
