#include "core_helpers/CoreIcuCheck.h"

#include "charrt/QzvIcuSearchPath.h"
#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreUtfConverter.h"

namespace COREHelpers {

using CORE::CoreString;

namespace {
const char* const kIcuSrc = "core_helpers/core_icucheck";
}

CORE::CoreStringSet getMissingLibs(const CORE::CoreStringSet& files) {
  CORE::CoreStringSet missing;
  for (const char* name : charrt::kIcuLibraryNames) {
    const CoreString w = CORE::coreCharWiden(name);
    if (!files.count(w)) missing.insert(w);
  }
  return missing;
}

void SecureLibraryPath() {}

bool checkICULibs() {
  const CoreString programDir = getCurrentProgramDir();
  const CORE::CoreUTF8String dirUtf8 = CORE::CoreUTF32ToUTF8(programDir.c_str());
  nlsui_addIcuSearchPath(reinterpret_cast<const char*>(dirUtf8.c_str()));
  CoreString path = CORE::CoreGetEnv(CORE::pcLibraryPathEnvVar);
  if (path.empty())
    CORE::CoreMessage(CORE::MSGMGR_INFO_LEVEL, __LINE__, kIcuSrc)
        << L"please check the environment: library path is not set via " << CORE::pcLibraryPathEnvVar
        << L". ICU-libraries can only be loaded from program-dir '" << std::wstring(programDir.c_str()) << L"'";
  CORE::CoreStringSet directories, files;
  if (!CORE::listDirectory(programDir.c_str(), directories, files))
    CORE::CoreMessage(CORE::MSGMGR_WARN_LEVEL, __LINE__, kIcuSrc)
        << L"program directory '" << std::wstring(programDir.c_str()) << L"' couldn't be read";
  CORE::CoreStringSet missing = getMissingLibs(files);
  if (missing.empty()) return true;
  while (!path.empty()) {
    const std::size_t sep = path.find(CORE::cLibraryPathSeparator);
    const CoreString dir = path.substr(0, sep);
    path = sep == CoreString::npos ? CoreString() : path.substr(sep + 1);
    if (!CORE::listDirectory(dir.c_str(), directories, files))
      CORE::CoreMessage(CORE::MSGMGR_WARN_LEVEL, __LINE__, kIcuSrc)
          << L"library directory '" << std::wstring(dir.c_str()) << L"' couldn't be read";
    missing = getMissingLibs(files);
    if (missing.empty()) return true;
  }
  {
    CORE::CoreMessage m(CORE::MSGMGR_ERROR_LEVEL, __LINE__, kIcuSrc);
    m << L"please check the installation - these ICU-libs couldn't be found in the program-dir or the paths in "
      << CORE::pcLibraryPathEnvVar << L":";
    for (const CoreString& name : missing) m << L" " << std::wstring(name.c_str());
    m << L"\ncurrent library path (" << CORE::pcLibraryPathEnvVar << L") is: "
      << std::wstring(CORE::CoreGetEnv(CORE::pcLibraryPathEnvVar).c_str()) << L"\ncurrent program-dir is: "
      << std::wstring(programDir.c_str());
  }
  CORE::CoreMessage(CORE::MSGMGR_ERROR_LEVEL, __LINE__, kIcuSrc)
      << L"enabling ASCII-fallback mode (NLSUI_7BIT_FALLBACK) - may cause unexpected behaviour";
  CORE::CoreSetEnv(L"NLSUI_7BIT_FALLBACK", L"NLSUI_7BIT_FALLBACK", true);
  return false;
}

}  // namespace COREHelpers
