// Shared libraries through the dynamic loader: load by name or path (lazy
// binding, the library's own symbols first, nothing added to the global
// scope), symbols, the files behind a handle or a symbol, the platform's
// library file name, unloading. The caller owns every handle it loads.
#pragma once

#include "core_common/CoreString.h"

namespace COREHelpers {

using SharedLibHandle = void*;

// Null, with an error message naming the loader's error, on failure.
SharedLibHandle loadSharedLibrary(const CORE::CoreString& sSharedLibName);
// True for a null handle or when the loader closed the library.
bool unloadSharedLibrary(SharedLibHandle hSharedLib);
void* loadSymbol(SharedLibHandle hSharedLib, const char* pcFunctionName);
// The symbol in the global scope (the library name is not used).
void* loadSymbolOfLoadedSharedLibrary(const char* pcFunctionName, const CORE::CoreString& sSharedLibName);
// The file of the loaded object holding the global symbol; empty when none.
CORE::CoreString getFullPathOfLoadedSharedLibraryBySymbol(const char* pcFunctionName,
                                                          const CORE::CoreString& sSharedLibName);
// The file the loader mapped for a handle; empty for null or when unknown.
CORE::CoreString getFullPathOfLoadedSharedLibrary(SharedLibHandle hSharedLib);
// "lib" + name + ".so".
CORE::CoreString buildPlatformSpecificSharedLibName(const CORE::CoreChar* sSharedLibName);

}  // namespace COREHelpers
