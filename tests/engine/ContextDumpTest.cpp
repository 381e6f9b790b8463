// Contexts and their dump text: round trips in both layouts, the string
// items, and malformed dumps (which end with false, keep the objects the
// context held before and never loop).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

#include "SessionTestScope.h"
#include "core_ctx/CoreAbsIO.h"
#include "core_ctx/CoreBasicAggregate.h"
#include "core_ctx/CoreContextManager.h"
#include "core_ctx/CoreCtx.h"
#include "core_ctx/CoreCtxSolution.h"

namespace context_dump_test {

using namespace CORE;

namespace {

// A derived class with an aggregate of member ids, registered as "TestGroup".
class TestGroup : public CoreObject, public CoreBasicAggregate {
public:
  TestGroup(CoreCtx& ctx, const CoreIdentifier& name) : CoreObject(ctx, name), CoreBasicAggregate(ctx) {}
  TestGroup(CoreCtx& ctx, const TestGroup& src, bool deep)
      : CoreObject(ctx, src, deep), CoreBasicAggregate(ctx, src, deep) {}
  TestGroup(const CoreAbstractInputFile& in, CoreCtx& ctx) : CoreObject(in, ctx), CoreBasicAggregate(ctx) {
    readAggregate(in);
  }
  static CoreClassInfo* ClassInfo() {
    CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
    CoreClassInfo* ci = sv.getClassInfo(L"TestGroup");
    if (!ci) ci = sv.addClassInfo(L"TestGroup", CoreObject::ClassInfo(), &TestGroup::Read, L"Group");
    return ci;
  }
  static CoreObject* Read(const CoreAbstractInputFile& in, CoreCtx& ctx) { return new TestGroup(in, ctx); }
  CoreClassInfo* getClassInfo() const override { return ClassInfo(); }
  CoreObject* copy(CoreCtx& ctx, bool deep) const override { return new TestGroup(ctx, *this, deep); }
  void write(const CoreAbstractOutputFile& out) const override {
    CoreObject::write(out);
    writeAggregate(out);
  }
};

struct Plain : CoreObject {
  Plain(CoreCtx& ctx, const wchar_t* name) : CoreObject(ctx, CoreIdentifier(name)) {}
};

CoreBasicCtx& newCtx() {
  auto* c = new CoreBasicCtx();
  CoreSession::getSession().getSessionSingleton<CoreSuperVisor>().insertContext(*c);
  return *c;
}

std::wstring dumpOf(const CoreCtx& ctx, bool verbose) {
  std::wostringstream os;
  ctx.dump(os, verbose);
  return os.str();
}

std::wstring names(const CoreCtx& ctx) {
  std::wstring s;
  for (CoreCtxConstIterator it(ctx); it.ok(); ++it) s += std::wstring(it->getName().c_str()) + L"|";
  return s;
}
}  // namespace

TEST(ContextDump, RoundTripInBothLayouts) {
  SessionTestScope scope;
  (void)TestGroup::ClassInfo();
  for (bool verbose : {false, true}) {
    CoreBasicCtx& a = newCtx();
    CoreObject& o1 = a.add(*new Plain(a, L"alpha"));
    CoreObject& o2 = a.add(*new Plain(a, L"two words"));
    a.add(*new Plain(a, L"q\"b\\s\nl\tt"));
    auto* g = new TestGroup(a, CoreIdentifier(L"grp"));
    g->addId(o1.getId());
    g->addId(o2.getId());
    g->addId(0);
    g->addId(COREID_UNDEFINED);
    a.add(*g);
    std::wstring text = dumpOf(a, verbose);
    EXPECT_EQ(text.rfind(L"\xFEFF\"YOQ-Version 300\"\n", 0), 0u);
    EXPECT_NE(text.find(verbose ? L"\"VerboseMode 1\"\n" : L"\"VerboseMode 0\"\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"\"Number Of CoreObjects \" 4\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"\"two words\""), std::wstring::npos);
    EXPECT_NE(text.find(L"\"q\\\"b\\\\s\\nl\tt\""), std::wstring::npos);
    EXPECT_NE(text.find(L"CTXENDOFSTREAM\n"), std::wstring::npos);

    // Read into a second context of another session state: ids must be free there.
    CoreBasicCtx& b = newCtx();
    std::wstring body = text;
    CoreSuperVisor& sv = scope.superVisor();
    sv.GetCtxMgr()->removeContext(a);  // frees the ids
    std::wistringstream is(body);
    ASSERT_TRUE(b.restore(is, true)) << RT::toUtf8(body);
    EXPECT_EQ(names(b), L"alpha|two words|q\"b\\s\nl\tt|grp|");
    CoreObject* rg = b.get(CoreIdentifier(L"grp"), *TestGroup::ClassInfo());
    ASSERT_NE(rg, nullptr);
    auto* tg = dynamic_cast<TestGroup*>(rg);
    ASSERT_NE(tg, nullptr);
    ASSERT_EQ(tg->getAggregateSize(), 4u);
    EXPECT_EQ(tg->getIds()[2], 0u);
    EXPECT_EQ(tg->getIds()[3], COREID_UNDEFINED);
    // Ids handed out after a restore lie above the restored ones.
    Plain* fresh = new Plain(b, L"fresh");
    EXPECT_GT(fresh->getId(), tg->getId());
    delete fresh;
    sv.GetCtxMgr()->removeContext(b);
  }
}

TEST(ContextDump, StringItems) {
  std::wostringstream os;
  CoreWriteString(os, L"");
  os << L' ';
  CoreWriteString(os, L"plain\xE9");
  os << L' ';
  CoreWriteString(os, L"cr\ronly");
  EXPECT_EQ(os.str(), L"\"\" plain\xE9 cr\ronly");
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  std::wistringstream is(L"\"a\\tb\" \"unterminated");
  CoreChar buf[32];
  EXPECT_NE(CoreReadString(is, buf, 32), nullptr);
  EXPECT_STREQ(buf, L"ab");  // unknown escape: both characters dropped
  EXPECT_TRUE(cap.contains("<IO> unknown escaped CoreCharacter 't [116] - will be skipped"));
  EXPECT_EQ(CoreReadString(is, buf, 32), nullptr);
  EXPECT_TRUE(cap.contains("<IO> bad file state [CoreString read: unterminated]"));
}

TEST(ContextDump, VersionItems) {
  SessionTestScope scope;
  const struct {
    const wchar_t* item;
    CoreUInt64 version;
  } cases[] = {{L"\"YOQ-Version 1.1\"", 11},
               {L"\"YOQ-Version 2.9\"", 2},
               {L"\"YOQ-Version 300\"", 300},
               {L"YOQ-Version 300", 0},
               {L"\"YOQ-Version\"", 0}};
  for (const auto& c : cases) {
    std::wistringstream is(c.item);
    CoreAbstractInputFile in(is, 300);
    in.readVersion();
    EXPECT_EQ(in.getVersion(), c.version) << RT::toUtf8(c.item);
  }
}

namespace {
// A dump's header up to its object count.
std::wstring dumpHead(int maxId, int objects) {
  return L"\"YOQ-Version 300\"\n\"VerboseMode 0\"\n\"Created on: x\"\nMaxAllocatedId\t" + std::to_wstring(maxId) +
         L"\n\"Number Of CoreObjects \" " + std::to_wstring(objects) + L"\n";
}
}  // namespace

TEST(ContextDump, MalformedDumpsEndWithFalseAndKeepEarlierObjects) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  const std::wstring head = dumpHead(100, 1);
  const struct {
    std::wstring body;
    const char* report;
  } cases[] = {
      {L"NoSuchClass\n500\tname\n", "Unkown classname NoSuchClass"},
      // the id that cannot be read gives 0; the record is read again and meets itself
      {L"CoreObject\n501\tfirst\nCoreObject\nabc\tsecond\n",
       "Object Id: 0 with a type CoreObject different from current CoreObject already exists inside the context"},
      {L"CoreObject\n502\tfirst\n502\tagain\n", "already exists inside the context"},
      {L"CoreObject\n504\t\"open quote\n", "<IO> bad file state [CoreString read: open quote"},
  };
  for (const auto& c : cases) {
    CoreBasicCtx& ctx = newCtx();
    CoreObject& kept = ctx.add(*new Plain(ctx, L"kept"));
    std::wistringstream is(head + c.body);
    bool ok = ctx.restore(is, false);
    if (std::string(c.report).find("open quote") != std::string::npos) {
      // A record cut off inside its name reads up to that point.
      EXPECT_TRUE(cap.contains(c.report));
    } else {
      EXPECT_FALSE(ok) << c.report;
      EXPECT_TRUE(cap.contains(c.report)) << c.report;
      EXPECT_EQ(names(ctx), L"kept|") << c.report;
      EXPECT_EQ(ctx.get(kept.getId()), &kept);
    }
    scope.superVisor().GetCtxMgr()->removeContext(ctx);
  }
}

