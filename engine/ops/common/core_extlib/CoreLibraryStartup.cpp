// Load and unload hooks of libz3rk: the runtime comes up in library mode when
// the library is loaded and goes down when it is unloaded.
#include "core_common/CoreSession.h"
#include "core_common/CoreSingleton.h"
#include "core_extlib/CoreLibraryStartup.h"
#include "core_version/CoreVersion.h"

namespace CORE {

void CoreDLMain() {
  Z3RK_AppProperties& p = Singleton<Z3RK_AppProperties>::Instance();
  p.DESCRIPTION = L"Qzv Kexar Solver Library";
  p.COMMENT = L"Qzv Kexar Solver Library";
  p.PRODUCTNAME = L"Qzv Kexar Solver Library";
  p.INTERNAL_NAME = L"libz3rk";
  p.FILENAME = L"libz3rk.so";
  p.ITF_NO = L"0";
  p.DUVCOMPONENT = L"Qzv-Kvorl";
  p.OPT_ID = L"Kvorl";
  // The solver registry and its back ends join here once the model layer is
  // part of the library.
}

void initSHL() {
  GlobalInit(library);
  CoreDLMain();
}

void clearSHL() { GlobalClear(); }

namespace {
__attribute__((constructor)) void z3rkLoad() { initSHL(); }
__attribute__((destructor)) void z3rkUnload() { clearSHL(); }
}  // namespace

}  // namespace CORE
