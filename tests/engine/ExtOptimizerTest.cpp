// The external optimizer frame: creation and release around the thread's
// session, parameters ("section/key"), the output interface (message record,
// throttled stop question on a test clock, progress), input files and
// archives (members only through a private directory; hostile names
// refused), and the run frame (threads, time limit, archive of the run's files).
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreException.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/CoreTime.h"
#include "core_extoptimizer/CoreExtOptimizer.h"
#include "core_extoptimizer/CoreExtOptimizerImpl.h"
#include "core_extoptimizer/CoreExtOptimizerMain.h"
#include "core_extoptimizer/CoreExtOutputItf.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_supervisor/CoreMainFunction.h"
#include "vedivodo/rm_vedivodo.h"
#include "vedivodo_extlib/vedivodo_extlib_rmitf.h"

namespace ext_optimizer_test {

using namespace CORE;
using namespace CORE_EXT;

// Drives the external optimizer the way a host would, and checks what comes back through its
// callbacks, profile values, tables and files. An OptimizerScope creates the optimizer and with it
// the session of the current thread, collects the trace in a Trace, and releases the optimizer at
// the end of the scope. A ScriptScope supplies the main script that execute runs; its body and
// options hooks let a test write files or throw. Since objects go in reverse order, tests declare
// directories and environment settings first, then the optimizer, then the script. Many checks
// search the trace, which grows over the whole life of the scope.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns. An existing file is replaced.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives a set, so comparisons do not depend on the order of readdir. A directory that cannot be
// opened looks the same as an empty one.
std::set<std::string> listDir(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    ::closedir(d);
  }
  return out;
}

// A fresh directory per object: mkdtemp replaces the X characters in tmpl and creates it, and the
// destructor deletes it with all its contents.
struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/zfn_extopt_XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// Turns each byte into one wide character without decoding, which is right for ASCII paths only.
CoreString wide(const std::string& s) { return CoreString(s.begin(), s.end()); }

