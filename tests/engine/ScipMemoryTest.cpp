// The engine's allocation functions for the MIP solver: 8-byte size header,
// reallocation in place for small shrinks, 256 bytes of room above 1024.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SessionTestScope.h"
#include "core_common/CoreMemoryManager.h"
#include "vorpex/vorpex_solver.h"
#include "vorpex_scip/vorpex_scip_memory.h"

namespace scip_memory_test {

using namespace VORPEX;

TEST(ScipMemory, BlockHeaderAndReallocation) {
  SessionTestScope scope(L"scip-memory");
  void* empty = scipAllocCallback(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(scipBlockSize(empty), 8u);
  scipDeallocCallback(empty);
  scipDeallocCallback(nullptr);  // nothing

  struct Case {
    std::size_t first, second, expectedTotal;
    bool inPlace;
  } cases[] = {
      {300, 100, 308, true},     // u = 300 <= 100 + 256
      {300, 40, 48, false},      // 300 > 40 + 256: moves
      {100, 2000, 2264, false},  // above 1024: room added
      {100, 1016, 1024, false},  // exactly the small-block limit: no room
      {100, 1017, 1281, false},
  };
  for (const Case& c : cases) {
    unsigned char* p = static_cast<unsigned char*>(scipAllocCallback(c.first));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(scipBlockSize(p), c.first + 8);
    for (std::size_t i = 0; i < c.first; ++i) p[i] = static_cast<unsigned char>(i * 7);
    unsigned char* q = static_cast<unsigned char*>(scipReallocCallback(p, c.second));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q == p, c.inPlace) << c.first << " -> " << c.second;
    EXPECT_EQ(scipBlockSize(q), c.expectedTotal) << c.first << " -> " << c.second;
    const std::size_t kept = std::min(c.first, c.second);
    for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
    scipDeallocCallback(q);
  }
  // the room of a grown block serves a later growth in place
  void* p = scipAllocCallback(100);
  void* q = scipReallocCallback(p, 2000);
  EXPECT_EQ(scipReallocCallback(q, 2200), q);
  EXPECT_EQ(scipReallocCallback(q, 2000), q);
  // size 0 frees the block
  EXPECT_EQ(scipReallocCallback(q, 0), nullptr);
  // null reallocates as an allocation
  void* fresh = scipReallocCallback(nullptr, 50);
  EXPECT_EQ(scipBlockSize(fresh), 58u);
  scipDeallocCallback(fresh);
}

TEST(ScipMemory, LargeBlocksAreCountedForTheSession) {
  SessionTestScope scope(L"scip-memory-count");
  CORE::CoreMemoryManager& mm = CORE::CoreMemoryManager::get();
  const std::size_t before = mm.getAllocatedMemorySize(*scope.session);
  void* big = scipAllocCallback(1 << 20);
  EXPECT_GE(mm.getAllocatedMemorySize(*scope.session), before + (1u << 20));
  scipDeallocCallback(big);
  EXPECT_EQ(mm.getAllocatedMemorySize(*scope.session), before);
}

}  // namespace scip_memory_test