// A quoted text longer than its limit is a fatal report: its fatal exception
// leaves the read (and the restore) to the caller; the objects read before it
// are dropped again, those held before stay. A text of 511 characters reads
// back whole.
TEST(ContextDump, OverlongQuotedTextLeavesTheRestoreWithTheFatalException) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  const std::wstring head = dumpHead(600, 2);
  CoreBasicCtx& ctx = newCtx();
  CoreObject& kept = ctx.add(*new Plain(ctx, L"kept"));
  std::wistringstream is(head + L"CoreObject\n502\tfirst\n503\t\"" + std::wstring(600, L'x') + L"\"\n");
  std::wstring thrown;
  try {
    ctx.restore(is, false);
  } catch (const wchar_t* e) {
    thrown = e;
  }
  EXPECT_EQ(thrown, L"MSGMGR_FATAL");
  EXPECT_TRUE(cap.contains("exceeds maximum size 512"));
  EXPECT_EQ(names(ctx), L"kept|");
  EXPECT_EQ(ctx.get(kept.getId()), &kept);
  std::wistringstream fits(head + L"CoreObject\n505\t\"" + std::wstring(511, L'y') + L"\"\n");
  EXPECT_TRUE(ctx.restore(fits, true));
  EXPECT_EQ(names(ctx), std::wstring(511, L'y') + L"|");
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
}

