// Kernel libraries, opened from the configured kernel directory only.
#include "System/SharedLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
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
  auto cached = [&](std::size_t from, std::size_t to) -> const Symbol* {
    for (std::size_t k = from; k < to; ++k)
      if (std::strcmp(m_symbols[k].name, symbol) == 0) return &m_symbols[k];
    return nullptr;
  };
  const std::size_t published = m_symbolCount.load(std::memory_order_acquire);
  if (const Symbol* s = cached(0, published)) return s->address;
  std::lock_guard<std::mutex> lock(m_symbolsLock);
  const std::size_t count = m_symbolCount.load(std::memory_order_relaxed);
  if (const Symbol* s = cached(published, count)) return s->address;
  void* address = ::dlsym(m_handle, symbol);
  const std::size_t bytes = std::strlen(symbol) + 1;
  if (count < kCachedSymbols && bytes <= kSymbolNameBytes) {
    std::memcpy(m_symbols[count].name, symbol, bytes);
    m_symbols[count].address = address;
    m_symbolCount.store(count + 1, std::memory_order_release);
  }
  return address;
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
