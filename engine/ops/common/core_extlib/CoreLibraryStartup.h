// Library start-up of libz3rk (internal; run by the load and unload hooks).
#pragma once

namespace CORE {
void initSHL();
void clearSHL();
void CoreDLMain();
}  // namespace CORE