// A last token whose extraction reached the end of the dump ends the
// section: it is not read as a record with an empty name.
TEST(ContextDump, LastTokenAtTheEndOfTheDumpEndsTheSection) {
  SessionTestScope scope;
  CoreBasicCtx& ctx = newCtx();
  std::wistringstream is(
      L"\"YOQ-Version 300\"\n\"VerboseMode 0\"\n\"c\"\nMaxAllocatedId\t600\n\"N \" 2\nCoreObject\n505\tfirst\n506");
  EXPECT_TRUE(ctx.restore(is, true));
  EXPECT_EQ(names(ctx), L"first|");
  EXPECT_EQ(ctx.get(506), nullptr);
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
}

// A caller's wide file stream in the C locale: the dump and the restore give
// it the UTF-8 conversion, so names outside ASCII are written and read back.
TEST(ContextDump, WideFileStreamInTheCLocaleKeepsNonAsciiNames) {
  SessionTestScope scope;
  CoreBasicCtx& ctx = newCtx();
  ctx.add(*new Plain(ctx, L"caf\u00e9\u20ac"));
  const std::string file = ::testing::TempDir() + "ctx-dump-c-locale.txt";
  {
    std::wofstream os(file);
    os.imbue(std::locale::classic());
    EXPECT_TRUE(ctx.dump(os, false));
    EXPECT_TRUE(os.good());
  }
  std::ifstream raw(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);  // the byte-order mark in UTF-8
  EXPECT_NE(bytes.find("caf\xC3\xA9\xE2\x82\xAC"), std::string::npos);
  CoreBasicCtx& back = newCtx();
  {
    std::wifstream is(file);
    is.imbue(std::locale::classic());
    EXPECT_TRUE(back.restore(is, true));
  }
  EXPECT_EQ(names(back), L"caf\u00e9\u20ac|");
  std::remove(file.c_str());
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
  scope.superVisor().GetCtxMgr()->removeContext(back);
}

