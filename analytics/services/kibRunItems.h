// Work items 0 .. count-1 (trees, columns, row ranges, grid points) claimed
// one at a time from one shared atomic counter by min(threads, count) host
// jobs in one named job context; the first failure of a job is raised. Each
// item first polls the cancel flag, so a cancelled call stops between items.
#pragma once

#include <cstdint>
#include <functional>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
void kibRunItems(const char* contextName, std::uint32_t threads, std::uint32_t count, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& body);

}  // namespace ZFN_KIB
