// Start and end of the engine runtime in library mode (called by the load and
// unload hooks of libz3rk).
#include "core_common/CoreSingleton.h"
#include "core_extlib/CoreLibraryStartup.h"
#include "core_supervisor/CoreGlobalInit.h"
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
}

void initSHL() {
  GlobalInit(library);
  CoreDLMain();
}

void clearSHL() { GlobalClear(); }

}  // namespace CORE
