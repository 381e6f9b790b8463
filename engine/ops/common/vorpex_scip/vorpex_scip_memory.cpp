/*
 * Lets the solver allocate from the engine's memory manager through malloc-style functions. The
 * manager needs a size on release that the solver doesn't pass, so it is read back from just
 * before the solver's pointer. Pointers from any other allocator must therefore never reach these
 * functions.
 */
#include "vorpex_scip/vorpex_scip_memory.h"

#include <cstdint>
#include <cstring>

#include "core_common/CoreMemoryManager.h"
#include "vorpex_scip/vorpex_scip_api.h"

namespace VORPEX {

namespace {
constexpr std::size_t kHeader = 8;
constexpr std::size_t kSmallBlockMax = 1024;  // the memory manager's largest small-block size
constexpr std::size_t kRoom = 256;

void* takeBlock(std::size_t total) {
  void* block = CORE::CoreMemoryManager::get().occupy(total);
  std::memcpy(block, &total, sizeof(std::uint64_t));
  return static_cast<char*>(block) + kHeader;
}
std::size_t totalOf(const void* p) {
  std::uint64_t total;
  std::memcpy(&total, static_cast<const char*>(p) - kHeader, sizeof total);
  return std::size_t(total);
}
void releaseBlock(void* p) {
  char* block = static_cast<char*>(p) - kHeader;
  CORE::CoreMemoryManager::release(block, totalOf(p));
}
}  // namespace

void* scipAllocCallback(std::size_t size) { return takeBlock(size + kHeader); }

void scipDeallocCallback(void* p) {
  if (p) releaseBlock(p);
}

void* scipReallocCallback(void* p, std::size_t size) {
  if (!p) return scipAllocCallback(size);
  if (size == 0) {
    releaseBlock(p);
    return nullptr;
  }
  const std::size_t usable = totalOf(p) - kHeader;
  // Growing to 2000 bytes yields 2256 usable: a later 2200 stays in place, while 1990 moves
  // because more than 256 bytes would be spare.
  if (size <= usable && usable <= size + kRoom) return p;
  std::size_t total = size + kHeader;
  if (total > kSmallBlockMax) total = size + kHeader + kRoom;
  void* q = takeBlock(total);
  std::memcpy(q, p, size < usable ? size : usable);
  releaseBlock(p);
  return q;
}

std::size_t scipBlockSize(const void* p) { return totalOf(p); }

void installScipMemoryCallbacks() {
#if defined(ZFN_WITH_REAL_SCIP)
  // A weak function missing at link time has a null address, so this test prevents a call through
  // null.
  if (&SCIPSetMemoryCallbacks) SCIPSetMemoryCallbacks(scipAllocCallback, scipDeallocCallback, scipReallocCallback);
#else
  SCIPSetMemoryCallbacks(scipAllocCallback, scipDeallocCallback, scipReallocCallback);
#endif
}

}  // namespace VORPEX
