// The host's job list and allocator report as the test API reads them
// (zfnhost/TestHooks.h): recorded only while switched on, so a call pays one
// relaxed load per job or allocator node otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qtk {
class allocator;
}

namespace zfnhost {
namespace detail {

extern std::atomic<bool> g_jobLogOn;
extern std::atomic<bool> g_allocatorLogOn;

void recordJob(const char* context, std::string method, std::string details);
// A node made while the allocator report is on (its path is taken now).
void recordAllocator(const qtk::allocator* node);
// A node ends: a recorded one keeps its counters as they are now.
// Cheap (one relaxed load) while no node of the report is alive.
void allocatorEnds(const qtk::allocator* node) noexcept;
extern std::atomic<std::int64_t> g_trackedAllocators;

}  // namespace detail
}  // namespace zfnhost
