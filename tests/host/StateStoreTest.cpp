// The host's state store reached through ZFNBase: creation (host or caller
// id), shared and exclusive handles, duplicates, deletion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "Execution/Context.h"
#include "ZFN/ZFNBase.h"
#include "qtk/allocator.h"

namespace state_store_test {

namespace {

// Walks states through their life in the host's store: created under an exclusive handle, filled
// with one object, shared or locked, then deleted. Area installs the host functions that these
// calls go through, and buildAndAttach supplies the object. The store outlives a single test, so
// tests use their own ids and delete what they attach. This counter grows with each TestState
// destructor; tests therefore compare it with a value read beforehand.
std::atomic<int> g_destroyed{0};

struct TestState : ZFNState {
  explicit TestState(int v) : value(v) {}
  ~TestState() override { g_destroyed.fetch_add(1); }
  int value;
};
// A second state class, used to ask for an existing id under the wrong type.
struct OtherState : ZFNState {};

struct Area : ZFNBase {
  Area() { zfnhost::fillZFNBase(this); }
};

// Builds the object from the handle's allocator and attaches it.
template <class T, class... A>
T* buildAndAttach(ZFNStateExclusivePtr<T>& h, A... args) {
  // The object is built in memory from the handle's allocator and remembers that allocator,
  // because once attached it is the store that destroys it later.
  qtk::allocator& a = h.allocator();
  void* mem = a.allocate(sizeof(T), alignof(T));
  T* obj = new (mem) T(args...);
  obj->m_allocator = &a;
  if (!h.attach(obj)) {
    // A refused attach leaves ownership here. The object came from placement new, so it is
    // destroyed and its memory returned in two steps.
    obj->~T();
    a.deallocate(mem);
    return nullptr;
  }
  return obj;
}

}  // namespace

TEST(StateStore, ZeroBaseRefusesStateOperations) {
  // Without fillZFNBase the function slots stay null, and a state call raises an exception.
  struct Bare : ZFNBase {
  } bare;
  EXPECT_THROW(bare.GetStateShared<TestState>("x"), tulm::ZFNTech::ZFNException);
  EXPECT_EQ(nullptr, bare.AssignRunId);
  EXPECT_EQ(nullptr, bare.progressHook());
}

TEST(StateStore, CreateWithHostIdThenShareAndDelete) {
  Area area;
  auto& alloc = qtk::allocator::global_allocator();
  std::string id;
  {
    auto h = area.CreateState<TestState>("description", alloc);
    ASSERT_TRUE(h.IsValid());
    // A new handle is valid but empty until an object is attached.
    EXPECT_EQ(nullptr, h.get());
    TestState* obj = buildAndAttach(h, 7);
    ASSERT_NE(nullptr, obj);
    EXPECT_EQ(obj, h.get());
    // Copied into a string because the id is needed after the handle has been released.
    id = obj->getStateId();
    EXPECT_EQ(36u, id.size()) << "a UUID text";
    EXPECT_STRNE("", obj->getStateHint());
    EXPECT_STRNE("", obj->getStateHost());
    EXPECT_STRNE("", obj->getStatePort());
    EXPECT_FALSE(h.attach(obj)) << "a state takes one object";
    // Ends exclusive access but keeps the state; the shared requests below would otherwise come
    // back empty.
    h.release();
    EXPECT_FALSE(h.IsValid());
  }
  auto s1 = area.GetStateShared<TestState>(id);
  ASSERT_TRUE(s1.IsValid());
  auto s2 = area.GetStateShared<TestState>(std::string(id));
  auto s3 = s1;  // copies count as readers too
  EXPECT_EQ(7, s1->value);
  EXPECT_EQ(s1.get(), s2.get());
  EXPECT_EQ(s1.get(), s3.get());
  EXPECT_FALSE(area.GetStateShared<OtherState>(id).IsValid()) << "another class sees nothing";
  // All three readers must go first: while one of them is held, an exclusive request from this
  // session returns an empty handle.
  s1.reset();
  s2.reset();
  s3.reset();
  int before = g_destroyed.load();
  auto x = area.GetStateExclusive<TestState>(id);
  ASSERT_TRUE(x.IsValid());
  // Deletes the state, destroys its object and empties the handle passed in.
  EXPECT_TRUE(area.DeleteState(x));
  EXPECT_FALSE(x.IsValid());
  EXPECT_EQ(before + 1, g_destroyed.load());
  EXPECT_FALSE(area.GetStateShared<TestState>(id).IsValid());
  EXPECT_FALSE(area.GetStateExclusive<TestState>(id).IsValid());
}

TEST(StateStore, GeneratedIdsAreUnique) {
  Area area;
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    auto h = area.CreateState<TestState>("d", qtk::allocator::global_allocator());
    TestState* obj = buildAndAttach(h, i);
    ASSERT_NE(nullptr, obj);
    ids.insert(obj->getStateId());
    // Each state is gone before the next is created, so ids must also differ from those no longer
    // in use.
    EXPECT_TRUE(area.DeleteState(h));
  }
  EXPECT_EQ(50u, ids.size());
}

