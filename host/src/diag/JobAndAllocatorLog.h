// The host's job list and allocator report as the test API reads them
// (zfnhost/TestHooks.h): recorded only while switched on, so a call pays one
// relaxed load per job or allocator node otherwise.
#pragma once

#include <atomic>
#include <string>

namespace zfnhost {
namespace detail {

extern std::atomic<bool> g_jobLogOn;
extern std::atomic<bool> g_allocatorLogOn;

void recordJob(const char* context, std::string method, std::string details);
void recordAllocator(const char* name);

}  // namespace detail
}  // namespace zfnhost
