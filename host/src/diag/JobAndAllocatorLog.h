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
// The current report window: a new one starts each time the report is
// cleared, so a node made before it is listed once, when the window first
// sees it take memory.
extern std::atomic<std::uint64_t> g_allocatorWindow;
// A node made before the window takes memory in it for the first time: it
// joins the report's nodes used in the window.
void allocatorFirstUsed(const qtk::allocator* node) noexcept;

}  // namespace detail
}  // namespace zfnhost
