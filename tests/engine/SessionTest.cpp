// Sessions: the global session, thread binding, singletons per session and
// per thread, clearing, the session allocator's callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreThreadPool.h"

namespace session_test {

using namespace CORE;

TEST(Session, GlobalSessionAndThreadBinding) {
  RuntimeTestScope runtime;
  CoreSession* g = CoreSession::getGlobalSession();
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->getName(), L"GlobalSession");
  EXPECT_EQ(getGlobalMode(), library);
  std::thread t([&] {
    EXPECT_FALSE(CoreSession::hasSession());
    CoreSession s(nullptr);
    std::wostringstream os;
    os << s;
    EXPECT_EQ(os.str(), L"[" + std::to_wstring(s.getId()) + L"]");
    CoreSession::setSession(&s);
    EXPECT_EQ(s.getNbOfThreads(), 1u);
    EXPECT_THROW(CoreSession::setSession(&s), std::logic_error);
    CoreSession::setSession(nullptr);
    EXPECT_EQ(&CoreSession::getSession(), g);  // back on the global session
    EXPECT_EQ(s.getNbOfThreads(), 0u);
    CoreSession::setSession(nullptr);  // only the global session: nothing happens
    EXPECT_TRUE(CoreSession::hasGlobalSession());
    s.clear(true, true);
  });
  t.join();
}

TEST(Session, SingletonsPerSessionAndPerThread) {
  SessionTestScope scope;
  std::vector<CoreRunInformationManager*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      CoreSession::setSession(scope.session);
      seen[i] = &CoreSession::getSession().getSessionSingleton<CoreRunInformationManager>();
      CoreSession::setSession(nullptr);
    });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  // Another session has its own.
  std::thread other([&] {
    SessionTestScope mine(L"other");
    EXPECT_NE(&mine.session->getSessionSingleton<CoreRunInformationManager>(), seen[0]);
  });
  other.join();
  // clear(true, true) keeps slots 0 and 1 only.
  scope.session->getSessionSingleton<ThreadPoolSessionSingleton>();
  scope.session->clear(true, true);
  EXPECT_NE(scope.session->peekSingleton(0), nullptr);
  for (unsigned s = 2; s < 64; ++s) EXPECT_EQ(scope.session->peekSingleton(s), nullptr) << s;
}

namespace {
std::atomic<long> g_allocs{0}, g_frees{0};
void* countingAlloc(std::size_t n, const void*, void* user) {
  ++*static_cast<std::atomic<long>*>(user);
  return std::malloc(n);
}
void countingFree(void* p, std::size_t, const void*, void* user) {
  ++*static_cast<std::atomic<long>*>(user);
  std::free(p);
}
}  // namespace

TEST(Session, AllocatorCallbacksCarryTheSessionsMemory) {
  RuntimeTestScope runtime;
  std::thread t([] {
    CoreSession* s = new CoreSession(L"model");
    CoreSession::setSession(s);
    s->getSessionSingleton<SessionAllocator>().setAllocDeallocCallbacks(&countingAlloc, &g_allocs, &countingFree,
                                                                        &g_frees);
    {
      std::vector<int, CoreAllocator<int>> v;
      for (int i = 0; i < 100000; ++i) v.push_back(i);
    }
    s->clear(true, true);
    CoreSession::setSession(nullptr);
    delete s;
  });
  t.join();
  EXPECT_GT(g_allocs.load(), 0);
}

TEST(Session, ClearNeverCollectsTheHeapOfABoundThread) {
  RuntimeTestScope runtime;
  CoreSession* s = new CoreSession(L"shared");
  std::atomic<bool> bound{false}, release{false};
  std::thread worker([&] {
    CoreSession::setSession(s);
    std::vector<int, CoreAllocator<int>> v(1000, 7);
    bound = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(v[999], 7);  // still valid after the clear below
    v.clear();
    v.shrink_to_fit();
    CoreSession::setSession(nullptr);
  });
  while (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s->clear(true, true);  // the worker is still bound: its memory stays
  release = true;
  worker.join();
  delete s;
}

}  // namespace session_test
