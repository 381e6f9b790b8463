// Eigen as the analytics library uses it. Include this header FIRST, before
// any Eigen header, in every source that uses Eigen: it routes Eigen's
// assertions (index and size checks, in every build type) to
// ZFN_KIB::kib_eigen_assert_fail, which raises ERR_KIB_EIGEN (73001087)
// instead of aborting the host process. Inside a host job the raise ends the
// job and reaches the caller through the job context.
//
// Eigen functions marked noexcept cannot pass the exception on; the library's
// own code therefore checks sizes before calling Eigen where inputs come from
// tables, and this hook catches what slips through.
#pragma once

#if defined(EIGEN_CORE_H) || defined(EIGEN_CORE_MODULE_H) || defined(EIGEN_MACROS_H)
#error "Utilities/EigenCommon/EigenCommon.h must be included before any Eigen header"
#endif

namespace ZFN_KIB {

// Traces "Eigen: assertion failed: <condition> in function <function> at
// <file>:<line>" on TRACE_KIB_EIGEN (level 1) and raises ERR_KIB_EIGEN with
// that text (without "Eigen: ") as MSG. Never returns.
[[noreturn]] void kib_eigen_assert_fail(const char* condition, const char* function, const char* file, int line);

}  // namespace ZFN_KIB

#define eigen_assert(x)                                                                                       \
  do {                                                                                                        \
    if (!static_cast<bool>(x)) ::ZFN_KIB::kib_eigen_assert_fail(#x, __PRETTY_FUNCTION__, __FILE__, __LINE__); \
  } while (false)

#include <Eigen/Core>
