#include "core_common/CoreSharedLib.h"

#include <dlfcn.h>
#include <link.h>

#include <sstream>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMessage.h"

namespace COREHelpers {

using CORE::CoreString;

namespace {
const char* const kSharedLibSrc = "core_helpers/core_sharedlib";
// The sanitizers' runtimes refuse RTLD_DEEPBIND: sanitized builds load with
// lazy binding alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSharedLibFlags = RTLD_LAZY;
#else
constexpr int kSharedLibFlags = RTLD_LAZY | RTLD_DEEPBIND;
#endif
}  // namespace

SharedLibHandle loadSharedLibrary(const CoreString& sSharedLibName) {
  const CORE::CoreFilepath path(sSharedLibName);
  CORE::CoreMessage(CORE::MSGMGR_INFO_LEVEL, __LINE__, kSharedLibSrc)
      << L"loading shared library '" << std::wstring(sSharedLibName.c_str()) << L"'";
  void* h = ::dlopen(path, kSharedLibFlags);
  if (!h) {
    const char* err = ::dlerror();
    CORE::CoreMessage(CORE::MSGMGR_ERROR_LEVEL, __LINE__, kSharedLibSrc)
        << L"dlopen/LoadLibrary failed for " << std::wstring(sSharedLibName.c_str()) << L" with error: "
        << std::wstring(CORE::coreCharWiden(err ? err : "").c_str());
  }
  return h;
}

bool unloadSharedLibrary(SharedLibHandle hSharedLib) { return !hSharedLib || ::dlclose(hSharedLib) == 0; }

void* loadSymbol(SharedLibHandle hSharedLib, const char* pcFunctionName) {
  return hSharedLib && pcFunctionName ? ::dlsym(hSharedLib, pcFunctionName) : nullptr;
}

void* loadSymbolOfLoadedSharedLibrary(const char* pcFunctionName, const CoreString&) {
  return pcFunctionName ? ::dlsym(RTLD_DEFAULT, pcFunctionName) : nullptr;
}

CoreString getFullPathOfLoadedSharedLibraryBySymbol(const char* pcFunctionName, const CoreString& name) {
  void* symbol = loadSymbolOfLoadedSharedLibrary(pcFunctionName, name);
  Dl_info info{};
  if (!symbol || ::dladdr(symbol, &info) == 0 || !info.dli_fname) return CoreString();
  return CORE::CoreFilepath(info.dli_fname).wide();
}

CoreString getFullPathOfLoadedSharedLibrary(SharedLibHandle hSharedLib) {
  if (!hSharedLib) return CoreString();
  struct link_map* map = nullptr;
  if (::dlinfo(hSharedLib, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return CoreString();
  return CORE::CoreFilepath(static_cast<const char*>(map->l_name)).wide();
}

CoreString buildPlatformSpecificSharedLibName(const CORE::CoreChar* sSharedLibName) {
  return CoreString(L"lib") + (sSharedLibName ? sSharedLibName : L"") + L".so";
}

}  // namespace COREHelpers
