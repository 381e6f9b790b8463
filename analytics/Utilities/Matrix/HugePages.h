// A hint to the kernel that a large working block (a design matrix, a column
// of 10^7 values) be backed by 2 MB pages: the first touch then takes one
// fault per 2 MB instead of one per 4 KB page.
#pragma once

#include <cstddef>

namespace ZFN_KIB {

// Asks for huge pages on the whole 2 MB blocks inside [p, p + bytes) when the
// block spans at least four of them; a refusal (or another system) only costs
// speed. The contents are not changed.
void adviseHugePages(void* p, std::size_t bytes);

}  // namespace ZFN_KIB
