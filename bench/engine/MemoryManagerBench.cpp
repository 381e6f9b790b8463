// Memory manager against glibc malloc: 8 threads, 10^7 allocations of 8 to
// 1024 bytes in total, 20 % of the blocks released by another thread.
//
//   engine_memmgr_bench [threads] [total allocations] [rounds]
//
// Each thread keeps up to 512 of its own blocks live (released oldest first)
// and hands every fifth block to the next thread, which releases it. Both
// allocators run the same program, alternating per round; each round's times
// are printed, then the best of the rounds (memory_manager.compare takes the
// medians).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchTurn.h"
#include "core_common/CoreMemoryManager.h"

namespace {

struct Mailbox {
  std::mutex lock;
  std::vector<std::pair<void*, std::size_t>> items;
};

struct MallocApi {
  static void* alloc(std::size_t n) { return std::malloc(n); }
  static void release(void* p, std::size_t) { std::free(p); }
  static void threadStart() {}
  static void threadEnd() {}
};

struct EngineApi {
  static void* alloc(std::size_t n) { return CORE::CoreMemoryManager::getMemMgr()->occupy(n); }
  static void release(void* p, std::size_t n) { CORE::CoreMemoryManager::getMemMgr()->freeMem(p, n); }
  static void threadStart() { CORE::CoreMemoryManager::getMemMgr()->setSession(nullptr); }
  static void threadEnd() {}
};

template <class Api>
double run(int threads, long total) {
  std::vector<Mailbox> boxes(static_cast<std::size_t>(threads));
  const long perThread = total / threads;
  auto body = [&](int t) {
    Api::threadStart();
    std::uint32_t rng = 0x9E3779B9u ^ static_cast<std::uint32_t>(t * 7919);
    std::deque<std::pair<void*, std::size_t>> mine;
    std::vector<std::pair<void*, std::size_t>> outgoing, incoming;
    Mailbox& next = boxes[static_cast<std::size_t>((t + 1) % threads)];
    Mailbox& own = boxes[static_cast<std::size_t>(t)];
    for (long i = 0; i < perThread; ++i) {
      rng ^= rng << 13;
      rng ^= rng >> 17;
      rng ^= rng << 5;
      const std::size_t size = 8 + rng % 1017;
      auto* p = static_cast<unsigned char*>(Api::alloc(size));
      p[0] = 1;
      if (rng % 5 == 0) {
        outgoing.emplace_back(p, size);
        if (outgoing.size() == 64) {
          std::lock_guard<std::mutex> g(next.lock);
          next.items.insert(next.items.end(), outgoing.begin(), outgoing.end());
          outgoing.clear();
        }
      } else {
        mine.emplace_back(p, size);
        if (mine.size() > 512) {
          Api::release(mine.front().first, mine.front().second);
          mine.pop_front();
        }
      }
      if ((i & 255) == 0) {
        {
          std::lock_guard<std::mutex> g(own.lock);
          incoming.swap(own.items);
        }
        for (auto& [q, n] : incoming) Api::release(q, n);
        incoming.clear();
      }
    }
    for (auto& [q, n] : mine) Api::release(q, n);
    {
      std::lock_guard<std::mutex> g(next.lock);
      next.items.insert(next.items.end(), outgoing.begin(), outgoing.end());
    }
    Api::threadEnd();
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(body, t);
  for (auto& th : pool) th.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (Mailbox& b : boxes)
    for (auto& [q, n] : b.items) Api::release(q, n);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  const long total = argc > 2 ? std::atol(argv[2]) : 10000000L;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  CORE::CoreMemoryManager::Init();
  double bestMalloc = 1e30, bestEngine = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const double m = run<MallocApi>(threads, total);
    const double e = run<EngineApi>(threads, total);
    std::printf("round %d: glibc malloc %.6f s, engine memory manager %.6f s\n", r + 1, m, e);
    std::fflush(stdout);
    zfnbench::passTurn();
    bestMalloc = std::min(bestMalloc, m);
    bestEngine = std::min(bestEngine, e);
  }
  std::printf("threads %d, allocations %ld, sizes 8-1024, 20%% freed by another thread\n", threads, total);
  std::printf("glibc malloc:          %.3f s (%.1f M allocations/s)\n", bestMalloc, total / bestMalloc / 1e6);
  std::printf("engine memory manager: %.3f s (%.1f M allocations/s)\n", bestEngine, total / bestEngine / 1e6);
  std::printf("ratio malloc/engine:   %.2f\n", bestMalloc / bestEngine);
  CORE::CoreMemoryManager::getMemMgr()->GarbageCollectionAllSessions(true);
  CORE::CoreMemoryManager::Clear();
  return 0;
}