// Polls for up to 5000 steps of at least 2 ms, so about 10 seconds, because pool threads are
// counted only once they run. The result is a last comparison, which also covers a count reached
// at the very end.
bool waitForWorkers(ThreadPoolSessionSingleton& pool, std::size_t n) {
  for (int i = 0; i < 5000 && pool.getNrOfThreads() != n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return pool.getNrOfThreads() == n;
}

// Trace lines of the optimizer's session (its trace callback).
struct Trace {
  // Static so that it can be passed as a plain function pointer; user carries the Trace. A line is
  // kept as its level, a blank and the text, which is why the searches look for parts of lines.
  // The lock covers calls from other threads of the session.
  static void callback(int level, const char* text, const char*, int, void* user) {
    auto* self = static_cast<Trace*>(user);
    std::lock_guard<std::mutex> g(self->lock);
    self->lines.push_back(std::to_string(level) + " " + text);
  }
  bool contains(const std::string& part) {
    std::lock_guard<std::mutex> g(lock);
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::size_t count(const std::string& part) {
    std::lock_guard<std::mutex> g(lock);
    std::size_t n = 0;
    // Adds 0 or 1 per line, so a line that contains the part twice counts once.
    for (auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

// An optimizer on this thread for the life of a scope; traces at debug-2.
struct OptimizerScope : RuntimeTestScope {
  OptimizerScope() {
    opt = CreateOptimizer("test-app", &Trace::callback, &trace, nullptr, nullptr, nullptr, nullptr);
    if (opt) {
      getMsgMgr().setLevel(MSGMGR_DEBUG2_LEVEL);
      getMsgMgr().setTraceCallbackLevel(MSGMGR_DEBUG2_LEVEL);
      // Set to false here because trace output alone is enough to have an archive written at the
      // end; the archive test sets its own value.
      opt->setParameter("general/bTraceOut", "false");
    }
  }
  ~OptimizerScope() {
    // Runs while trace still exists, so lines written during the release can be recorded. A test
    // that has released the optimizer itself sets opt to null first.
    if (opt) opt->release();
  }
  CoreSuperVisor& sv() { return CoreSession::getSession().getSessionSingleton<CoreSuperVisor>(); }
  Trace trace;
  CoreExtOptimizer* opt = nullptr;
};

// A main script for the runs of a test.
struct Script : CoreMainScript {
  // Counts the run before calling body, so a run whose body throws is counted as well.
  bool startMain() override {
    ++runs;
    if (body) body();
    return ok;
  }
  // A second place to throw from: exceptions leaving here pass through the run frame and reach
  // execute, unlike those of body.
  bool setOptions() override {
    if (options) options();
    return true;
  }
  std::function<void()> body, options;
  bool ok = true;
  int runs = 0;
};
struct ScriptScope {
  // Only the address is stored, so the destructor has to withdraw it before the script goes away.
  ScriptScope() { setMainScript(&script); }
  ~ScriptScope() { setMainScript(nullptr); }
  Script script;
};

TEST(ExtOptimizer, ParameterNamesSplitAtTheFirstSlash) {
  struct Case {
    const wchar_t* name;
    const wchar_t* section;
    const wchar_t* key;
  };
  // Only the first slash splits, so the key may contain more of them. A name without a slash, or
  // with nothing after it, goes whole into LIBRARY, while a leading slash gives an empty section.
  const Case cases[] = {{L"scip/limits/time", L"scip", L"limits/time"},
                        {L"nTIMELIMIT", L"LIBRARY", L"nTIMELIMIT"},
                        {L"only/", L"LIBRARY", L"only/"},
                        {L"", L"LIBRARY", L""},
                        {L"/rest", L"", L"rest"},
                        {L"a//b", L"a", L"/b"}};
  for (const Case& c : cases) {
    std::wstring section, key;
    l_splitParameterNameIntoSectionAndName(c.name, section, key);
    EXPECT_EQ(section, c.section) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
  OptimizerScope o;
  ASSERT_NE(o.opt, nullptr);
  o.opt->setParameter("scip/limits/time", "30");
  // The last argument is the default, so a value that was not set would show up as "-".
  EXPECT_STREQ(o.sv().getProfileValue(L"scip", L"limits/time", L"-"), L"30");
  o.opt->setParameter("nTIMELIMIT", "77");
  EXPECT_STREQ(o.sv().getProfileValue(L"LIBRARY", L"nTIMELIMIT", L"-"), L"77");
  o.opt->setParameter(nullptr, "x");  // nothing happens
  char buf[16];
  EXPECT_TRUE(o.opt->getParameter("library/ntimelimit", buf, sizeof buf));  // names ignore case
  EXPECT_STREQ(buf, "77");
  o.opt->setParameter("GENERAL/sLong", "abcdef");
  char four[4] = {'x', 'x', 'x', 'x'};
  EXPECT_TRUE(o.opt->getParameter("GENERAL/sLong", four, sizeof four));
  // Compares all four bytes: "abcdef" is cut to three characters and the terminator takes the last
  // byte.
  EXPECT_EQ(std::string(four, 4), std::string("abc\0", 4));
  std::memset(buf, 'x', sizeof buf);
  EXPECT_FALSE(o.opt->getParameter("GENERAL/sMissing", buf, sizeof buf));
  // For a missing value the whole buffer is zeroed, not just its first byte, so all 16 bytes are
  // compared.
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
  EXPECT_FALSE(o.opt->getParameter(nullptr, buf, sizeof buf));
  EXPECT_TRUE(o.opt->getParameter("GENERAL/sLong", nullptr, 0));  // a buffer of 0 bytes receives nothing
  o.opt->setParameter("GENERAL/sLong", nullptr);                  // removes the value
  EXPECT_FALSE(o.opt->getParameter("GENERAL/sLong", buf, sizeof buf));
  // A parameter file adds to what is set.
  TempDir dir;
  writeFile(dir.path + "/p.ini", "[scip]\nlimits/gap=0.01\n");
  EXPECT_TRUE(o.opt->setParameterFromFile((dir.path + "/p.ini").c_str()));
  EXPECT_STREQ(o.sv().getProfileValue(L"scip", L"limits/gap", L"-"), L"0.01");
  // Reading the file must not drop the value of the same section that was set before.
  EXPECT_STREQ(o.sv().getProfileValue(L"scip", L"limits/time", L"-"), L"30");
  o.opt->traceParameter();
  EXPECT_TRUE(o.trace.contains("limits/gap"));
}

// Creates an optimizer under each combination of allocation callbacks, then checks its names, the
// refusal of a second one on the thread, and the state of the thread after release.
TEST(ExtOptimizer, CreationSessionsAndRelease) {
  RuntimeTestScope runtime;
  CoreSession* before = CoreSession::getCurrentSessionOrNull();
  auto alloc = [](std::size_t n, const void*, void*) -> void* { return std::malloc(n); };
  auto dealloc = [](void* p, std::size_t, const void*, void*) { std::free(p); };
  struct Case {
    allocateCallback a;
    deallocateCallback d;
    bool installed;
  };
  // The callbacks are used only as a pair; with just one of them the session stays with malloc,
  // since memory from one allocator must not be freed by another.
  for (const Case& c : {Case{nullptr, nullptr, false}, Case{alloc, nullptr, false}, Case{nullptr, dealloc, false},
                        Case{alloc, dealloc, true}}) {
    CoreExtOptimizer* opt = CreateOptimizer("app", nullptr, nullptr, c.a, nullptr, c.d, nullptr);
    ASSERT_NE(opt, nullptr);
    CoreSession* mine = CoreSession::getCurrentSessionOrNull();
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->getName(), L"CoreExtOptimizer");
    SessionAllocator::AllocFunc af;
    SessionAllocator::DeallocFunc df;
    void *au, *du;
    mine->getSessionSingleton<SessionAllocator>().getAllocDeallocCallbacks(af, au, df, du);
    EXPECT_EQ(af == &SessionAllocator::allocateWithMalloc, !c.installed);
    EXPECT_STREQ(opt->getApp(), "app");
    // Copied into strings, so the results of later calls can be compared with these first ones.
    const std::string zip = opt->getZipFileName(), id = opt->getSessionId();
    EXPECT_EQ(zip, RT::toUtf8(mine->getTimestamp()) + ".zip");
    EXPECT_EQ(id, RT::toUtf8(mine->getTimestamp()));
    EXPECT_EQ(std::string(opt->getSessionId()), id);
    EXPECT_EQ(opt->execute(10), CORE_MAIN_FAILED);  // no main script stored
    EXPECT_EQ(std::string(opt->getZipFileName()), zip);
    // A second optimizer on the same thread is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateOptimizer("second", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CreateOptimizer: caught std::logic_error setSession: thread has already an assigned CoreSession!\n");
    // The refused creation must leave the first optimizer's session bound to the thread.
    EXPECT_EQ(CoreSession::getCurrentSessionOrNull(), mine);
    opt->release();
    CoreSession* after = CoreSession::getCurrentSessionOrNull();
    EXPECT_NE(after, mine);
    // The thread ends up without a session or with the global one; both are accepted, but the
    // optimizer's own session must be gone.
    EXPECT_TRUE(after == nullptr || after == CoreSession::getGlobalSession());
    EXPECT_FALSE(CoreSession::isSessionActive(mine));
  }
  testing::internal::CaptureStderr();
  // A null application name ends as a caught exception and a null result. Only the start of the
  // message is compared, not the text of the exception.
  EXPECT_EQ(CreateOptimizer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CreateOptimizer: caught std::logic_error "),
            std::string::npos);
  EXPECT_TRUE(CoreSession::getCurrentSessionOrNull() == before ||
              CoreSession::getCurrentSessionOrNull() == CoreSession::getGlobalSession());
  // The free function gives the placeholder exactly when the thread has no session, whichever of
  // the two states was reached.
  EXPECT_EQ(getZipFileName() == L"<no session>", CoreSession::getCurrentSessionOrNull() == nullptr);
}

// The messages the host's callback received.
struct Received {
  // Gathers the twelve separate pairs of parameter and type into vectors, so that tests can index
  // them. The texts are copied, because the pointers are not used beyond the call.
  static void message(const char* cls, int no, MsgType type, const char* p1, int t1, const char* p2, int t2,
                      const char* p3, int t3, const char* p4, int t4, const char* p5, int t5, const char* p6, int t6,
                      const char* p7, int t7, const char* p8, int t8, const char* p9, int t9, const char* p10, int t10,
                      const char* p11, int t11, const char* p12, int t12, const char* text, void* user) {
    auto* self = static_cast<Received*>(user);
    Msg m{cls, no, type, {}, {}, text};
    const char* ps[] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12};
    const int ts[] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12};
    for (int i = 0; i < 12; ++i) {
      m.params.push_back(ps[i]);
      m.types.push_back(ts[i]);
    }
    self->msgs.push_back(m);
  }
  static void onProgress(unsigned int p, void* user) { static_cast<Received*>(user)->progress.push_back(p); }
  // Counts the questions apart from the answer, so a test can tell "not asked" from "asked and
  // told to go on".
  static int stop(void* user) {
    auto* self = static_cast<Received*>(user);
    ++self->stopAsked;
    return self->stopAnswer;
  }
  struct Msg {
    std::string cls;
    int no;
    MsgType type;
    std::vector<std::string> params;
    std::vector<int> types;
    std::string text;
  };
  std::vector<Msg> msgs;
  std::vector<unsigned> progress;
  int stopAsked = 0;
  int stopAnswer = 0;
};

// A global, because the clock hook is a plain function pointer without a user argument.
CoreInt g_clock = 0;
CoreInt testClock() { return g_clock; }

TEST(ExtOptimizer, MessagesProgressAndTheThrottledStopQuestion) {
  OptimizerScope o;
  ASSERT_NE(o.opt, nullptr);
  Received r;
  CoreMessageManager& m = getMsgMgr();
  CoreSuperVisor& sv = o.sv();
  CoreGuiMsgParams none;
  EXPECT_TRUE(m.sendGuiMsg(sv, L"CLS", CoreGuiMsg(7, L"before"), GUIMSG_INFO_LEVEL, none));  // no callback yet
  o.opt->setMessageCallback(&Received::message, &r);
  o.opt->setProgressInfoCallback(&Received::onProgress, &r);
  o.opt->setCheckForStopCallback(&Received::stop, &r);
  CoreGuiMsgParams thirteen;
  // The values are 100 to 112, but the callback has room for twelve, so 112 does not arrive.
  for (int i = 0; i < 13; ++i) thirteen.addParam(CoreGuiMsgParameter::make(GUIMSG_PARAM_COREINT32, CoreInt32(100 + i)));
  // The number 2^32 + 1 does not fit the callback's int and arrives as 1, its low 32 bits. The
  // non-ASCII letters arrive as UTF-8.
  m.sendGuiMsg(sv, L"CL\u00c4SS", CoreGuiMsg((1ull << 32) + 1, L"d\u00e9faut"), GUIMSG_WARN_LEVEL, thirteen);
  m.sendGuiMsg(sv, L"CLS", CoreGuiMsg(2, L"e"), GUIMSG_ERROR_LEVEL, none);
  m.sendGuiMsg(sv, L"CLS", CoreGuiMsg(3, L"i"), GUIMSG_INFO_LEVEL, none);
  // There is no separate type for a muted message; it is still delivered, as Info.
  m.sendGuiMsg(sv, L"CLS", CoreGuiMsg(4, L"m"), GUIMSG_MUTE_LEVEL, none);
  ASSERT_EQ(r.msgs.size(), 4u);
  EXPECT_EQ(r.msgs[0].cls, "CL\xC3\x84SS");
  EXPECT_EQ(r.msgs[0].no, 1);
  EXPECT_EQ(r.msgs[0].type, Warning);
  // The literal is split because a hex escape takes every hex digit that follows, and the next
  // letters "fa" are such digits.
  EXPECT_EQ(r.msgs[0].text,
            "d\xC3\xA9"
            "faut");
  EXPECT_EQ(r.msgs[0].params[0], "100");
  EXPECT_EQ(r.msgs[0].params[11], "111");  // the thirteenth is lost
  EXPECT_EQ(r.msgs[0].types[11], GUIMSG_PARAM_COREINT32);
  EXPECT_EQ(r.msgs[1].type, Error);
  EXPECT_EQ(r.msgs[2].type, Info);
  EXPECT_EQ(r.msgs[3].type, Info);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(r.msgs[1].params[i], "");
    EXPECT_EQ(r.msgs[1].types[i], 0);
  }
  // Cut to the low 32 bits like the message number: 2^32 + 5 arrives as 5.
  m.sendGuiProgress(L"script", (1ull << 32) + 5);
  ASSERT_EQ(r.progress.size(), 1u);
  EXPECT_EQ(r.progress[0], 5u);

  // The host is asked at most once per 5000 ms of session time.
  setRealTimeMSTestHook(&testClock);
  struct Step {
    CoreInt clock;
    int answer;
    bool asked;
    bool stop;
  };
  // A question needs more than 5000 ms since the last one: 5000 is too early and 5001 asks; from
  // there 10001 is too early and 10002 asks. The answer -1 does not stop the run, 1 does. At 15004
  // the result is false again, so the earlier stop is not remembered by this call.
  const Step steps[] = {{0, 1, false, false},     {5000, 1, false, false},  {5001, 0, true, false},
                        {10001, 1, false, false}, {10002, -1, true, false}, {15003, 1, true, true},
                        {15004, 1, false, false}};
  for (const Step& s : steps) {
    g_clock = s.clock;
    r.stopAnswer = s.answer;
    const int asked = r.stopAsked;
    EXPECT_EQ(m.checkForUserStop(), s.stop) << s.clock;
    EXPECT_EQ(r.stopAsked - asked, s.asked ? 1 : 0) << s.clock;
  }
  // The hook is global and would otherwise freeze the clock for later tests.
  setRealTimeMSTestHook(nullptr);
  o.opt->setMessageCallback(nullptr, nullptr);
  EXPECT_TRUE(m.sendGuiMsg(sv, L"CLS", CoreGuiMsg(5, L"after"), GUIMSG_INFO_LEVEL, none));
  EXPECT_EQ(r.msgs.size(), 4u);
}

// Each kind of exception must come out of execute as its own code and, where a text is given, as a
// trace line. None may reach the caller.
TEST(ExtOptimizer, ExceptionsOfARunBecomeCodes) {
  OptimizerScope o;
  ASSERT_NE(o.opt, nullptr);
  ScriptScope s;
  EXPECT_EQ(o.opt->execute(5), CORE_MAIN_SUCCESS);
  EXPECT_EQ(s.script.runs, 1);
  // Thrown inside the main script: the frame itself maps it.
  s.script.body = [] { throw static_cast<const wchar_t*>(nullptr); };
  // A thrown null string must not be read; it is traced as <null>.
  EXPECT_EQ(o.opt->execute(5), CORE_MAIN_EXCEPTION_CHAR);
  EXPECT_TRUE(o.trace.contains("<!> C-STRING EXCEPTION: <null>"));
  // Cleared so that the codes below can come only from the options hook.
  s.script.body = nullptr;
  // Thrown where the frame lets it through.
  struct Case {
    std::function<void()> thrower;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {[] { throw CheckException(L"chk"); }, CORE_MAIN_EXCEPTION_CHECK, "<!> CheckException: chk"},
      {[] { throw CoreException(L"core"); }, CORE_MAIN_EXCEPTION_CORE, "<!> CORE EXCEPTION: core"},
      {[] { throw std::bad_alloc(); }, CORE_MAIN_EXCEPTION_BAD_ALLOC, nullptr},
      {[] { throw static_cast<const wchar_t*>(L"wide"); }, CORE_MAIN_EXCEPTION_CHAR, "<!> C-STRING EXCEPTION: wide"},
      {[] { throw std::runtime_error("stl"); }, CORE_MAIN_EXCEPTION_STD, "<!> STL EXCEPTION: stl"},
      {[] { throw 42; }, CORE_MAIN_EXCEPTION_ALL, "<!> General exception with no further info."},
  };
  for (const Case& c : cases) {
    s.script.options = c.thrower;
    EXPECT_EQ(o.opt->execute(5), c.code);
    // The bad_alloc case has no text, so only its code is checked.
    if (c.text) {
      EXPECT_TRUE(o.trace.contains(c.text)) << c.text;
    }
  }
}

// Follows the number of worker threads through several runs of one optimizer: none reserved, a
// negative number, three from the host's callback, and then growth by the pool itself.
TEST(ExtOptimizer, RunFrameThreadsLimitAndInvokeMode) {
  struct Hosted {
    static void provide(threadFunction f, void* arg, void* user) {
      auto* self = static_cast<Hosted*>(user);
      self->args.push_back(arg);
      // Starts a real thread at once, which then stays in the library's function until the pool
      // lets it go.
      self->threads.emplace_back([f, arg] { f(arg); });
    }
    std::vector<void*> args;
    std::vector<std::thread> threads;
  };
  // Declared outside the block because the optimizer keeps a pointer to hosted until the callback
  // is removed.
  Hosted hosted, other;
  {
    OptimizerScope o;
    ASSERT_NE(o.opt, nullptr);
    ScriptScope s;
    CoreSession* mine = CoreSession::getCurrentSessionOrNull();
    o.opt->setParameter("GENERAL/nSlot_reserved", "0");
    o.opt->setThreadFunctionCallback(&Hosted::provide, &hosted);
    EXPECT_EQ(o.opt->execute(11), CORE_MAIN_SUCCESS);
    EXPECT_TRUE(hosted.args.empty());
    EXPECT_FALSE(getMsgMgr().isThreadIdOut(getMsgMgr()));
    EXPECT_STREQ(o.sv().getProfileValue(L"LIBRARY", L"nTIMELIMIT", L"-"), L"11");
    EXPECT_STREQ(o.sv().getProfileValue(L"GENERAL", L"sInvokeMode", L"-"), L"binary");
    EXPECT_EQ(o.opt->execute(99), CORE_MAIN_SUCCESS);
    // The limit given to execute is written only when none is set; the first run stored 11, so the
    // 99 changes nothing.
    EXPECT_STREQ(o.sv().getProfileValue(L"LIBRARY", L"nTIMELIMIT", L"-"), L"11");  // a set limit is kept
    o.opt->setParameter("GENERAL/nSlot_reserved", "-2");
    EXPECT_EQ(o.opt->execute(1), CORE_MAIN_SUCCESS);
    EXPECT_TRUE(hosted.args.empty());
    // A second callback is refused, the first stays.
    o.opt->setThreadFunctionCallback(&Hosted::provide, &other);
    EXPECT_TRUE(o.trace.contains("Setting the thread function callback more than once is not allowed"));
    o.opt->setParameter("GENERAL/nSlot_reserved", "3");
    EXPECT_EQ(o.opt->execute(1), CORE_MAIN_SUCCESS);
    EXPECT_TRUE(o.trace.contains("requesting 3 threads per callback"));
    ASSERT_EQ(hosted.args.size(), 3u);
    // The argument handed to each host thread is the optimizer's session, which is how the thread
    // joins the right pool.
    for (void* a : hosted.args) EXPECT_EQ(a, mine);
    EXPECT_TRUE(other.args.empty());
    // Thread ids are put out only once threads were requested; the same question gave false after
    // the run without any.
    EXPECT_TRUE(getMsgMgr().isThreadIdOut(getMsgMgr()));
    // Removed, then the pool grows by itself unless the mode is exactly "multisession".
    o.opt->setThreadFunctionCallback(nullptr, nullptr);
    auto& pool = CoreSession::getSession().getSessionSingleton<ThreadPoolSessionSingleton>();
    EXPECT_TRUE(waitForWorkers(pool, 3));
    EXPECT_EQ(o.opt->execute(1), CORE_MAIN_SUCCESS);  // multisession by default: no threads
    // Three slots are still reserved, but in this mode no threads are added without a callback.
    EXPECT_EQ(pool.getNrOfThreads(), 3u);
    // Differs from the exact mode name in its capitals, so the next run adds three threads to the
    // three of the host. The name has no slash and goes to the section LIBRARY.
    o.opt->setParameter("sExecutionMode", "MultiSession");
    EXPECT_EQ(o.opt->execute(1), CORE_MAIN_SUCCESS);
    EXPECT_TRUE(waitForWorkers(pool, 6));  // new pool threads count once they run
    // The host's threads are released when the session's pool ends, and end
    // before the runtime does.
    o.opt->release();
    // Keeps the destructor of the scope from releasing the optimizer a second time.
    o.opt = nullptr;
    // Joined only after the release: the threads return when the pool ends, so joining earlier
    // would wait forever. A std::thread destroyed without a join would end the program.
    for (std::thread& t : hosted.threads) t.join();
  }
}

TEST(ExtOptimizer, ConsoleModeRunStartsTheStream) {
  OptimizerScope o;
  ASSERT_NE(o.opt, nullptr);
  ScriptScope s;
  o.opt->setParameter("general/sInvokeMode", "console");
  o.opt->setParameter("general/nRunInfoStreamPort", "0");
  EXPECT_EQ(o.opt->execute(1), CORE_MAIN_SUCCESS);
  EXPECT_EQ(o.trace.count("opened server socket on: "), 1u);
  EXPECT_EQ(o.opt->execute(1), CORE_MAIN_SUCCESS);  // the run frame set the mode to "binary"
  // The count covers both runs, so a value still at 1 means that the second run opened no socket.
  EXPECT_EQ(o.trace.count("opened server socket on: "), 1u);
}

// The input format: a comment header with the table name, the column names and their types,
// followed by one line per row. This table has two rows.
const std::string kItems = "//\n// TABLE ITEMS\n// NAME VALUE\n// STRING REAL\n   a    1.5\n   b    2\n";
const std::string kOther = "//\n// TABLE OTHER\n// N\n// INT\n   7\n";
// The unknown column type makes reading this table fail, which the archive tests use for a bad
// member.
const std::string kBroken = "//\n// TABLE BROKEN\n// N\n// NOSUCHTYPE\n   7\n";

// An archive in the engine's layout; each entry is written under a safe name
// and renamed afterwards (names of the same length) where a test needs a
// name the writer refuses.
std::string makeArchive(const std::string& dir, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& entries,
                        const std::map<std::string, std::string>& renames = {}) {
  // The members are first written as real files because the archive writer takes paths; the
  // directory is deleted again before the function returns.
  const std::string stage = dir + "/stage_" + name;
  ::mkdir(stage.c_str(), 0700);
  const std::string path = dir + "/" + name;
  {
    std::ofstream out(path, std::ios::binary);
    COREHelpers::ZipArchive z(out);
    for (const auto& e : entries) {
      writeFile(stage + "/" + e.first, e.second);
      EXPECT_TRUE(z.addFile(wide(stage + "/" + e.first).c_str(), nullptr, true)) << e.first;
    }
    // Archive and stream live in a block of their own, so all bytes are on disk before the file is
    // read back below.
    z.close();
  }
  std::string bytes = readFile(path);
  for (const auto& r : renames) {
    // Equal lengths keep the sizes and offsets stored in the archive right. A ZIP file holds a
    // member's name in its local header and again in the central directory, so every occurrence is
    // replaced.
    EXPECT_EQ(r.first.size(), r.second.size());
    for (std::size_t at = bytes.find(r.first); at != std::string::npos; at = bytes.find(r.first, at + 1))
      bytes.replace(at, r.first.size(), r.second);
  }
  writeFile(path, bytes);
  std::system(("rm -rf '" + stage + "'").c_str());
  return path;
}

// The tables of all files read so far, since the store keeps adding to itself over several reads.
std::set<std::string> tables(CoreExtOptimizer* opt) {
  std::set<std::string> out;
  RM_EXT::VedivodO* store = opt->getVedivodO();
  for (std::size_t i = 0; i < store->getNbOfTables(); ++i) out.insert(store->getTable(i)->getName());
  return out;
}

// Where a trace line containing part stands (-1: none).
long lineOf(Trace& t, const std::string& part) {
  std::lock_guard<std::mutex> g(t.lock);
  for (std::size_t i = 0; i < t.lines.size(); ++i)
    if (t.lines[i].find(part) != std::string::npos) return static_cast<long>(i);
  return -1;
}

// Points TMPDIR at a directory of the test for the life of a scope, so the test can see what is
// left behind there. An unset variable is restored as unset, not as empty.
struct TmpDirEnv {
  explicit TmpDirEnv(const std::string& dir) {
    const char* old = std::getenv("TMPDIR");
    had = old != nullptr;
    // Copied, because setenv may invalidate the pointer that getenv returned.
    if (had) before = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirEnv() {
    if (had)
      ::setenv("TMPDIR", before.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  bool had;
  std::string before;
};

// Reads plain files first and then archives, with TMPDIR pointing to a watched directory. The
// result of a read is checked together with the tables, the trace and the files left on disk.
TEST(ExtOptimizer, InputFilesAndArchives) {
  TempDir dir, tmp;
  TmpDirEnv env(tmp.path);
  OptimizerScope o;
  ASSERT_NE(o.opt, nullptr);
  writeFile(dir.path + "/items.txt", kItems);
  EXPECT_TRUE(o.opt->getInputDataFromFile(""));  // nothing to read
  EXPECT_TRUE(tables(o.opt).empty());
  EXPECT_TRUE(o.opt->getInputDataFromFile((dir.path + "/items.txt").c_str()));
  EXPECT_EQ(tables(o.opt), std::set<std::string>{"ITEMS"});
  EXPECT_EQ(o.opt->getVedivodO()->getTable("ITEMS")->getNbOfRows(), 2u);
  // "model.Zip" is a plain file name; "data.zip.bak" and "model.ZIP" are archives.
  writeFile(dir.path + "/model.Zip", kOther);
  EXPECT_TRUE(o.opt->getInputDataFromFile((dir.path + "/model.Zip").c_str()));
  EXPECT_FALSE(o.opt->getInputDataFromFile((dir.path + "/missing.txt").c_str()));
  EXPECT_TRUE(o.trace.contains("Reading input file " + dir.path + "/missing.txt failed. Exiting."));
  EXPECT_FALSE(o.opt->getInputDataFromFile((dir.path + "/missing.zip").c_str()));
  EXPECT_TRUE(o.trace.contains("File " + dir.path + "/missing.zip could not be read."));

  // Members in name order; only ".in" and ".IN" are read.
  const std::string a = makeArchive(dir.path, "data.zip.bak",
                                    {{"b.in", "//\n// TABLE B\n// N\n// INT\n   1\n"},
                                     {"a.IN", "//\n// TABLE A\n// N\n// INT\n   1\n"},
                                     {"c.txt", kOther},
                                     {"d.In", kOther},
                                     {"x.in.in", "//\n// TABLE X\n// N\n// INT\n   1\n"},
                                     {"in", kOther}});
  // Taken after the archive was made, so the archive itself belongs to the expected contents.
  const std::set<std::string> beside = listDir(dir.path);
  EXPECT_TRUE(o.opt->getInputDataFromFile(a.c_str()));
  // OTHER is already there from model.Zip, so this set cannot show that c.txt and d.In were
  // skipped; the trace checks below do that.
  EXPECT_EQ(tables(o.opt), (std::set<std::string>{"ITEMS", "OTHER", "A", "B", "X"}));
  // The archive holds b.in before a.IN, so reading a.IN first shows the sorting by name.
  EXPECT_LT(lineOf(o.trace, "the in-file a.IN"), lineOf(o.trace, "the in-file b.in"));
  EXPECT_EQ(lineOf(o.trace, "the in-file d.In"), -1);
  EXPECT_EQ(lineOf(o.trace, "the in-file c.txt"), -1);
  EXPECT_EQ(listDir(dir.path), beside);    // nothing was written beside the archive
  EXPECT_TRUE(listDir(tmp.path).empty());  // the private directory went with its members
  EXPECT_TRUE(o.trace.contains("the in-file a.IN to path " + tmp.path + "/z3rk_input_"));

  // No input member; a failing member before a good one; a good one before a failing one.
  const std::string none = makeArchive(dir.path, "none.ZIP", {{"readme.txt", "x"}});
  EXPECT_FALSE(o.opt->getInputDataFromFile(none.c_str()));
  EXPECT_TRUE(o.trace.contains("failed. IN-file could not be found."));
  const std::string mixed = makeArchive(dir.path, "mixed.zip", {{"1.in", kBroken}, {"2.in", kOther}});
  // The last member read decides the result: broken then good gives true, while good then broken,
  // below, gives false.
  EXPECT_TRUE(o.opt->getInputDataFromFile(mixed.c_str()));
  const std::string last = makeArchive(dir.path, "last.zip", {{"1.in", kOther}, {"2.in", kBroken}});
  EXPECT_FALSE(o.opt->getInputDataFromFile(last.c_str()));
  EXPECT_TRUE(listDir(tmp.path).empty());
}

TEST(ExtOptimizer, HostileArchiveMembersAreRefused) {
  TempDir dir, tmp;
  TmpDirEnv env(tmp.path);
  OptimizerScope o;
  ASSERT_NE(o.opt, nullptr);
  // A user's file of a member's name beside the archive, and one a level up.
  writeFile(dir.path + "/a.in", "user data");
  ::mkdir((dir.path + "/sub").c_str(), 0700);
  // Each name is replaced by one of the same length that would lead out of the target directory or
  // into a subdirectory: up one level, to the root, into sub, and up with a backslash. Only
  // yy_d.in keeps a plain name.
  const std::string archive = makeArchive(
      dir.path + "/sub", "evil.zip",
      {{"aa_a.in", kOther}, {"Xabs.in", kOther}, {"subXb.in", kOther}, {"xxXc.in", kOther}, {"yy_d.in", kOther}},
      {{"aa_a.in", "../a.in"}, {"Xabs.in", "/abs.in"}, {"subXb.in", "sub/b.in"}, {"xxXc.in", "..\\c.in"}});
  const std::set<std::string> before = listDir(dir.path), beforeSub = listDir(dir.path + "/sub");
  EXPECT_TRUE(o.opt->getInputDataFromFile(archive.c_str()));  // the last member, yy_d.in, is fine
  // "../a.in", taken from the archive's directory, would be this very file, so its contents show
  // whether it was overwritten.
  EXPECT_EQ(readFile(dir.path + "/a.in"), "user data");
  EXPECT_EQ(listDir(dir.path), before);
  EXPECT_EQ(listDir(dir.path + "/sub"), beforeSub);
  EXPECT_TRUE(listDir(tmp.path).empty());
  EXPECT_EQ(::access("/abs.in", F_OK), -1);
  EXPECT_TRUE(o.trace.contains("the in-file sub/b.in lies in a directory of the archive and is not read"));
  EXPECT_EQ(o.opt->getVedivodO()->getTable("OTHER")->getNbOfRows(), 1u);  // read once, from yy_d.in
  // An archive of hostile members only.
  const std::string only = makeArchive(dir.path + "/sub", "only.zip", {{"aa_e.in", kOther}}, {{"aa_e.in", "../e.in"}});
  EXPECT_FALSE(o.opt->getInputDataFromFile(only.c_str()));
  EXPECT_EQ(::access((dir.path + "/e.in").c_str(), F_OK), -1);
}

// Runs a script that writes a dump, and checks after the release whether an archive exists and
// what it holds.
TEST(ExtOptimizer, TeardownArchivesTheRunsFiles) {
  TempDir dir;
  struct Case {
    const char* traceOut;
    const char* dataDump;
    bool archived;
  };
  // Trace output or a data dump is each enough for an archive; with both off there is none.
  for (const Case& c : {Case{"false", "0", false}, Case{"false", "1", true}, Case{"true", "0", true}}) {
    std::string zip, stamp;
    {
      OptimizerScope o;
      ASSERT_NE(o.opt, nullptr);
      ScriptScope s;
      o.opt->setParameter("GENERAL/sTraceDir", dir.path.c_str());
      o.opt->setParameter("GENERAL/bTraceOut", c.traceOut);
      o.opt->setParameter("LIBRARY/nDataDump", c.dataDump);
      o.opt->setParameter("GENERAL/bKeepFilesAfterArchiving", "true");
      stamp = RT::toUtf8(CoreSession::getSession().getTimestamp());
      // The file name carries the session's timestamp, and unrelated.txt does not; only the first
      // is expected in the archive.
      s.script.body = [&] { writeFile(dir.path + "/dump_" + stamp + ".txt", "model dump\n"); };
      writeFile(dir.path + "/unrelated.txt", "keep");
      EXPECT_EQ(o.opt->execute(1), CORE_MAIN_SUCCESS);
      // Asked while the optimizer exists, but the file is looked for after the block, because the
      // archive is written when the optimizer is released.
      zip = dir.path + "/" + o.opt->getZipFileName();
    }
    EXPECT_EQ(::access(zip.c_str(), F_OK) == 0, c.archived) << c.traceOut << c.dataDump;
    if (!c.archived) continue;
    // Python's zipfile and Info-ZIP read the archive; it holds the run's files only.
    const std::string py =
        "/usr/bin/python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; print(' '.join(sorted(z.namelist())))\" '" +
        zip + "' > '" + dir.path + "/names.txt'";
    // testzip reads every member and compares its checksum; a failed assertion makes Python, and
    // with it this call, return a non-zero status.
    ASSERT_EQ(std::system(py.c_str()), 0);
    const std::string names = readFile(dir.path + "/names.txt");
    EXPECT_NE(names.find("dump_" + stamp + ".txt"), std::string::npos) << names;
    EXPECT_EQ(names.find("unrelated"), std::string::npos) << names;
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' > /dev/null").c_str()), 0);
    // The star stands outside the quotes so that the shell expands it; each case starts without
    // the files of an archived one before it.
    std::system(("rm -f '" + dir.path + "'/*").c_str());
  }
}

TEST(ExtOptimizer, NotExportedByTheLibrary) {
  void* lib = ::dlopen(ZFN_Z3RK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  // The other tests use the CreateOptimizer linked into the test program; a lookup by that plain
  // name in the library must find nothing.
  EXPECT_EQ(::dlsym(lib, "CreateOptimizer"), nullptr);
  ::dlclose(lib);
}

}  // namespace ext_optimizer_test
