// User data slots by object id over a context's id range.
#include <gtest/gtest.h>

#include <stdexcept>

#include "SessionTestScope.h"
#include "core_combinatorial/CoreMapUserData.h"
#include "core_ctx/CoreContextManager.h"
#include "core_ctx/CoreCtx.h"

namespace map_user_data_test {

using namespace CORE;
using COREHelpers::MapUserData;

namespace {
struct Plain : CoreObject {
  Plain(CoreCtx& ctx, const wchar_t* name) : CoreObject(ctx, CoreIdentifier(name)) {}
};

CoreBasicCtx& newCtx() {
  auto* c = new CoreBasicCtx();
  CoreSession::getSession().getSessionSingleton<CoreSuperVisor>().insertContext(*c);
  return *c;
}
}  // namespace

TEST(MapUserData, EmptyContextHasNoSlots) {
  SessionTestScope scope;
  CoreBasicCtx& ctx = newCtx();
  MapUserData map(ctx, true, false);
  EXPECT_FALSE(map.isInitialized());
  EXPECT_EQ(map.getSize(), 0u);
  EXPECT_EQ(map.getOffset(), COREINT_UNDEFINED);
  EXPECT_EQ(map.getMutex(), nullptr);
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
}

TEST(MapUserData, SlotsCoverTheIdRange) {
  SessionTestScope scope;
  CoreBasicCtx& ctx = newCtx();
  CoreObject* objs[5];
  const wchar_t* names[5] = {L"a", L"b", L"c", L"d", L"e"};
  for (int k = 0; k < 5; ++k) objs[k] = &ctx.add(*new Plain(ctx, names[k]));
  const CoreId first = objs[0]->getId();
  ASSERT_EQ(objs[4]->getId(), first + 4);
  // Gaps in the ids keep their slots: the range is from the smallest to the largest id.
  auto* outside = new Plain(ctx, L"later");  // not in the context: an id past the range
  ctx.remove(*objs[1]);
  ctx.remove(*objs[3]);

  for (bool safe : {false, true}) {
    MapUserData map(ctx, true, safe);
    ASSERT_TRUE(map.isInitialized());
    EXPECT_EQ(map.getSize(), 5u);
    EXPECT_EQ(map.getOffset(), CoreInt(first));
    EXPECT_EQ(map.getMutex() != nullptr, safe);
    if (safe) {
      EXPECT_STREQ(map.getMutex()->getDescription(), L"MapUserData");
    }
    const MapUserData& view = map;
    for (int k : {0, 2, 4}) EXPECT_EQ(view[*objs[k]], nullptr);
    int data = 42;
    map[*objs[2]] = &data;
    EXPECT_EQ(view[*objs[2]], &data);
    EXPECT_EQ(map.at(*objs[2], true), &data);
    EXPECT_EQ(map.at(*objs[4], false), nullptr);
    // An object without a slot reads as null and cannot be written.
    EXPECT_EQ(view[*outside], nullptr);
    EXPECT_THROW(map[*outside] = &data, std::out_of_range);
  }
  delete outside;
  delete objs[1];
  delete objs[3];
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
}

}  // namespace map_user_data_test
