#include "JobAndAllocatorLog.h"

#include <mutex>
#include <vector>

#include "zfnhost/TestHooks.h"

namespace zfnhost {
namespace detail {

std::atomic<bool> g_jobLogOn{false};
std::atomic<bool> g_allocatorLogOn{false};

namespace {
std::mutex g_logMutex;
std::vector<test::JobRecord>& jobs() {
  static auto* v = new std::vector<test::JobRecord>();
  return *v;
}
std::vector<std::string>& allocators() {
  static auto* v = new std::vector<std::string>();
  return *v;
}
}  // namespace

void recordJob(const char* context, std::string method, std::string details) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  jobs().push_back({context ? context : "", std::move(method), std::move(details)});
}

void recordAllocator(const char* name) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  allocators().emplace_back(name ? name : "");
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
  return detail::allocators();
}
void clearAllocatorLog() {
  std::lock_guard<std::mutex> lock(detail::g_logMutex);
  detail::allocators().clear();
}

}  // namespace test
}  // namespace zfnhost
