#include "charrt/QzvResultRing.h"

#include <cstdlib>

namespace charrt {

namespace result_ring_detail {

struct Slot {
  void* buf = nullptr;
  std::size_t len = 0;
};

// One ring per thread: a block handed to one thread is never reused by
// another. The blocks go back to the allocator when the thread ends.
struct Ring {
  Slot slots[kResultRingSlots];
  int next = 0;
  ~Ring() {
    for (Slot& s : slots) std::free(s.buf);
  }
};

thread_local Ring t_ring;

}  // namespace result_ring_detail

void* vobuuc_next_buff(std::size_t minbytes) {
  result_ring_detail::Ring& ring = result_ring_detail::t_ring;
  result_ring_detail::Slot& slot = ring.slots[ring.next];
  ring.next = (ring.next + 1) % kResultRingSlots;
  if (slot.len >= minbytes) return slot.buf;
  void* block = std::malloc(minbytes);
  if (!block) return nullptr;  // the slot keeps its old, smaller block
  std::free(slot.buf);
  slot.buf = block;
  slot.len = minbytes;
  return block;
}

}  // namespace charrt
