// The runtime exports of libz3rk (C linkage).
#pragma once

#include <cstddef>

#define Z3RK_EXPORT __attribute__((visibility("default")))

extern "C" {
Z3RK_EXPORT void setTraceLevel(int tLevel);
Z3RK_EXPORT void setTraceFile(bool b);
Z3RK_EXPORT void setConsoleOut(bool b);
Z3RK_EXPORT int releaseIdleThreads();
Z3RK_EXPORT int getNrOfThreads();
Z3RK_EXPORT void getVersionString(char* output, std::size_t bufferSize);
Z3RK_EXPORT void getPatchInfoString(char* output, std::size_t bufferSize);
Z3RK_EXPORT void getJExtLibVersion(char* output, std::size_t bufferSize);
Z3RK_EXPORT void deleteFileByRetentionPeriod(int nRetentionPeriod, const char* directory);
// C linkage, not exported.
void getVersionStringFormatted(char* output, std::size_t bufferSize, int format);
void setProcessMemoryLimitInBytes(std::size_t newLimit);
}

namespace CORE_EXT {
// Thread function for threads a host donates to a session's thread pool.
unsigned long newThreadForThreadPool(void* pThreadFuncUserData);
}  // namespace CORE_EXT
