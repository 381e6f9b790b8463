/*
 * Agent entry points turn their arguments into a record in one global log, which a test reads
 * through wexapStubLog. Callbacks are kept by sequence number and run only when a test asks for
 * it. The optional probe gives the test a look at the process in the middle of a call, so it has
 * to be set beforehand.
 */
#include "WexapStub.h"

#include <map>
#include <thread>

namespace {
WexapStubLog g_log;
WexapStubProbe g_probe = nullptr;
std::map<std::uint32_t, void (*)()> g_callbacks;
// Timing ids count up from 41 and are not reset when a test clears the log.
std::uint32_t g_nextRecord = 41;

// Keeps a null argument apart from an empty one in the log.
std::u16string text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

void record(const char* entry, std::vector<std::u16string> texts, std::vector<long long> numbers) {
  g_log.calls.push_back({entry, std::move(texts), std::move(numbers)});
}
}  // namespace

// The caller's array is read with this layout, so field order and types must match the caller's.
struct WexapStubParameter {
  const char16_t* name;
  const char16_t* value;
};

#define WEXAP_STUB_API extern "C" __attribute__((visibility("default")))

WEXAP_STUB_API WexapStubLog* wexapStubLog() { return &g_log; }
WEXAP_STUB_API void wexapStubSetProbe(WexapStubProbe probe) { g_probe = probe; }
// The pointer is copied out of the map first, so a callback may deregister its own sequence while
// running. The probe follows on the same thread, where the callback's thread-local state still
// exists.
WEXAP_STUB_API bool wexapStubRunCallbackOnThread(std::uint32_t sequence) {
  auto it = g_callbacks.find(sequence);
  if (it == g_callbacks.end()) return false;
  void (*cb)() = it->second;
  std::thread t([cb] {
    cb();
    if (g_probe) g_probe("after");
  });
  t.join();
  return true;
}

// Two pairs give five texts: component, name, value, name, value. With n of 0 the array is not
// touched.
WEXAP_STUB_API std::int16_t WEXAP_ProcInitWithParam(const char16_t* component, std::int32_t mode, std::int32_t n,
                                                    const WexapStubParameter* parameters) {
  std::vector<std::u16string> texts{text(component)};
  for (std::int32_t i = 0; i < n; ++i) {
    texts.push_back(text(parameters[i].name));
    texts.push_back(text(parameters[i].value));
  }
  record("ProcInitWithParam", texts, {mode, n});
  return static_cast<std::int16_t>(g_log.initResult);
}

#ifndef WEXAP_STUB_INCOMPLETE
WEXAP_STUB_API void WEXAP_checkActiveParameter() { record("checkActiveParameter", {}, {}); }
#endif

WEXAP_STUB_API std::int16_t WEXAP_ProcInit(const char16_t* component, std::int32_t mode) {
  record("ProcInit", {text(component)}, {mode});
  return static_cast<std::int16_t>(g_log.initResult);
}

WEXAP_STUB_API void WEXAP_ProcExit() { record("ProcExit", {}, {}); }

WEXAP_STUB_API void WEXAP_initContext(const char16_t* context) { record("initContext", {text(context)}, {}); }

// The id is logged after the level, so a first call at level 2 records {2, 41} and can be matched
// with its endTiming.
WEXAP_STUB_API std::uint32_t WEXAP_startTiming(const char16_t* prefix, const char16_t* function, std::uint16_t level) {
  const std::uint32_t id = g_nextRecord++;
  record("startTiming", {text(prefix), text(function)}, {level, id});
  return id;
}

WEXAP_STUB_API void WEXAP_endTiming(std::uint32_t id) { record("endTiming", {}, {id}); }

WEXAP_STUB_API void WEXAP_initializeResource(const char16_t* resource, std::int64_t value, std::int32_t kind) {
  record("initializeResource", {text(resource)}, {value, kind});
  // Runs on the caller's thread after recording, so the probe already finds this call in the log.
  if (g_probe) g_probe("resource");
}

// Registering a sequence again replaces its callback, while the log keeps both calls; interval and
// offset are only recorded.
WEXAP_STUB_API void WEXAP_registerResourceCallBack(std::uint32_t sequence, void (*callback)(), std::uint32_t interval,
                                                   std::uint32_t offset) {
  g_callbacks[sequence] = callback;
  record("registerResourceCallBack", {}, {sequence, interval, offset});
}

WEXAP_STUB_API void WEXAP_deregisterResourceCallBack(std::uint32_t sequence) {
  g_callbacks.erase(sequence);
  record("deregisterResourceCallBack", {}, {sequence});
}
