// Wide-character functions, environment, exceptions, assertions, id allocator
// and session counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "MemoryTestEnv.h"
#include "core_common/CoreAssert.h"
#include "core_common/CoreCharacteristics.h"
#include "core_common/CoreException.h"
#include "core_common/CoreGeneric.h"
#include "core_common/CoreIdAllocator.h"
#include "core_common/CoreString.h"
#include "core_common/SessionCounter.h"

namespace string_functions_test {

using namespace CORE;

namespace {
class StringFunctionsTest : public ::testing::Test {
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
}  // namespace

TEST_F(StringFunctionsTest, NarrowWidenAndCase) {
  EXPECT_EQ(coreCharNarrow(L"a\u00E9b"), CoreAsciiString("a?b"));
  EXPECT_TRUE(coreCharNarrow(nullptr).empty());
  EXPECT_TRUE(coreCharWiden(nullptr).empty());
  EXPECT_TRUE(coreCharWidenNoMemMgr(nullptr).empty());
  EXPECT_EQ(coreCharWiden("abc"), CoreString(L"abc"));
  EXPECT_EQ(ToUpper(L"aBc"), CoreString(L"ABC"));
  EXPECT_EQ(ToLower(L"AbC"), CoreString(L"abc"));
  EXPECT_EQ(ConcatNames(L"", L"b"), CoreString(L" b"));
  EXPECT_EQ(ConcatNames(L"a", L"b"), CoreString(L"a b"));
  std::wostringstream os;
  os << CoreCharValuePair{3, 7};
  EXPECT_EQ(os.str(), L"3:7");
}

TEST_F(StringFunctionsTest, CharValuePairsInOrder) {
  CoreCharObj obj;
  CoreCharObj::CharValuePairIterator none = obj;
  EXPECT_FALSE(none.ok());
  obj.m_cvps = {{3, 7}, {1, 2}, {3, 9}};
  std::wostringstream os;
  for (CoreCharObj::CharValuePairIterator it = obj; it.ok(); ++it) os << *it << L' ';
  EXPECT_EQ(os.str(), L"3:7 1:2 3:9 ");
  CoreCharObj::CharValuePairIterator it = obj;
  ++it;
  it.reset();
  EXPECT_EQ((*it).m_value, 7u);
}

TEST_F(StringFunctionsTest, XmlEntities) {
  EXPECT_EQ(encodeXMLentities(L"<a b=\"c\" d='e'>&</a>"),
            CoreString(L"&lt;a b=&quot;c&quot; d=&apos;e&apos;&gt;&amp;&lt;/a&gt;"));
  EXPECT_EQ(encodeXMLentities(L"&amp;&lt;&gt;&quot;&apos;"), CoreString(L"&amp;&lt;&gt;&quot;&apos;"));
  EXPECT_EQ(encodeXMLentities(L"&#38;"), CoreString(L"&amp;#38;"));
}

TEST_F(StringFunctionsTest, Environment) {
  unsetenv("ZFN_ENGINE_T1");
  EXPECT_TRUE(CoreGetEnv(L"ZFN_ENGINE_T1").empty());
  setenv("ZFN_ENGINE_T1", "y", 1);
  EXPECT_TRUE(CoreSetEnv(L"ZFN_ENGINE_T1", L"x", false));
  EXPECT_EQ(CoreGetEnv(L"ZFN_ENGINE_T1"), CoreString(L"yx"));
  EXPECT_TRUE(CoreSetEnv(L"ZFN_ENGINE_T1", L"x\u00E9", true));
  EXPECT_EQ(CoreGetEnvNoMemMgr(L"ZFN_ENGINE_T1"), CoreStringNoMemMgr(L"x\u00E9"));
  EXPECT_STREQ(std::getenv("ZFN_ENGINE_T1"), "x\xC3\xA9");
}

TEST_F(StringFunctionsTest, BoundedCopies) {
  CoreChar buf[4];
  EXPECT_STREQ(CoreStrcpyExcpt(buf, 4, L"abc"), L"abc");
  EXPECT_THROW(CoreStrcpyExcpt(buf, 4, L"abcd"), const wchar_t*);
  EXPECT_TRUE(env.hasMessage(L"CoreStrcpyExp: buffer overflow while copying"));
  EXPECT_THROW(CoreStrcpyExcpt(nullptr, 4, L"a"), const wchar_t*);
  EXPECT_THROW(CoreStrcpyExcpt(buf, 4, nullptr), const wchar_t*);
  EXPECT_TRUE(env.hasMessage(L"CoreStrcpyExp: no input for copying"));
  EXPECT_STREQ(CoreStrcpyCut(buf, 4, L"abcdef"), L"abc");
  EXPECT_STREQ(CoreStrcpyCut(buf, 1, nullptr), L"");
  EXPECT_THROW(CoreStrcpyCut(buf, 0, L"a"), const wchar_t*);
  EXPECT_TRUE(env.hasMessage(L"CoreStrcpyCut: targetSize to small for 0-termination"));
}

TEST_F(StringFunctionsTest, Exceptions) {
  CoreException a(L"boom"), b(L"boom"), n(nullptr), e(L"");
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(n == e);
  EXPECT_TRUE(a != e);
  EXPECT_STREQ(n.what(), L"");
  std::wostringstream os;
  os << a;
  EXPECT_EQ(os.str(), L"boom");
  try {
    throw CheckException(L"check");
  } catch (const CoreException& ex) {
    EXPECT_STREQ(ex.getMessage(), L"check");
  }
}

TEST_F(StringFunctionsTest, AssertionsCountPerSession) {
  CORE_RELASSERT(1 + 1 == 3);
  CORE_RELASSERT(2 > 1);
  EXPECT_TRUE(env.hasMessage(L"Release-Assertion failed: 1 + 1 == 3"));
  _corerelassert(L"x", L"f.cpp", 7, true);
  _coreassert(L"y", L"f.cpp", 8, true);
  SessionCounter* sc = getCoreRuntimeHooks().sessionCounter();
  EXPECT_EQ(sc->get(L"nCoreRelAssertCounter", 0), 2);
  EXPECT_EQ(sc->get(L"nCoreAssertCounter", 0), 1);
  EXPECT_EQ(&sc->get(L"new", 0), &sc->get(L"new", 5));
  EXPECT_EQ(std::wstring(sc->lockDescription()), L"SessionCounter");
  CoreAssertSettings::setMessageBoxActive(true);
}

TEST_F(StringFunctionsTest, AssertionWithoutSession) {
  env.unbind();
  std::wostringstream captured;
  std::wstreambuf* old = std::wcerr.rdbuf(captured.rdbuf());
  _corerelassert(L"p != 0", L"src/x.cpp", 42, true);
  std::wcerr.rdbuf(old);
  EXPECT_EQ(captured.str(), L"<!> NO SESSION AVAILABLE!\nRelease-Assertion failed: p != 0 @ src/x.cpp(42)\n");
  env.bind(&env.sessionA);
}

TEST_F(StringFunctionsTest, IdAllocator) {
  CoreIdAllocator reuse(true), noReuse(false);
  // thread-safe from the start, under its own named engine mutex
  ASSERT_NE(reuse.mutexDescription(), nullptr);
  EXPECT_EQ(std::wstring(reuse.mutexDescription()), L"ID-Allocator");
  noReuse.setThreadSafe(false);
  EXPECT_EQ(noReuse.mutexDescription(), nullptr);
  noReuse.setThreadSafe(true);
  EXPECT_EQ(std::wstring(noReuse.mutexDescription()), L"ID-Allocator");
  for (CoreId i = 1; i <= 3; ++i) EXPECT_EQ(reuse.generate(), i);
  reuse.release(2);
  EXPECT_EQ(reuse.generate(), 2u);
  EXPECT_EQ(reuse.generate(), 4u);
  EXPECT_EQ(noReuse.generate(), 1u);
  EXPECT_EQ(noReuse.generate(), 2u);
  noReuse.release(1);
  EXPECT_EQ(noReuse.generate(), 3u);
  reuse.incRefCounter(3);
  reuse.release(3);
  EXPECT_EQ(reuse.refCount(3), 1u);
  reuse.release(3);
  EXPECT_EQ(reuse.generate(), 3u);
  CoreIdAllocator fresh(false);
  for (int i = 0; i < 99; ++i) fresh.generate();
  EXPECT_EQ(fresh.tableSize(), 100u);
  fresh.generate();
  EXPECT_EQ(fresh.tableSize(), 200u);
  CoreIdAllocator c(false);
  c.release(1000);
  c.setCount(500);
  EXPECT_EQ(c.tableSize(), 501u);
  EXPECT_EQ(c.generate(), 501u);
  // A reference count never wraps back to "free".
  CoreIdAllocator s(true);
  const CoreId id = s.generate();
  for (int i = 0; i < 300; ++i) s.incRefCounter(id);
  EXPECT_EQ(s.refCount(id), 255u);
  auto* heapAlloc = new CoreIdAllocator(true);  // class-level new/delete through the manager
  EXPECT_EQ(heapAlloc->generate(), 1u);
  delete heapAlloc;
}

TEST_F(StringFunctionsTest, GenericPieces) {
  EXPECT_THROW(MsgFatalInvalidInt(CoreInt64(5000000000LL)), const wchar_t*);
  EXPECT_TRUE(env.hasMessage(L"Impossible to read 5000000000 on 32-Bit-environment"));
  EXPECT_THROW(MsgFatalInvalidInt(CoreUInt64(7)), const wchar_t*);
  CoreDelete<CoreString>(nullptr);
  CoreString* s = CoreNew<CoreString>(L"in the memory manager");
  EXPECT_EQ(*s, CoreString(L"in the memory manager"));
  CoreDelete(s);
}

}  // namespace string_functions_test
