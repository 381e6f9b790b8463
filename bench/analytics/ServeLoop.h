// The serving loop of the programs behind compare_lib.KernelServe
// (analytics_kernel_serve, analytics_svm_nb_serve): prints "ready", then per
// input line "run" one timed call's milliseconds, per "check" the case's
// figures (when it has any), until "quit" or the end of input.
#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <string>

namespace bench {

inline double millis(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// `timed` runs one call and returns its milliseconds; `check` prints one line's content.
inline int serve(const std::function<double()>& timed, const std::function<void()>& check = {}) {
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    if (line == "check" && check) {
      check();
      std::cout << std::endl;
      continue;
    }
    std::cout << timed() << std::endl;
  }
  return 0;
}

}  // namespace bench
