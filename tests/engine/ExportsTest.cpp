// The runtime exports of libz3rk, called through dlopen in a loop of load and
// unload, and their buffer contract.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "vorpex_extlib/VorpexExtlib.h"

namespace {

// Loads the runtime library with dlopen and calls it through pointers found with dlsym, as a host
// program would. Exports holds the handle and the pointers: load fills them, and they are valid
// until unload, which a test has to call itself because there is no destructor. The later tests
// look up the model factory directly and solve small models with it. Models are released and
// threads joined before dlclose, since their code lies in the library.
struct Exports {
  void* h = nullptr;
  void (*setTraceLevel)(int) = nullptr;
  void (*setTraceFile)(bool) = nullptr;
  void (*setConsoleOut)(bool) = nullptr;
  int (*releaseIdleThreads)() = nullptr;
  int (*getNrOfThreads)() = nullptr;
  void (*getVersionString)(char*, std::size_t) = nullptr;
  void (*getPatchInfoString)(char*, std::size_t) = nullptr;
  void (*getJExtLibVersion)(char*, std::size_t) = nullptr;
  void (*deleteFileByRetentionPeriod)(int, const char*) = nullptr;

  // F is deduced from the pointer member, so the cast takes whatever signature that member
  // declares; the compiler cannot compare it with the exported function. A failed assertion leaves
  // only this function, not load or the test.
  template <class F>
  void bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(h, name));
    ASSERT_NE(f, nullptr) << name;
  }
  void load() {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are reached only
    // through this handle.
    h = dlopen(ZFN_Z3RK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    bind(setTraceLevel, "setTraceLevel");
    bind(setTraceFile, "setTraceFile");
    bind(setConsoleOut, "setConsoleOut");
    bind(releaseIdleThreads, "releaseIdleThreads");
    bind(getNrOfThreads, "getNrOfThreads");
    bind(getVersionString, "getVersionString");
    bind(getPatchInfoString, "getPatchInfoString");
    bind(getJExtLibVersion, "getJExtLibVersion");
    bind(deleteFileByRetentionPeriod, "deleteFileByRetentionPeriod");
    EXPECT_EQ(dlsym(h, "getVersionStringFormatted"), nullptr);  // C linkage, not exported
  }
  void unload() { EXPECT_EQ(dlclose(h), 0); }
};

}  // namespace

TEST(Exports, LoadCallUnloadInALoop) {
  for (int round = 0; round < 5; ++round) {
    Exports e;
    e.load();
    // A fatal assertion inside load returns from load alone; without this check the test would go
    // on to call null pointers.
    if (HasFatalFailure()) return;
    // The loading thread is bound to the global session.
    EXPECT_EQ(e.getNrOfThreads(), 0);
    EXPECT_EQ(e.releaseIdleThreads(), 0);
    e.setTraceLevel(7);
    e.setTraceLevel(8);
    e.setTraceLevel(-1);
    e.setConsoleOut(false);
    e.setTraceFile(false);
    char buf[256];
    e.getVersionString(buf, sizeof buf);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(buf).rfind("libz3rk.so ", 0), 0u) << buf;
    EXPECT_NE(std::string(buf).find(", Unicode; 13.9"), std::string::npos) << buf;
    char tiny[4] = {'x', 'x', 'x', 'x'};
    // One byte has room for the terminator only; four bytes then hold three characters of
    // "libz3rk.so" and the terminator.
    e.getVersionString(tiny, 1);
    EXPECT_EQ(tiny[0], 0);
    e.getVersionString(tiny, 4);
    EXPECT_STREQ(tiny, "lib");
    // A size of 0 means nothing may be written, so a null buffer has to be accepted.
    e.getVersionString(nullptr, 0);
    e.getPatchInfoString(buf, sizeof buf);
    EXPECT_GT(std::strlen(buf), 0u);
    e.getJExtLibVersion(buf, 16);
    EXPECT_STREQ(buf, "0.7.0");
    // A thread without a session.
    std::thread t([&] {
      EXPECT_EQ(e.getNrOfThreads(), -1);
      EXPECT_EQ(e.releaseIdleThreads(), -1);
      // Filled beforehand, so the empty string below shows that the call wrote to the buffer even
      // without a session.
      char b[16] = "junk";
      e.getJExtLibVersion(b, sizeof b);
      EXPECT_STREQ(b, "");
      e.getPatchInfoString(b, sizeof b);  // works in a temporary session
      EXPECT_GT(std::strlen(b), 0u);
      EXPECT_EQ(e.getNrOfThreads(), 0);  // now bound to the global session
    });
    // The thread runs code of the library and must have ended before the library is unloaded.
    t.join();
    e.unload();
    // Really unloaded: the next round runs the load hook again.
    void* still = dlopen(ZFN_Z3RK_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    // A successful RTLD_NOLOAD open takes another reference, which has to be given back.
    if (still) dlclose(still);
  }
}

