// Parallel phases of the forest: work items 0 .. count-1 (trees, fields,
// row ranges) claimed one at a time from one shared atomic counter by
// min(threads, count) host jobs; the first failure of a job is raised. Each
// item first polls the cancel flag, so a cancelled call stops between trees.
#pragma once

#include <cstdint>
#include <functional>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace rf {

void runItems(const char* contextName, std::uint32_t threads, std::uint32_t count, qtk::allocator& allocator,
              const std::function<void(std::uint32_t)>& body);

}  // namespace rf
}  // namespace ZFN_KIB