TEST(ContextDump, EmptySectionAndMissingEndMarker) {
  SessionTestScope scope;
  CoreBasicCtx& ctx = newCtx();
  std::wistringstream empty(
      L"\"YOQ-Version 300\"\n\"VerboseMode 0\"\n\"c\"\nMaxAllocatedId\t0\n\"N \" 0\nCTXENDOFSTREAM\n");
  EXPECT_TRUE(ctx.restore(empty, true));
  EXPECT_EQ(names(ctx), L"");
  std::wistringstream noEnd(L"\"YOQ-Version 200\"\n\"VerboseMode 0\"\n\"c\"\n\"N \" 7\nCoreObject\n1\ta\nm\tzero\n");
  EXPECT_TRUE(ctx.restore(noEnd, true));
  EXPECT_EQ(names(ctx), L"a|zero|");
  EXPECT_NE(ctx.get(0), nullptr);
  // Version 200: the allocator is raised to the object count.
  EXPECT_GE(scope.superVisor().getCoreObjectIdAllocator().getCount(), 7u);
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
}

TEST(ContextDump, FileDumpAndVersionOfFile) {
  SessionTestScope scope;
  CoreBasicCtx& ctx = newCtx();
  ctx.add(*new Plain(ctx, L"f\xFC\x6Ef"));
  std::wstring file = L"/tmp/zfn_e2_ctx_" + std::to_wstring(::getpid()) + L".dump";
  ASSERT_TRUE(ctx.dump(file.c_str(), true));
  EXPECT_EQ(GetCtxDumpFileVersion(file.c_str()), 300u);
  CoreBasicCtx& back = newCtx();
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
  EXPECT_TRUE(back.restore(file.c_str(), true));
  EXPECT_EQ(names(back), L"f\xFC\x6Ef|");
  EXPECT_FALSE(back.restore(static_cast<const CoreChar*>(nullptr), true));
  EXPECT_EQ(GetCtxDumpFileVersion(L"/nonexistent/zfn.dump"), ~CoreUInt64(0));
  std::remove(RT::toUtf8(file).c_str());
  scope.superVisor().GetCtxMgr()->removeContext(back);
}

// A dump file is read through the engine's UTF-8 file stream: a file that
// holds nothing is no dump, and a file cut inside its last character gives
// that character's bytes one by one, with the stream's error.
TEST(ContextDump, FileRestoreReadsThroughTheUtf8FileStream) {
  SessionTestScope scope;
  MessageCapture cap(scope.msgMgr());
  const std::string base = "/tmp/zfn_e2_ctx_stream_" + std::to_string(::getpid());
  CoreBasicCtx& ctx = newCtx();
  ctx.add(*new Plain(ctx, L"kept"));

  std::ofstream(base + ".empty").close();
  const std::wstring empty = RT::widen((base + ".empty").c_str());
  EXPECT_FALSE(ctx.restore(empty.c_str(), true));
  EXPECT_TRUE(cap.contains("Cannot read ctx dump " + base + ".empty"));
  EXPECT_EQ(names(ctx), L"kept|");  // a file that is no dump changes nothing
  std::remove((base + ".empty").c_str());

  // The dump's last name ends in the first two bytes of a three-byte character.
  std::ofstream(base + ".cut", std::ios::binary)
      << "\"YOQ-Version 300\"\n\"VerboseMode 0\"\n\"Created on: x\"\nMaxAllocatedId\t1\n"
         "\"Number Of CoreObjects \" 1\nCoreObject\n1\tab\xE2\x82";
  const std::wstring cut = RT::widen((base + ".cut").c_str());
  EXPECT_TRUE(ctx.restore(cut.c_str(), true));
  EXPECT_EQ(names(ctx), L"ab\xE2\x82|");
  EXPECT_TRUE(cap.contains("<UTF8IStreamBuf> conversion from UTF8 failed with code 512 - will copy UTF8-byte to char"));
  std::remove((base + ".cut").c_str());
  scope.superVisor().GetCtxMgr()->removeContext(ctx);
}

