// Checks that the Unicode (ICU) library files the character runtime loads
// (charrt::kIcuLibraryNames: "libicuuc.so.N", "libicudata.so.N",
// "libicui18n.so.N" of the release set at build time) are present in
// the program's directory or a directory of LD_LIBRARY_PATH. The program's
// directory becomes the runtime's extra search directory. When a file is
// missing it is reported and NLSUI_7BIT_FALLBACK is set, so the runtime falls
// back to 7-bit character functions instead of ending the process.
#pragma once

#include "core_common/CoreString.h"

namespace CORE {
inline constexpr const CoreChar* pcLibraryPathEnvVar = L"LD_LIBRARY_PATH";
inline constexpr CoreChar cLibraryPathSeparator = L':';
}  // namespace CORE

namespace COREHelpers {
bool checkICULibs();
void SecureLibraryPath();
// The required names that are not in the set.
CORE::CoreStringSet getMissingLibs(const CORE::CoreStringSet& files);
}  // namespace COREHelpers
