// Shared raw-byte pool.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "MemoryTestEnv.h"
#include "core_common/CoreSharedRawMgr.h"

namespace identifier_raw_pool_test {

using namespace CORE;

namespace {
// Checks a pool of reference-counted raw byte sequences and the hex output of such bytes. The
// fixture starts the engine environment and binds a session before each test, and undoes both in
// reverse order afterwards. A pool local to a test body is destroyed before that teardown, so it
// lives entirely within the bound session.
class RawPoolTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
  }
  void TearDown() override {
    env.unbind();
    env.stop();
  }
  EngineTestEnv env;
};
std::wstring shown(const CoreByte* d, CoreUInt32 n, int width) {
  std::wostringstream os;
  os << std::setw(width);
  output(os, d, n);
  return os.str();
}
}  // namespace

TEST_F(RawPoolTest, SharingOrderAndRelease) {
  CoreSharedRawMgr pool;
  const CoreSharingInfo empty = pool.getSharingInfo();
  EXPECT_EQ(empty.nrOfItems, 0u);
  EXPECT_EQ(empty.memConsumption, 0u);
  EXPECT_EQ(empty.avgShareRate, 0.0);
  const CoreByte abc[] = {1, 2, 3};
  CoreRefCountedRaw& a = pool.incForNewRefCountedRaw(abc, 3);
  CoreRefCountedRaw& b = pool.incForNewRefCountedRaw(abc, 3);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.getCounter(), 2u);
  CoreRefCountedRaw& two = pool.incForNewRefCountedRaw(abc, 2);
  const CoreByte two0[] = {2};
  CoreRefCountedRaw& one = pool.incForNewRefCountedRaw(two0, 1);
  // Length is compared before content: {2} sorts before {1, 2}, although its first byte is larger.
  EXPECT_TRUE(two < a);
  EXPECT_TRUE(one < two);
  CoreRefCountedRaw& e1 = pool.incForNewRefCountedRaw(nullptr, 0);
  CoreRefCountedRaw& e2 = pool.incForNewRefCountedRaw(nullptr, 0);
  EXPECT_EQ(&e1, &e2);
  EXPECT_EQ(pool.size(), 4u);
  const CoreSharingInfo info = pool.getSharingInfo();
  // Each item counts its bytes plus 8, and 24 more per item: 11 + 10 + 9 + 8 + 96 = 134.
  EXPECT_EQ(info.memConsumption, (3 + 8) + (2 + 8) + (1 + 8) + (0 + 8) + 24 * 4u);
  pool.decOrDeleteRefCountedRaw(a);
  pool.decOrDeleteRefCountedRaw(b);
  pool.decOrDeleteRefCountedRaw(two);
  pool.decOrDeleteRefCountedRaw(one);
  pool.decOrDeleteRefCountedRaw(e1);
  pool.decOrDeleteRefCountedRaw(e2);
  EXPECT_EQ(pool.size(), 0u);
}

TEST_F(RawPoolTest, Output) {
  const CoreByte d[] = {0x0A, 0xFF};
  EXPECT_EQ(shown(d, 2, 0), L"0AFF");
  EXPECT_EQ(shown(d, 2, 6), L"0AFF  ");
  // A nonzero width below the four digits needed prints nothing rather than a truncated value.
  EXPECT_EQ(shown(d, 2, 3), L"");
  CoreByte many[21] = {};
  EXPECT_EQ(shown(many, 21, 0), std::wstring(42, L'0'));
  // 21 bytes give 42 digits, left-aligned, so width 45 leaves three trailing spaces.
  EXPECT_EQ(shown(many, 21, 45), std::wstring(42, L'0') + L"   ");
}

}  // namespace identifier_raw_pool_test
