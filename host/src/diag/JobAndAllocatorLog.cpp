#include "JobAndAllocatorLog.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qtk/allocator.h"
#include "zfnhost/TestHooks.h"

namespace zfnhost {
namespace detail {

std::atomic<bool> g_jobLogOn{false};
std::atomic<bool> g_allocatorLogOn{false};
std::atomic<std::int64_t> g_trackedAllocators{0};
std::atomic<std::uint64_t> g_allocatorWindow{1};

namespace {
std::mutex g_logMutex;
std::vector<test::JobRecord>& jobs() {
  static auto* v = new std::vector<test::JobRecord>();
  return *v;
}
std::vector<test::AllocatorRecord>& allocators() {
  static auto* v = new std::vector<test::AllocatorRecord>();
  return *v;
}
// The recorded nodes still alive, with their place in allocators().
std::unordered_map<const qtk::allocator*, std::size_t>& liveNodes() {
  static auto* m = new std::unordered_map<const qtk::allocator*, std::size_t>();
  return *m;
}

// The nodes made before the window that took memory in it, in the order
// first seen, and those of them still alive.
std::vector<test::AllocatorRecord>& usedBefore() {
  static auto* v = new std::vector<test::AllocatorRecord>();
  return *v;
}
std::unordered_map<const qtk::allocator*, std::size_t>& liveUsed() {
  static auto* m = new std::unordered_map<const qtk::allocator*, std::size_t>();
  return *m;
}

std::string pathOf(const qtk::allocator* node) {
  std::vector<const char*> names;
  for (const qtk::allocator* a = node; a; a = a->parent()) names.push_back(a->name());
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += *it ? *it : "";
  }
  return path;
}

void takeCounters(test::AllocatorRecord& r, const qtk::allocator* node) noexcept {
  r.peakBytes = node->peak_bytes();
  r.endBytes = node->bytes_in_use();
}
void takeWindowCounters(test::AllocatorRecord& r, const qtk::allocator* node) noexcept {
  r.peakBytes = node->window_peak_bytes();
  r.endBytes = node->bytes_in_use();
}
}  // namespace

void recordJob(const char* context, std::string method, std::string details) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  jobs().push_back({context ? context : "", std::move(method), std::move(details)});
}

void recordAllocator(const qtk::allocator* node) {
  test::AllocatorRecord r;
  r.path = pathOf(node);
  r.name = node->name() ? node->name() : "";
  std::lock_guard<std::mutex> lock(g_logMutex);
  auto& all = allocators();
  all.push_back(std::move(r));
  if (liveNodes().emplace(node, all.size() - 1).second) g_trackedAllocators.fetch_add(1);
}

void allocatorFirstUsed(const qtk::allocator* node) noexcept {
  try {
    test::AllocatorRecord r;
    r.path = pathOf(node);
    r.name = node->name() ? node->name() : "";
    std::lock_guard<std::mutex> lock(g_logMutex);
    auto& all = usedBefore();
    all.push_back(std::move(r));
    if (liveUsed().emplace(node, all.size() - 1).second) g_trackedAllocators.fetch_add(1);
  } catch (...) {
    // the report misses the node: no memory for its row
  }
}

void allocatorEnds(const qtk::allocator* node) noexcept {
  if (g_trackedAllocators.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> lock(g_logMutex);
  auto& live = liveNodes();
  if (auto it = live.find(node); it != live.end()) {
    test::AllocatorRecord& r = allocators()[it->second];
    takeCounters(r, node);
    r.destroyed = true;
    live.erase(it);
    g_trackedAllocators.fetch_sub(1);
  }
  auto& used = liveUsed();
  if (auto it = used.find(node); it != used.end()) {
    test::AllocatorRecord& r = usedBefore()[it->second];
    takeWindowCounters(r, node);
    r.destroyed = true;
    used.erase(it);
    g_trackedAllocators.fetch_sub(1);
  }
}

}  // namespace detail

namespace test {

void setJobLogEnabled(bool enabled) { detail::g_jobLogOn.store(enabled); }
std::vector<JobRecord> jobLog() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  return detail::jobs();
}
void clearJobLog() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  detail::jobs().clear();
}

void setAllocatorLogEnabled(bool enabled) { detail::g_allocatorLogOn.store(enabled); }
std::vector<std::string> allocatorLog() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  std::vector<std::string> names;
  names.reserve(detail::allocators().size());
  for (const auto& r : detail::allocators()) names.push_back(r.name);
  return names;
}
std::vector<AllocatorRecord> allocatorReport() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  std::vector<AllocatorRecord> report = detail::allocators();
  for (const auto& [node, index] : detail::liveNodes()) detail::takeCounters(report[index], node);
  return report;
}
std::vector<AllocatorRecord> allocatorsUsedReport() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  std::vector<AllocatorRecord> report = detail::usedBefore();
  for (const auto& [node, index] : detail::liveUsed()) detail::takeWindowCounters(report[index], node);
  std::stable_sort(report.begin(), report.end(),
                   [](const AllocatorRecord& a, const AllocatorRecord& b) { return a.path < b.path; });
  return report;
}
void clearAllocatorLog() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  detail::g_allocatorWindow.fetch_add(1);
  detail::allocators().clear();
  detail::usedBefore().clear();
  detail::g_trackedAllocators.fetch_sub(
      static_cast<std::int64_t>(detail::liveNodes().size() + detail::liveUsed().size()));
  detail::liveNodes().clear();
  detail::liveUsed().clear();
}

}  // namespace test
}  // namespace zfnhost