// Builds a directory with an old and a new entry of the prefix cpx_, an old one of another name,
// and a cpx_ link to a directory outside. Only the entries with the prefix that are old enough may
// go, and nothing may be deleted through the link.
TEST(Exports, DeleteByRetentionPeriodStaysInsideTheDirectory) {
  Exports e;
  e.load();
  if (HasFatalFailure()) return;
  std::string base = "/tmp/zfn_e2_ret_" + std::to_string(::getpid());
  std::string outside = base + "_outside";
  ::mkdir(base.c_str(), 0700);
  ::mkdir(outside.c_str(), 0700);
  ::mkdir((outside + "/keep").c_str(), 0700);
  ::mkdir((base + "/cpx_old").c_str(), 0700);
  {
    // A file inside makes the directory non-empty, so deleting it has to include its contents. It
    // is written before the ageing below because creating a file renews the directory's
    // modification time.
    FILE* f = std::fopen((base + "/cpx_old/work.txt").c_str(), "w");
    if (f) std::fclose(f);
  }
  ::mkdir((base + "/cpx_new").c_str(), 0700);
  ::mkdir((base + "/other_old").c_str(), 0700);
  ::symlink(outside.c_str(), (base + "/cpx_link").c_str());
  // Age two directories by ten days.
  struct timeval old[2];
  // Ten days are 864000 seconds, well beyond the five days asked for below.
  old[0].tv_sec = old[1].tv_sec = std::time(nullptr) - 10 * 86400;
  old[0].tv_usec = old[1].tv_usec = 0;
  ::utimes((base + "/cpx_old").c_str(), old);
  ::utimes((base + "/other_old").c_str(), old);
  auto exists = [](const std::string& p) {
    struct stat st {};
    // lstat looks at the link itself, so the answer for cpx_link does not depend on its target.
    return ::lstat(p.c_str(), &st) == 0;
  };
  e.deleteFileByRetentionPeriod(-1, base.c_str());  // refused
  EXPECT_TRUE(exists(base + "/cpx_new"));
  e.deleteFileByRetentionPeriod(5, base.c_str());
  EXPECT_FALSE(exists(base + "/cpx_old"));
  EXPECT_TRUE(exists(base + "/cpx_new"));
  EXPECT_TRUE(exists(base + "/other_old"));
  EXPECT_TRUE(exists(base + "/cpx_link"));  // a link is not followed
  EXPECT_TRUE(exists(outside + "/keep"));
  e.deleteFileByRetentionPeriod(0, base.c_str());  // today: also the new one
  EXPECT_FALSE(exists(base + "/cpx_new"));
  EXPECT_TRUE(exists(outside + "/keep"));
  ::unlink((base + "/cpx_link").c_str());
  ::rmdir((base + "/other_old").c_str());
  ::rmdir(base.c_str());
  ::rmdir((outside + "/keep").c_str());
  ::rmdir(outside.c_str());
  e.unload();
}

// The back ends register themselves when the library loads (nothing in the
// runtime's start-up names them): a freshly loaded library solves through its
// default back end, also after an unload and a second load.
TEST(Exports, LoadedLibraryRegistersItsBackEnds) {
  using CreateModel = decltype(&CreateVorpexModel2);
  // The second round shows that registration happens again on a fresh load and does not rely on
  // state left by the first.
  for (int round = 0; round < 2; ++round) {
    void* h = dlopen(ZFN_Z3RK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateModel>(dlsym(h, "CreateVorpexModel2"));
    ASSERT_NE(create, nullptr);
    VORPEX_EXT::VorpexModel2* model =
        create("loaded", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    // max x, 2x <= 7.5, x integer in [0, 10]: 3
    VORPEX_EXT::VorpexVariable* x = model->createVariable(VORPEX_EXT::VorpexVariable::Integer, 0, 10, "x");
    model->createLinearConstraint(VORPEX_EXT::VorpexLinearConstraint::leq, 7.5, "c")->addMonom(2, *x);
    model->createObjective(VORPEX_EXT::VorpexObjective::Maximize, "o")->addMonom(1, *x);
    VORPEX_EXT::VorpexSolverParameters2 parameters;
    const VORPEX_EXT::VorpexSolverResult result = model->solve(parameters);
    EXPECT_EQ(result.solutionStatus, VORPEX_EXT::SOLSTAT_OPTIMAL);
    EXPECT_EQ(x->getPrimalValue(), 3.0);
    // Released while the library is still loaded, because the model's code is part of it.
    model->release();
    EXPECT_EQ(dlclose(h), 0);
  }
}

// A solve through the loaded library logs the version and patch texts as its
// exports give them: the version line shows "libz3rk.so" and the version.
TEST(Exports, SolveLogsTheExportedVersionText) {
  using CreateModel = decltype(&CreateVorpexModel2);
  void* h = dlopen(ZFN_Z3RK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateModel>(dlsym(h, "CreateVorpexModel2"));
  auto version = reinterpret_cast<void (*)(char*, std::size_t)>(dlsym(h, "getVersionString"));
  auto patch = reinterpret_cast<void (*)(char*, std::size_t)>(dlsym(h, "getPatchInfoString"));
  ASSERT_TRUE(create && version && patch);
  std::vector<std::string> lines;
  // Without captures the lambda converts to the plain callback pointer; the vector arrives through
  // data, and each message is copied into a string.
  auto keep = [](int, const char* message, const char*, int, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
  };
  VORPEX_EXT::VorpexModel2* model = create("v", keep, &lines, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(model, nullptr);
  VORPEX_EXT::VorpexVariable* x = model->createVariable(VORPEX_EXT::VorpexVariable::Continuous, 0, 1, "x");
  model->createObjective(VORPEX_EXT::VorpexObjective::Maximize, "o")->addMonom(1, *x);
  model->solve(VORPEX_EXT::VorpexSolverParameters2());
  char v[256] = {}, p[256] = {};
  // Asked after the solve from the same loaded library, so the logged text is compared with what
  // the exports return and not with a fixed version.
  version(v, sizeof v);
  patch(p, sizeof p);
  model->release();
  EXPECT_EQ(std::string(v).rfind("libz3rk.so ", 0), 0u) << v;
  auto said = [&](const std::string& text) {
    // Looks for the text anywhere in a line, so whatever the log puts before or after it does not
    // matter.
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(said(std::string("libz3rk version   : ") + v)) << v;
  EXPECT_TRUE(said(std::string("libz3rk patch info: ") + p)) << p;
  EXPECT_EQ(dlclose(h), 0);
}
