// The one extra directory in which the 16-bit character runtime looks for
// the Unicode (ICU) libraries after the system's own library search.
#pragma once

#include <string>

extern "C" {
// Stores the UTF-8 directory (cut to the path buffer of 4,098 bytes),
// replacing an earlier one; null clears it.
void nlsui_addIcuSearchPath(const char* path);
}

namespace charrt {
// The stored directory (empty when none).
std::string getIcuSearchPath();
// The names the runtime loads the Unicode libraries by, in loading order.
inline const char* const kIcuLibraryNames[] = {"libicuuc.so.50", "libicudata.so.50", "libicui18n.so.50"};
}  // namespace charrt
