// What the library sets up when it is loaded: the trace topic first, then
// the allocator and the kernel-library cache; unloading takes them down in
// the reverse order (the allocator last).
#include "globals.h"

#include "api.h"
#include "trace.h"

namespace ZFNZAMOXIWrapper {

namespace {
struct TopicLifetime {
  TopicLifetime() { TRACE_ZFN_ZAMOXI_WRAPPER.init(-1); }
  ~TopicLifetime() { TRACE_ZFN_ZAMOXI_WRAPPER.destroy(); }
} g_topicLifetime;
}  // namespace

qtk::allocator& getAllocator() {
  static qtk::refcounted_handle<qtk::allocator> handle = [] {
    int options = 0;
    return qtk::allocator::global_allocator().create_child("ZFN_ZAMOXI_WRAPPER", options, 3);
  }();
  return *handle;
}

PackageInfoLibHandleManager& PackageInfoLibHandleManager::getInstance() {
  static PackageInfoLibHandleManager instance;
  return instance;
}

namespace {
// Made at load (after the allocator), so that unloading releases the kernel
// libraries before the allocator.
struct EarlyInstances {
  EarlyInstances() {
    getAllocator();
    PackageInfoLibHandleManager::getInstance();
  }
} g_earlyInstances;
}  // namespace

}  // namespace ZFNZAMOXIWrapper
