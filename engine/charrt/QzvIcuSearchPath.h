// The one extra directory in which the 16-bit character runtime looks for
// the Unicode (ICU) libraries after the system's own library search.
#pragma once

#include <string>

extern "C" {
// Stores the UTF-8 directory, replacing an earlier one. A directory longer
// than the path buffer (4,097 bytes and its terminator) is stored empty (the
// loader then searches the bare names once more); null leaves none.
void nlsui_addIcuSearchPath(const char* path);
}

namespace charrt {
// The stored directory (empty when none).
std::string getIcuSearchPath();
// Whether a directory was given (also an empty one); dir receives it.
bool getIcuSearchPath(std::string& dir);
// The names the runtime loads the Unicode libraries by, in loading order
// (the release set at build time, ZFN_ICU_MAJOR).
extern const char* const kIcuLibraryNames[3];
// The ICU release the runtime is built for, such as "72.1".
extern const char* const kIcuCompiledVersion;
}  // namespace charrt
