// The router of solver log output: pieces of text become one message per
// piece that ends in a line break, on the router's own module.
#include <gtest/gtest.h>

#include "SessionTestScope.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_messages.h"

namespace vorpex_message_router_test {

using namespace VORPEX;

namespace {
// The message without the session id that the engine writes in front of
// every line of a session ("S" and the id and a blank).
std::string body(const std::string& text) {
  if (text.size() < 2 || text[0] != 'S') return text;
  std::size_t i = 1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return (i > 1 && i < text.size() && text[i] == ' ') ? text.substr(i + 1) : text;
}
struct RouterFixture : ::testing::Test {
  SessionTestScope scope{L"vorpex-router"};
};
}  // namespace

TEST_F(RouterFixture, PiecesBecomeOneMessagePerEndedPiece) {
  MessageCapture cap(scope.msgMgr());
  const auto modulesBefore = scope.superVisor().getNumOfModules();
  {
    PureMessageRouter router(CORE::MSGMGR_INFO_LEVEL);
    EXPECT_EQ(scope.superVisor().getNumOfModules(), modulesBefore + 1);
    ASSERT_NE(scope.superVisor().getModuleByName(L"PureMessageRouterModule"), nullptr);
    router << CoreString(L"abc") << CoreString(L"def");
    EXPECT_TRUE(cap.entries.empty());
    router << CoreString(L"\n");
    ASSERT_EQ(cap.entries.size(), 1u);
    EXPECT_EQ(body(cap.entries[0].text), "abcdef\n");
    EXPECT_EQ(cap.entries[0].level, int(CORE::MSGMGR_INFO_LEVEL));
    EXPECT_EQ(cap.entries[0].file, "vorpex/vorpex_helpers");
    // A lone line break with nothing collected: the empty line.
    router << CoreString(L"\n");
    ASSERT_EQ(cap.entries.size(), 2u);
    EXPECT_EQ(body(cap.entries[1].text), "\n");
    // An empty piece does nothing; two lines in one piece are one message.
    router << CoreString(L"");
    router << CoreString(L"l1\nl2\n");
    ASSERT_EQ(cap.entries.size(), 3u);
    EXPECT_EQ(body(cap.entries[2].text), "l1\nl2\n");
    router.setLevel(CORE::MSGMGR_WARN_LEVEL);
    EXPECT_EQ(router.getLevel(), CORE::MSGMGR_WARN_LEVEL);
    router << CoreString(L"w\n");
    ASSERT_EQ(cap.entries.size(), 4u);
    EXPECT_EQ(cap.entries[3].level, int(CORE::MSGMGR_WARN_LEVEL));
  }
  EXPECT_EQ(scope.superVisor().getNumOfModules(), modulesBefore);
  EXPECT_EQ(scope.superVisor().getModuleByName(L"PureMessageRouterModule"), nullptr);
}

TEST_F(RouterFixture, DestructionWritesPendingText) {
  MessageCapture cap(scope.msgMgr());
  {
    PureMessageRouter router(CORE::MSGMGR_INFO_LEVEL);
    router << CoreString(L"x") << CoreString(L"\ny");
    EXPECT_TRUE(cap.entries.empty());
  }
  ASSERT_EQ(cap.entries.size(), 1u);
  EXPECT_EQ(body(cap.entries[0].text), "x\ny\n");
}

TEST_F(RouterFixture, FilteredLevelEmptiesTheCollectedText) {
  MessageCapture cap(scope.msgMgr());
  {
    PureMessageRouter router(CORE::MSGMGR_NO_LEVEL);
    router << CoreString(L"hidden\n");
    router.setLevel(CORE::MSGMGR_INFO_LEVEL);
    router << CoreString(L"shown\n");
  }
  ASSERT_EQ(cap.entries.size(), 1u);
  EXPECT_EQ(body(cap.entries[0].text), "shown\n");
}

TEST_F(RouterFixture, TimeOfDayOnlyWhenAsked) {
  scope.superVisor().setProfileValue(L"VORPEX", L"bShowTime", true);
  MessageCapture cap(scope.msgMgr());
  {
    PureMessageRouter router(CORE::MSGMGR_INFO_LEVEL);
    router << CoreString(L"t\n");
  }
  ASSERT_EQ(cap.entries.size(), 1u);
  EXPECT_TRUE(shapeMatch(body(cap.entries[0].text), std::string("??:??:?? t\n"))) << cap.entries[0].text;
}

// The model layer's own messages end with a line break, so that two of them
// never run together on one line of the trace.
TEST_F(RouterFixture, ModelLayerMessagesEndWithALineBreak) {
  MessageCapture cap(scope.msgMgr());
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"first";
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"second " << 2;
  ASSERT_EQ(cap.entries.size(), 2u);
  EXPECT_EQ(cap.entries[0].text.substr(cap.entries[0].text.size() - 6), "first\n");
  EXPECT_EQ(cap.entries[1].text.substr(cap.entries[1].text.size() - 9), "second 2\n");
}

}  // namespace vorpex_message_router_test
