// Kernel libraries of the object store: opened by name (no path, no
// extension) from the one configured kernel directory only (ZFN_KERNEL_DIR,
// or zfnhost::test::setKernelDirectory); a name with a path separator or
// "..", or any name while no directory is configured, does not exist.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "zfnhost/Export.h"

namespace System {

// Every planning call on every thread reads the symbol cache, and the first
// call, on any thread, makes the object: it lies on cache lines of its own
// (and names its symbols in place), so that no other data that thread writes
// shares a line with it.
class ZFNHOST_API SharedLibrary {
public:
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Whether the kernel directory holds "<name>.so".
  static bool exists(const char* name);
  // Opens "<name>.so" of the kernel directory (mode 2: symbols resolved at
  // once); an empty handle when it cannot be opened.
  static std::shared_ptr<SharedLibrary> open(const char* name, int mode);

  bool isLoaded() const { return m_handle != nullptr; }
  // Address of an exported symbol, or null (looked up once per name while the
  // library stays open; names of kSymbolNameBytes bytes and more are looked
  // up every time).
  void* getSymbol(const char* symbol) const;
  const std::string& name() const { return m_name; }

private:
  SharedLibrary(std::string name, void* handle) : m_name(std::move(name)), m_handle(handle) {}
  alignas(64) std::string m_name;  // the object starts a cache line; its size is whole lines
  void* m_handle;
  // Symbols looked up so far, read without a lock: entries are only added
  // (under m_symbolsLock) and published by the count.
  static constexpr std::size_t kSymbolNameBytes = 64;
  struct Symbol {
    char name[kSymbolNameBytes];  // with its end byte
    void* address;
  };
  static constexpr std::size_t kCachedSymbols = 16;
  mutable std::mutex m_symbolsLock;
  mutable Symbol m_symbols[kCachedSymbols];
  mutable std::atomic<std::size_t> m_symbolCount{0};
};

// Counted handle of an open library; the last release closes it.
using SharedLibraryHandle = std::shared_ptr<SharedLibrary>;

}  // namespace System
