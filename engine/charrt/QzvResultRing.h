// The ring of short-lived result blocks of the code-page converters (the
// Vola forms and the overlapping Fast copies take their results from it).
//
// Each thread has a ring of its own with 40 slots. A request takes the next
// slot; a slot whose block is smaller than asked for gets a new block. A block
// stays valid and unchanged until 40 further requests of the same thread have
// passed, so callers copy a result before that.
#pragma once

#include <cstddef>

namespace charrt {

inline constexpr int kResultRingSlots = 40;

// The next block of the calling thread's ring, at least minbytes bytes large.
// Null when the allocation fails (or for 0 bytes from a slot that never held a
// block); the process goes on.
void* vobuuc_next_buff(std::size_t minbytes);

}  // namespace charrt
