// Text and number utilities, console colours, process priority and file copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "MemoryTestEnv.h"
#include "core_common/CoreConverter.h"
#include "core_common/CoreUtils.h"

namespace text_utils_test {

using namespace CORE;

namespace {
// Checks text, number, file and console helpers against fixed expected values. The fixture starts
// a fresh engine environment for each test and binds session A to the calling thread, so that
// messages raised by the helpers land in env.messages, where the tests look for them. Failing
// helpers are told apart by how they fail: some throw a wide string, others return null or false.
class TextUtilsTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
  }
  void TearDown() override {
    // The reverse of SetUp: the session is unbound before its environment stops.
    env.unbind();
    env.stop();
  }
  EngineTestEnv env;
};
}  // namespace

TEST_F(TextUtilsTest, WordsAndSplitting) {
  for (const wchar_t* t : {L"x", L"1", L"TRUE", L"On", L"yes"}) EXPECT_TRUE(string2Bool(t)) << t;
  // Matching goes by listed spellings, not by ignoring case: "yes" is true but "yES" is not, and a
  // trailing blank also spoils the match.
  for (const wchar_t* f : {L"Y", L"yES", L"0", L"Yes ", L"", L"false"}) EXPECT_FALSE(string2Bool(f)) << f;
  EXPECT_STREQ(bool2String(true), L"true");
  // Empty fields from leading, doubled and trailing separators are dropped.
  EXPECT_EQ(split(L",a,,b,", L','), (CoreStringVector{L"a", L"b"}));
  EXPECT_EQ(split(L"abc", L','), (CoreStringVector{L"abc"}));
  EXPECT_TRUE(split(L",", L',').empty());
  EXPECT_TRUE(split(L"", L',').empty());
  EXPECT_TRUE(StringCaseLess()(CoreString(L"abc"), CoreString(L"ABD")));
  // Neither key is less than the other, so an ordered container treats both spellings as one key.
  EXPECT_FALSE(StringCaseLess()(CoreString(L"Key"), CoreString(L"KEY")));
  EXPECT_FALSE(StringCaseLess()(CoreString(L"KEY"), CoreString(L"Key")));
  CoreString f(L"x\\a\\b.txt");
  ConvertFilename(f);
  EXPECT_EQ(f, CoreString(L"x/a/b.txt"));
  CoreString s(L"v=");
  s << 0.1;
  // Seventeen significant digits are written, enough to read the same double back.
  EXPECT_EQ(s, CoreString(L"v=0.10000000000000001"));
}

TEST_F(TextUtilsTest, BuffersAndFatalMessages) {
  wchar_t buf[6];
  // Letters outside ASCII keep their case. The five characters and the terminator just fill the
  // buffer.
  EXPECT_STREQ(CoreStrlwr(buf, 6, L"\u00C4BC-Z"), L"\u00C4bc-z");
  EXPECT_EQ(CoreStrlwr(buf, 6, L""), nullptr);
  // Three letters need four places, so a size of 3 is refused with an exception instead of a cut
  // text.
  EXPECT_THROW(CoreStrlwr(buf, 3, L"ABC"), const wchar_t*);
  EXPECT_TRUE(
      env.hasMessage(L"CoreStrlwr: Buffer overflow in lower case conversion of \"ABC\"; target buffer size = 3"));
  EXPECT_THROW(CoreStrlwr(nullptr, 3, L"A"), const wchar_t*);
  // The last argument goes with the way of release: CoreStrNFree for true here, delete[] for false
  // below.
  wchar_t* a = CoreStrNAllocateAndCopy(L"abcdef", 3, true);
  EXPECT_STREQ(a, L"abc");
  CoreStrNFree(a);
  wchar_t* b = CoreStrNAllocateAndCopy(L"abcdef", 10, false);
  EXPECT_STREQ(b, L"abcdef");
  delete[] b;
  EXPECT_EQ(CoreStrNAllocateAndCopy(L"abc", 0, true), nullptr);
  const unsigned char raw[] = {0x00, 0x9F, 0xA0, 0xFF};
  wchar_t hex[9];
  // Four bytes give eight digits and a terminator. The result points at the terminator, so a
  // caller can append there.
  EXPECT_EQ(Raw2Char(hex, 9, raw, 4), hex + 8);
  EXPECT_STREQ(hex, L"009FA0FF");
  EXPECT_THROW(Raw2Char(hex, 8, raw, 4), const wchar_t*);
  EXPECT_EQ(Raw2Char(hex, 9, raw, 0), nullptr);
}

