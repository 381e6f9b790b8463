// The 64,000-row split of the row-parallel functions (and finer splits of
// rows that cost much each).
#include <algorithm>
#include <memory>
#include <source_location>

#include "KoltUtils/Parallel.h"
#include "access/doqCommon.h"

namespace businessFunctions {

namespace {
using Range = KoltUtils::Parallel::__parallelFor::Range<uint32_t>;

// A job's own copy of the body, placed in the call's allocator; the job's
// chunks work in that allocator too.
class FunctionBody : public KoltUtils::Parallel::__parallelFor::Body<uint32_t> {
public:
  FunctionBody(const std::function<void(uint32_t, uint32_t)>& f, qtk::allocator& memory) : m_f(f), m_memory(&memory) {}
  void run(uint32_t from, uint32_t to) override {
    const CallMemory scope(*m_memory);
    const ChunkBufferScope buffers(m_buffers);
    m_f(from, to);
  }

  static void* operator new(std::size_t bytes, qtk::allocator& memory) { return memory.allocate(bytes); }
  static void operator delete(void* p, qtk::allocator&) noexcept { qtk::allocator::owner_of(p)->deallocate(p); }
  static void operator delete(void* p) noexcept { qtk::allocator::owner_of(p)->deallocate(p); }

private:
  std::function<void(uint32_t, uint32_t)> m_f;
  qtk::allocator* m_memory;
  ChunkBuffers m_buffers;  // made on the calling thread: in the call's allocator
};
}  // namespace

uint32_t rowJobCount(uint32_t n, uint32_t grain) {
  if (n <= grain) return 1;
  const uint32_t chunks = static_cast<uint32_t>((static_cast<uint64_t>(n) + grain - 1) / grain);
  const unsigned hint = KoltUtils::Parallel::NumCoresHint::get(KoltUtils::Parallel::num_cores_hint);
  return std::max<uint32_t>(1, std::min<uint32_t>(chunks, hint));
}

void runRowJobs(uint32_t n, const std::function<void(uint32_t, uint32_t)>& body, std::source_location where) {
  runRowJobs(n, kRowChunk, body, where);
}

void runRowJobs(uint32_t n, uint32_t grain, const std::function<void(uint32_t, uint32_t)>& body,
                std::source_location where) {
  const uint32_t jobs = rowJobCount(n, grain);
  if (jobs <= 1) {
    if (n > 0) {
      ChunkBuffers buffers;
      const ChunkBufferScope scope(buffers);
      body(0, n);
    }
    return;
  }
  Range range;
  range.begin = 0;
  range.end = n;
  range.grain = grain;
  range.total = n;
  KoltUtils::Parallel::Context context(3);
  qtk::allocator& memory = currentDOQAllocator();
  for (uint32_t i = 1; i <= jobs; ++i) {
    std::unique_ptr<FunctionBody> copy(new (memory) FunctionBody(body, memory));
    auto* job = new KoltUtils::Parallel::__parallelFor::ForJob<uint32_t>(std::move(copy), &range, i, jobs);
    // Pushed in the name of the function that splits its rows.
    KoltUtils::Parallel::__pushHelper(context, job, where.file_name(), static_cast<int>(where.line()),
                                      where.function_name());
    job->release();
  }
  context.runThrows(4);
}

}  // namespace businessFunctions
