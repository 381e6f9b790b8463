/*
 * Keeps two diagnostics in memory for the test API: the jobs handed to job contexts, and the
 * allocator tree's nodes with their byte counts. The detail functions add rows, and the test
 * functions switch recording on, copy the rows out or clear them. One mutex guards both lists,
 * while the switches, the count of live recorded nodes and the report window are atomics that can
 * be read without it. A node's counters are read when it ends or when a report is made, so its
 * pointer stays in a lookup map until allocatorEnds removes it.
 */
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
// Entries in the live maps of both node lists together; at 0, allocatorEnds returns without taking
// the mutex.
std::atomic<std::int64_t> g_trackedAllocators{0};
std::atomic<std::uint64_t> g_allocatorWindow{1};

namespace {
std::mutex g_logMutex;
std::vector<test::JobRecord>& jobs() {
  // Allocated once and not deleted, so a caller during process exit still finds the list. The
  // caller holds g_logMutex.
  static auto* v = new std::vector<test::JobRecord>();
  return *v;
}
std::string pathOf(const qtk::allocator* node) {
  std::vector<const char*> names;
  // Walks from the node up to the root, so the names are joined in reverse: node c under b under
  // root a gives "a/b/c".
  for (const qtk::allocator* a = node; a; a = a->parent()) names.push_back(a->name());
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += *it ? *it : "";
  }
  return path;
}

// Recorded nodes in the order recorded, those still alive by their place;
// `window` reads a node's peak since the report began (a node made before
// it) rather than its own.
struct NodeRecords {
  bool window = false;
  std::vector<test::AllocatorRecord> records;
  // Holds indexes into records, not pointers, because push_back may move the rows.
  std::unordered_map<const qtk::allocator*, std::size_t> live;

  void take(test::AllocatorRecord& r, const qtk::allocator* node) const noexcept {
    r.peakBytes = window ? node->window_peak_bytes() : node->peak_bytes();
    r.endBytes = node->bytes_in_use();
  }
  void add(const qtk::allocator* node) {
    test::AllocatorRecord r;
    r.path = pathOf(node);
    r.name = node->name() ? node->name() : "";
    records.push_back(std::move(r));
    // Counts only a pointer newly entered in the map, so the single subtraction in ends or clear
    // balances it.
    if (live.emplace(node, records.size() - 1).second) g_trackedAllocators.fetch_add(1);
  }
  void ends(const qtk::allocator* node) noexcept {
    auto it = live.find(node);
    if (it == live.end()) return;
    test::AllocatorRecord& r = records[it->second];
    // The counters are copied while the node still exists; after the erase no report reads through
    // the pointer again.
    take(r, node);
    r.destroyed = true;
    live.erase(it);
    g_trackedAllocators.fetch_sub(1);
  }
  std::vector<test::AllocatorRecord> report() const {
    std::vector<test::AllocatorRecord> out = records;
    // Refreshes the live rows in the copy only; rows of ended nodes keep the values taken in ends.
    for (const auto& [node, index] : live) take(out[index], node);
    return out;
  }
  void clear() noexcept {
    records.clear();
    // Nodes still alive are forgotten too: when they end later, ends finds no entry and changes no
    // row.
    g_trackedAllocators.fetch_sub(static_cast<std::int64_t>(live.size()));
    live.clear();
  }
};

// The nodes made while the report is on, and those made before it that took
// memory while it was on (in the order first seen).
NodeRecords& madeNodes() {
  static auto* r = new NodeRecords();
  return *r;
}
NodeRecords& usedNodes() {
  static auto* r = new NodeRecords{true, {}, {}};
  return *r;
}
}  // namespace

void recordJob(const char* context, std::string method, std::string details) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  jobs().push_back({context ? context : "", std::move(method), std::move(details)});
}

void recordAllocator(const qtk::allocator* node) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  madeNodes().add(node);
}

void allocatorFirstUsed(const qtk::allocator* node) noexcept {
  // The function is noexcept, so an exception from the lock or from growing the list would
  // otherwise end the process.
  try {
    std::lock_guard<std::mutex> lock(g_logMutex);
    usedNodes().add(node);
  } catch (...) {
    // the report misses the node: no memory for its row
  }
}

void allocatorEnds(const qtk::allocator* node) noexcept {
  if (g_trackedAllocators.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> lock(g_logMutex);
  madeNodes().ends(node);
  usedNodes().ends(node);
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
  names.reserve(detail::madeNodes().records.size());
  for (const auto& r : detail::madeNodes().records) names.push_back(r.name);
  return names;
}
std::vector<AllocatorRecord> allocatorReport() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  return detail::madeNodes().report();
}
std::vector<AllocatorRecord> allocatorsUsedReport() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  std::vector<AllocatorRecord> report = detail::usedNodes().report();
  // Nodes with equal paths stay in the order they were first seen.
  std::stable_sort(report.begin(), report.end(),
                   [](const AllocatorRecord& a, const AllocatorRecord& b) { return a.path < b.path; });
  return report;
}
void clearAllocatorLog() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  detail::g_allocatorWindow.fetch_add(1);
  detail::madeNodes().clear();
  detail::usedNodes().clear();
}

}  // namespace test
}  // namespace zfnhost