TEST_F(TextUtilsTest, Numbers) {
  EXPECT_EQ(QuantX3ToCI64(L"12.345"), 12345);
  // The sign has to survive a whole part of zero.
  EXPECT_EQ(QuantX3ToCI64(L"-0.500"), -500);
  EXPECT_EQ(QuantX3ToCI64(L"-2.250"), -2250);
  EXPECT_EQ(QuantX3ToCI128(L"-2.250"), CoreInt128(CoreInt64(-2250)));
  // The scaled value has 24 digits, beyond 64 bits.
  EXPECT_EQ(QuantX3ToCI128(L"100000000000000000000.001"), atoCI128(L"100000000000000000000001"));
  // The range is symmetric: the lower bound is -2147483647, one above the smallest 32-bit integer.
  EXPECT_EQ(reduceTo32Bit(-2147483648LL), -2147483647);
  EXPECT_EQ(reduceTo32Bit(3000000000LL), 2147483647);
  EXPECT_EQ(roundSignificantBits(1.0 + std::ldexp(1.0, -30), 10), 1.0);
  // With two significant bits the neighbours of 3.75 are 3 and 4; 4 is nearer.
  EXPECT_EQ(roundSignificantBits(-3.75, 2), -4.0);
  EXPECT_EQ(roundSignificantBits(0.1, 53), 0.1);
  EXPECT_EQ(roundSignificantBits(COREDOUBLE_UNDEFINED, 3), COREDOUBLE_UNDEFINED);
}

TEST_F(TextUtilsTest, FilesIntoText) {
  const char* path = "/tmp/zfn_engine_textutils.txt";
  { std::ofstream(path) << "one\ntwo\nthree"; }
  const std::wstring wpath = L"/tmp/zfn_engine_textutils.txt";
  CoreString s;
  EXPECT_TRUE(printFileIntoString(wpath.c_str(), s));
  // The last line has no line feed and is left out.
  EXPECT_EQ(s, CoreString(L"one\ntwo\n"));
  std::wostringstream os;
  EXPECT_TRUE(printFileIntoStream(wpath.c_str(), os, L" * "));
  EXPECT_EQ(os.str(), L" * one\n * two\n");
  env.messages.clear();
  EXPECT_FALSE(printFileIntoTrace(L"/tmp/zfn_no_such_file", L"header", L"", MSGMGR_INFO_LEVEL));
  // The header is sent before the file is opened, so a failure leaves two messages.
  ASSERT_EQ(env.messages.size(), 2u);
  EXPECT_EQ(env.messages[0].text, L"header");  // the message's end adds the line feed
  EXPECT_EQ(env.messages[1].text, L"printFileIntoTrace(): couldn't open file '/tmp/zfn_no_such_file'");
  CoreString none(L"x");
  EXPECT_FALSE(printFileIntoString(L"/tmp/zfn_no_such_file", none));
  // A failed read empties the target; the earlier "x" does not remain.
  EXPECT_TRUE(none.empty());
  std::remove(path);
}

TEST_F(TextUtilsTest, ProcessPriorityAndColours) {
  EXPECT_EQ(processPriorityOfNice(0), PRIO_NORMAL);
  EXPECT_EQ(processPriorityOfNice(19), PRIO_LOW);
  EXPECT_EQ(processPriorityOfNice(-20), PRIO_REALTIME);
  EXPECT_EQ(processPriorityOfNice(-10), PRIO_HIGH);
  EXPECT_EQ(processPriorityOfNice(5), PRIO_BELOW_NORMAL);
  EXPECT_FALSE(setProcessPriority(static_cast<ProcessPriority>(7)));
  EXPECT_TRUE(env.hasMessage(L"<setProcessPriority> unknown process priority 7"));
  const ProcessPriority now = getProcessPriority();
  // The real priority depends on the machine, so just the range is checked; smaller values mean
  // higher priority.
  EXPECT_TRUE(now >= PRIO_REALTIME && now <= PRIO_LOW);
  // Console output off (no hook): the colour operations write nothing.
  std::wostringstream captured;
  std::wstreambuf* old = std::wcout.rdbuf(captured.rdbuf());
  ConsoleColor().setTextColorRed();
  ConsoleColor().setTextColorDefault();
  // Must happen before captured goes out of scope, or std::wcout would keep a dangling buffer.
  std::wcout.rdbuf(old);
  EXPECT_TRUE(captured.str().empty());
}

}  // namespace text_utils_test