TEST(Context, IdsClassesAndCopies) {
  SessionTestScope scope;
  CoreBasicCtx& a = newCtx();
  CoreBasicCtx& b = newCtx();
  EXPECT_EQ(a.getId(), 0u);
  EXPECT_EQ(b.getId(), 1u);
  EXPECT_EQ(a.get(0), nullptr);
  EXPECT_EQ(a.getIdMin(), COREID_MAX);
  CoreObject& p1 = a.add(*new Plain(a, L"p1"));
  EXPECT_EQ(p1.getId(), 1u);
  auto* g = new TestGroup(a, CoreIdentifier(L"g"));
  g->addId(p1.getId());
  a.add(*g);
  EXPECT_EQ(a.getNumberOfInstances(*CoreObject::ClassInfo()), 2u);
  EXPECT_EQ(a.getInstances(*CoreObject::ClassInfo()).size(), 1u);
  EXPECT_TRUE(TestGroup::ClassInfo()->isSubtypeOf(L"CoreObject"));
  EXPECT_FALSE(g->isA(L"CoreObject"));
  std::wostringstream os;
  os << *g;
  EXPECT_EQ(os.str(), L"Group g (" + std::to_wstring(g->getId()) + L")");
  // A deep copy shares the id list until it changes.
  TestGroup copy(b, *g, true);
  EXPECT_EQ(g->sharedCount(), 2u);
  copy.addId(77);
  EXPECT_EQ(g->getAggregateSize(), 1u);
  EXPECT_EQ(copy.getAggregateSize(), 2u);
  g->updateAggregateDependencies(copy, true);
  EXPECT_NE(b.get(p1.getId()), nullptr);
  a.copy(b);  // p1 is there already: only g is cloned
  EXPECT_EQ(b.getNumberOfInstances(*CoreObject::ClassInfo()), 2u);
  CoreSuperVisor& sv = scope.superVisor();
  sv.GetCtxMgr()->removeContext(a);
  sv.GetCtxMgr()->removeContext(b);
}

namespace {
struct CountingSolution : CoreObjectSolution {
  void readSolution(const CoreCtx&) override { ++reads; }
  void writeSolution(CoreCtx&) override { ++writes; }
  std::wostream& serialize(std::wostream& out) override { return out << L"s;"; }
  std::wistream& deserialize(std::wistream& in) override { return in; }
  int reads = 0, writes = 0;
};
}  // namespace

TEST(Context, LocksSolutionsAndTheLastContextResetsIds) {
  SessionTestScope scope;
  CoreContextManager& cm = *scope.superVisor().GetCtxMgr();
  CoreBasicCtx& a = newCtx();
  a.add(*new Plain(a, L"x"));
  EXPECT_TRUE(cm.lockContext(a));
  EXPECT_TRUE(cm.lockContext(a));
  EXPECT_TRUE(cm.unlockContext(a));
  EXPECT_EQ(cm.getNumOfContexts(), 1u);
  EXPECT_TRUE(cm.unlockContext(a));  // the last lock deletes it
  EXPECT_EQ(cm.getNumOfContexts(), 0u);
  CoreBasicCtx& b = newCtx();
  EXPECT_EQ(b.add(*new Plain(b, L"y")).getId(), 1u);  // ids start again at 1
  cm.removeContext(b);

  CoreCtxSolution sol;
  CountingSolution one;
  sol.registerObjSol(&one);
  sol.registerObjSol(&one);
  CoreBasicCtx& c = newCtx();
  sol.readSolution(c);
  sol.writeSolution(c);
  EXPECT_EQ(one.reads, 2);
  EXPECT_EQ(one.writes, 2);
  sol.unregisterObjSol(&one);
  std::wostringstream os;
  os << sol;
  EXPECT_EQ(os.str(), L"s;");
  auto& mgr = scope.session->getSessionSingleton<CtxSolutionManager>();
  auto* s1 = new CoreCtxSolution;
  auto* s2 = new CoreCtxSolution;
  mgr.controlCtxSolution(s1);
  mgr.controlCtxSolution(s2);
  mgr.decontrolCtxSolution(0);
  EXPECT_EQ(mgr.getNrOfCtxSolutions(), 1u);
  EXPECT_EQ(mgr.getCtxSolution(0), s2);
  delete s1;  // given back to the caller
  cm.removeContext(c);
}

}  // namespace context_dump_test
