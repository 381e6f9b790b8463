#include "CallWindow.h"

namespace zfncall {

// Weak: a build that links a measure of its own replaces them.
__attribute__((weak)) void callWindowOpens(const std::string&) {}
__attribute__((weak)) void callWindowCloses(const std::string&) {}

}  // namespace zfncall
