// Kernel libraries, opened from the configured kernel directory only.
#include "System/SharedLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "zfnhost/PlanningFixture.h"

namespace {

std::mutex g_dirMutex;
std::string g_dir;
bool g_dirRead = false;

std::string directory() {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  if (!g_dirRead) {
    g_dirRead = true;
    if (const char* d = std::getenv("ZFN_KERNEL_DIR")) g_dir = d;
  }
  return g_dir;
}

// The file of a library name; empty for names that could leave the directory.
std::string libraryPath(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  const std::string n = name;
  if (n.find('/') != std::string::npos || n.find("..") != std::string::npos) return {};
  const std::string dir = directory();
  if (dir.empty()) return {};
  return dir + "/" + n + ".so";
}

}  // namespace

namespace System {

SharedLibrary::~SharedLibrary() {
  if (m_handle) ::dlclose(m_handle);
}

bool SharedLibrary::exists(const char* name) {
  const std::string path = libraryPath(name);
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::shared_ptr<SharedLibrary> SharedLibrary::open(const char* name, int mode) {
  const std::string path = libraryPath(name);
  if (path.empty()) return {};
  void* h = ::dlopen(path.c_str(), (mode == 2 ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
  if (h == nullptr) return {};
  return std::shared_ptr<SharedLibrary>(new SharedLibrary(name, h));
}

void* SharedLibrary::getSymbol(const char* symbol) const {
  if (m_handle == nullptr || symbol == nullptr) return nullptr;
  {
    std::shared_lock<std::shared_mutex> lock(m_symbolsLock);
    auto it = m_symbols.find(std::string_view(symbol));
    if (it != m_symbols.end()) return it->second;
  }
  void* address = ::dlsym(m_handle, symbol);
  std::lock_guard<std::shared_mutex> lock(m_symbolsLock);
  return m_symbols.try_emplace(symbol, address).first->second;
}

}  // namespace System

namespace zfnhost {
namespace test {

void setKernelDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  g_dirRead = true;
  g_dir = dir;
}

std::string kernelDirectory() { return directory(); }

}  // namespace test
}  // namespace zfnhost
