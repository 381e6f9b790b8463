#include "charrt/QzvIcuSearchPath.h"

#include <cstring>
#include <mutex>

namespace {
char g_icuSearchPath[4098] = {0};
std::mutex g_icuSearchPathLock;
}  // namespace

void nlsui_addIcuSearchPath(const char* path) {
  std::lock_guard<std::mutex> l(g_icuSearchPathLock);
  if (!path) {
    g_icuSearchPath[0] = 0;
    return;
  }
  std::strncpy(g_icuSearchPath, path, sizeof g_icuSearchPath - 1);
  g_icuSearchPath[sizeof g_icuSearchPath - 1] = 0;
}

namespace charrt {
std::string getIcuSearchPath() {
  std::lock_guard<std::mutex> l(g_icuSearchPathLock);
  return g_icuSearchPath;
}
}  // namespace charrt