TEST(StateStore, DuplicateIdRaisesAtOnce) {
  Area area;
  auto& alloc = qtk::allocator::global_allocator();
  auto h = area.CreateState<TestState>(std::string("dup-id"), "d", alloc);
  ASSERT_TRUE(h.IsValid());
  // Being created (no object yet): not visible, and a second creation fails.
  EXPECT_FALSE(area.GetStateShared<TestState>("dup-id").IsValid());
  // The id is reserved from CreateState on, not from attach.
  EXPECT_THROW(area.CreateState<TestState>("dup-id", "d", alloc), ZFNState::DuplicateIdError);
  ASSERT_NE(nullptr, buildAndAttach(h, 1));
  h.release();
  try {
    area.CreateState<TestState>("dup-id", "d", alloc);
    FAIL() << "duplicate accepted";
  } catch (const ZFNState::DuplicateIdError& e) {
    EXPECT_STREQ("dup-id", e.id());
  }
  // Removes the state, so that the fixed id does not stay in the store.
  auto x = area.GetStateExclusive<TestState>("dup-id");
  EXPECT_TRUE(area.DeleteState(x));
}

TEST(StateStore, AbandonedCreationLeavesNothing) {
  Area area;
  {
    auto h = area.CreateState<TestState>("gone", "d", qtk::allocator::global_allocator());
    ASSERT_TRUE(h.IsValid());
  }  // released without an object
  // Would raise DuplicateIdError if the unfinished creation had kept the id.
  auto again = area.CreateState<TestState>("gone", "d", qtk::allocator::global_allocator());
  EXPECT_TRUE(again.IsValid());
}

TEST(StateStore, ExclusiveWaitsForReadersFromOtherSessions) {
  Area area;
  {
    auto h = area.CreateState<TestState>("shared-excl", "d", qtk::allocator::global_allocator());
    ASSERT_NE(nullptr, buildAndAttach(h, 3));
  }
  auto reader = area.GetStateShared<TestState>("shared-excl");
  ASSERT_TRUE(reader.IsValid());
  // The same session asking for exclusive access would wait for itself: empty.
  EXPECT_FALSE(area.GetStateExclusive<TestState>("shared-excl").IsValid());

  std::atomic<bool> gotExclusive{false};
  // The other thread counts as a session of its own, so its request waits where the one above came
  // back empty.
  std::thread other([&] {
    Execution::Context::createSelf();
    auto x = area.GetStateExclusive<TestState>("shared-excl");
    gotExclusive.store(x.IsValid());
    if (x.IsValid()) area.DeleteState(x);
  });
  // Gives the thread time to reach the wait. If it starts late, the flag is still false and the
  // check holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(gotExclusive.load()) << "exclusive waits while a reader holds the state";
  EXPECT_EQ(3, reader->value);
  // Must come before join: the thread cannot finish while this reader exists.
  reader.reset();
  other.join();
  EXPECT_TRUE(gotExclusive.load());
  EXPECT_FALSE(area.GetStateShared<TestState>("shared-excl").IsValid());
}

TEST(StateStore, ClearStatesDestroysUnheldStates) {
  Area area;
  int before = g_destroyed.load();
  for (int i = 0; i < 3; ++i) {
    // The handle ends with each turn of the loop, so none of the three states is held when
    // clearStates runs.
    auto h = area.CreateState<TestState>("d", qtk::allocator::global_allocator());
    ASSERT_NE(nullptr, buildAndAttach(h, i));
  }
  // At least 3, as the store may hold states from elsewhere.
  EXPECT_GE(zfnhost::stateCount(), 3u);
  EXPECT_GE(zfnhost::clearStates(), 3u);
  EXPECT_EQ(0u, zfnhost::stateCount());
  EXPECT_EQ(before + 3, g_destroyed.load());
}

TEST(StateStore, SharedWaitsForAWriterOfAnotherSession) {
  Area area;
  {
    auto h = area.CreateState<TestState>("writer-first", "d", qtk::allocator::global_allocator());
    ASSERT_NE(nullptr, buildAndAttach(h, 1));
  }
  auto writer = area.GetStateExclusive<TestState>("writer-first");
  ASSERT_TRUE(writer.IsValid());
  // The same session asking for a shared handle would wait for itself: empty.
  EXPECT_FALSE(area.GetStateShared<TestState>("writer-first").IsValid());
  // 0 means no answer yet, -1 an empty handle, and any other number is the value read.
  std::atomic<int> seen{0};
  std::thread reader([&] {
    auto s = area.GetStateShared<TestState>("writer-first");
    seen.store(s.IsValid() ? s->value : -1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(0, seen.load()) << "the reader waits while the writer holds the state";
  // Written before the release, so the waiting reader must see 9 and not the 1 the object was
  // built with.
  writer->value = 9;
  writer.release();
  reader.join();
  EXPECT_EQ(9, seen.load());
  auto x = area.GetStateExclusive<TestState>("writer-first");
  EXPECT_TRUE(area.DeleteState(x));
}

}  // namespace state_store_test
