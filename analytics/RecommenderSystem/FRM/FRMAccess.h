// Element access of the model's shared parameters: plain on one thread,
// relaxed atomic in a parallel epoch (the jobs of a lock-free pass read and
// write the same elements; relaxed order keeps every access well defined
// and costs a plain load or store on the usual targets).
#pragma once

#include <atomic>

namespace ZFN_KIB {

struct FRMPlainAccess {
  static double load(const double& x) { return x; }
  static void store(double& x, double v) { x = v; }
};

struct FRMRelaxedAccess {
  static_assert(std::atomic_ref<double>::is_always_lock_free, "relaxed double access must be lock-free");
  static double load(const double& x) {
    return std::atomic_ref<double>(const_cast<double&>(x)).load(std::memory_order_relaxed);
  }
  static void store(double& x, double v) { std::atomic_ref<double>(x).store(v, std::memory_order_relaxed); }
};

}  // namespace ZFN_KIB
