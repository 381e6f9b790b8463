// The library allocator "KIBAllocator": a child of the host's global
// allocator, created once on first use and kept until the process ends.
#include "services/kibDefines.h"

#include <atomic>

#include <Execution/RunOnce.h>

namespace ZFN_KIB {

namespace {
// The handle lives in `space` and is never released. `instance` points at it
// once creation has finished; it is published with release ordering so the
// lock-free fast path sees a complete handle.
std::atomic<qtk::refcounted_handle<qtk::allocator>*> instance{nullptr};
Execution::RunOnceFlag hasBeenCreated;
alignas(qtk::refcounted_handle<qtk::allocator>) unsigned char space[sizeof(qtk::refcounted_handle<qtk::allocator>)];

void create_KIBAllocator(std::atomic<qtk::refcounted_handle<qtk::allocator>*>* inst) {
  if (inst->load(std::memory_order_acquire) != nullptr) return;
  int options = 0;
  auto* handle = ::new (space) qtk::refcounted_handle<qtk::allocator>(
      qtk::allocator::global_allocator().create_child("KIBAllocator", options, 3));
  inst->store(handle, std::memory_order_release);
}
}  // namespace

qtk::allocator& getGlobalKIBAllocator() {
  qtk::refcounted_handle<qtk::allocator>* h = instance.load(std::memory_order_acquire);
  if (h == nullptr) {
    Execution::runOnceUnchecked(&create_KIBAllocator, &instance, hasBeenCreated);
    h = instance.load(std::memory_order_acquire);
  }
  return **h;
}

KIBSubAllocator::KIBSubAllocator(const char* name) {
  int options = 0;
  m_handle = getGlobalKIBAllocator().create_child(name, options, 3);
}

KIBSubAllocator::KIBSubAllocator(qtk::allocator& parent, const char* name) {
  int options = 0;
  m_handle = parent.create_child(name, options, 3);
}

}  // namespace ZFN_KIB
