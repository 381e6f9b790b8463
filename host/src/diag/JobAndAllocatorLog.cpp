#include "JobAndAllocatorLog.h"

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

void allocatorEnds(const qtk::allocator* node) noexcept {
  if (g_trackedAllocators.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> lock(g_logMutex);
  auto& live = liveNodes();
  auto it = live.find(node);
  if (it == live.end()) return;
  test::AllocatorRecord& r = allocators()[it->second];
  takeCounters(r, node);
  r.destroyed = true;
  live.erase(it);
  g_trackedAllocators.fetch_sub(1);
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
void clearAllocatorLog() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  detail::allocators().clear();
  detail::g_trackedAllocators.fetch_sub(static_cast<std::int64_t>(detail::liveNodes().size()));
  detail::liveNodes().clear();
}

}  // namespace test
}  // namespace zfnhost
