// The engine's allocation functions for the MIP solver: every block comes from
// the engine's memory manager (counted for the calling thread's session) with
// an 8-byte header that holds the block's total size.
#pragma once

#include <cstddef>

namespace VORPEX {

void* scipAllocCallback(std::size_t size);
void scipDeallocCallback(void* p);
// A shrink by at most 256 bytes keeps the block; a new block above 1024 bytes
// gets 256 bytes of room for later growth.
void* scipReallocCallback(void* p, std::size_t size);
// Total size of the block behind p, as its header holds it (for tests).
std::size_t scipBlockSize(const void* p);

// Registers the three functions with the solver library (every call stores
// the same functions again).
void installScipMemoryCallbacks();

}  // namespace VORPEX
