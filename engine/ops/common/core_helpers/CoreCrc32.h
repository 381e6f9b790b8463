// CRC-32 of the ZIP and gzip formats (reflected polynomial 0xEDB88320,
// initial and final complement), the value zlib's crc32 gives. On x86-64
// processors with carry-less multiplication the bulk of a block is folded
// 64 bytes at a time with it; elsewhere, and for short blocks, zlib computes it.
#pragma once

#include <cstddef>

#include "core_common/CoreTypes.h"

namespace COREHelpers {

// The CRC-32 of a byte block continued from crc (0 for the first block), as
// zlib's crc32(crc, bytes, n).
CORE::CoreUInt32 crc32Update(CORE::CoreUInt32 crc, const unsigned char* bytes, std::size_t n);

}  // namespace COREHelpers
