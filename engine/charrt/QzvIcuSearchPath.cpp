/*
 * Keeps one extra directory for the ICU library search in a process-wide buffer, beside a flag
 * that tells an empty directory from none at all. The setter and both readers take the same mutex,
 * and the readers return copies, so no caller holds a pointer into the buffer.
 */
#include "charrt/QzvIcuSearchPath.h"

#include <mutex>

#include "QzvIcuBuild.h"
#include "charrt/QzvStringsU16.h"

namespace charrt {

const char* const kIcuLibraryNames[3] = {QZV_ICU_LIBICUUC, QZV_ICU_LIBICUDATA, QZV_ICU_LIBICUI18N};
const char* const kIcuCompiledVersion = QZV_ICU_VERSION_TEXT;

namespace icu_search_path_detail {
char g_icuSearchPath[4098] = {0};
bool g_icuSearchPathGiven = false;
std::mutex g_icuSearchPathLock;
}  // namespace icu_search_path_detail

std::string getIcuSearchPath() {
  std::lock_guard<std::mutex> l(icu_search_path_detail::g_icuSearchPathLock);
  return icu_search_path_detail::g_icuSearchPath;
}

bool getIcuSearchPath(std::string& dir) {
  std::lock_guard<std::mutex> l(icu_search_path_detail::g_icuSearchPathLock);
  dir = icu_search_path_detail::g_icuSearchPath;
  return icu_search_path_detail::g_icuSearchPathGiven;
}

}  // namespace charrt

void nlsui_addIcuSearchPath(const char* path) {
  using namespace charrt::icu_search_path_detail;
  std::lock_guard<std::mutex> l(g_icuSearchPathLock);
  // Cleared first, so a null path also drops the directory of an earlier call.
  g_icuSearchPath[0] = 0;
  g_icuSearchPathGiven = path != nullptr;
  if (path) charrt::strcpy_sRFB(g_icuSearchPath, sizeof g_icuSearchPath, path);
}
