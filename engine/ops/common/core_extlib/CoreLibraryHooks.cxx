// Load and unload hooks of libz3rk: the runtime comes up in library mode when
// the library is loaded and goes down when it is unloaded. Built into the
// shared library only.
#include "core_extlib/CoreLibraryStartup.h"

namespace {
__attribute__((constructor)) void z3rkLoad() { CORE::initSHL(); }
__attribute__((destructor)) void z3rkUnload() { CORE::clearSHL(); }
}  // namespace
