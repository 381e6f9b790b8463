// The allocator tree: children, accounting, arrays, counted objects.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "qtk/allocator.h"
#include "qtk/containers.h"
#include "qtk/exception.h"
#include "qtk/string.h"
#include "../support/JobCapture.h"
#include "../support/SettledResident.h"

namespace allocator_test {

namespace {

qtk::refcounted_handle<qtk::allocator> child(const char* name) {
  int options = 0;
  return qtk::allocator::global_allocator().create_child(name, options, 3);
}

// A handle is just the allocator's address (plug-ins keep it in an 8-byte slot).
static_assert(sizeof(qtk::refcounted_handle<qtk::allocator>) == 8);

TEST(AllocatorTree, ChildrenCountBytesAndEnd) {
  auto& root = qtk::allocator::global_allocator();
  EXPECT_EQ(&root, &qtk::allocator::adaptor_allocator());
  const auto aliveBefore = root.children_alive();
  {
    auto lib = child("KIBAllocator");
    EXPECT_STREQ("KIBAllocator", lib->name());
    EXPECT_EQ(&root, lib->parent());
    int options = 0;
    auto sub = lib->create_child("KIBKmeansAllocator", options, 3);
    EXPECT_EQ(1u, lib->children_alive());
    void* p = sub->allocate(1000, 64);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 64);
    EXPECT_EQ(1000u, sub->bytes_in_use());
    EXPECT_EQ(1000u, lib->bytes_in_use());  // children count toward their parent
    void* q = sub->allocate(24);
    EXPECT_EQ(sub.get(), qtk::allocator::owner_of(q));
    EXPECT_EQ(24u, qtk::allocator::block_size(q));
    lib->deallocate(p);  // any node frees any block
    sub->deallocate(q);
    EXPECT_EQ(0u, sub->bytes_in_use());
    EXPECT_EQ(1024u, sub->peak_bytes());
    auto copy = sub;  // handle copy adds a reference
    sub.reset();
    EXPECT_EQ(1u, lib->children_alive());
    copy.reset();
    EXPECT_EQ(0u, lib->children_alive());
  }
  EXPECT_EQ(aliveBefore, root.children_alive());
}

TEST(AllocatorTree, BlocksKeepTheirNodeAlive) {
  auto a = child("Short");
  qtk::allocator* raw = a.get();
  void* p = a->allocate(10);
  a.reset();  // the last handle goes, the block keeps the node
  EXPECT_EQ(raw, qtk::allocator::owner_of(p));
  EXPECT_EQ(10u, raw->bytes_in_use());
  qtk::allocator::global_allocator().deallocate(p);  // ends the node
}

TEST(AllocatorTree, ConcurrentAccountingIsExact) {
  auto a = child("Concurrent");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        void* p = a->allocate(32);
        a->deallocate(p);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(0u, a->bytes_in_use());
  EXPECT_EQ(0u, a->live_blocks());
  EXPECT_GE(a->peak_bytes(), 32u);
  EXPECT_LE(a->peak_bytes(), 4u * 32u);
}

TEST(AllocatorTree, ExhaustionRaisesBadAlloc) {
  auto a = child("Tiny");
  a->set_limit(64);
  void* p = a->allocate(64);
  EXPECT_THROW(a->allocate(1), qtk::bad_alloc);
  a->deallocate(p);
  EXPECT_THROW(a->allocate(static_cast<std::size_t>(-1) / 2), qtk::bad_alloc);
  a->set_limit(0);
  qtk::vector<int> v(*a);
  v.resize(10);
  EXPECT_EQ(40u, a->bytes_in_use());
}

// What a caller may still take: at most what the process can take; a node's
// limit less what the node holds; the host's limit (the root's) less what
// the whole process holds, so concurrent calls share it.
TEST(AllocatorTree, MemoryAvailableSharesTheLimits) {
  qtk::allocator& root = qtk::allocator::global_allocator();
  const std::uint64_t process = qtk::process_memory_available();
  EXPECT_GT(process, 0u);
  EXPECT_GT(qtk::process_resident_bytes(), 0u);
  auto a = child("Limited");
  EXPECT_LE(a->memory_available(), process + (std::uint64_t{64} << 20));  // the machine moves meanwhile
  a->set_limit(std::uint64_t{1} << 20);
  void* p = a->allocate(std::uint64_t{1} << 18);
  EXPECT_EQ(a->memory_available(), (std::uint64_t{1} << 20) - (std::uint64_t{1} << 18));
  a->deallocate(p);
  a->set_limit(0);
  const std::uint64_t before = root.limit();
  const std::uint64_t resident = zfntest::settledResidentBytes();
  root.set_limit(resident + (std::uint64_t{256} << 20));
  // another call's 64 MiB leave the rest to this one
  auto other = child("OtherCall");
  void* held = other->allocate(std::uint64_t{64} << 20);
  std::memset(held, 1, std::uint64_t{64} << 20);
  const std::uint64_t left = a->memory_available();
  EXPECT_LE(left, std::uint64_t{192} << 20);
  EXPECT_GT(left, std::uint64_t{100} << 20);
  other->deallocate(held);
  root.set_limit(before);
}

// The report: every node made while it is on, with its path, its peak and
// its bytes at the end (when it ended, for a node gone since); what a node's
// children take counts for the node too.
TEST(AllocatorReport, PathsPeaksAndEndBytes) {
  qtk::allocator* keptRaw = nullptr;
  qtk::refcounted_handle<qtk::allocator> kept;
  void* keptBlock = nullptr;
  const auto report = zfntest::allocatorReportOf([&] {
    auto area = child("ReportArea");
    int options = 0;
    {
      auto work = area->create_child("ReportWork", options, 3);
      qtk::vector<double> v(*work);
      v.assign(100, 1.0);  // 800 bytes
      void* p = work->allocate(200);
      work->deallocate(p);
    }
    kept = area->create_child("ReportKept", options, 3);
    keptRaw = kept.get();
    keptBlock = kept->allocate(48);
    auto empty = area->create_child("ReportEmpty", options, 3);
  });
  ASSERT_EQ(4u, report.size());
  struct Expected {
    const char* path;
    const char* name;
    std::uint64_t peak;
    std::uint64_t end;
    bool destroyed;
  };
  const Expected expected[] = {
      {"GlobalAllocator/ReportArea", "ReportArea", 1000, 48, false},  // the kept child keeps it
      {"GlobalAllocator/ReportArea/ReportWork", "ReportWork", 1000, 0, true},
      {"GlobalAllocator/ReportArea/ReportKept", "ReportKept", 48, 48, false},
      {"GlobalAllocator/ReportArea/ReportEmpty", "ReportEmpty", 0, 0, true},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(expected[i].path, report[i].path);
    EXPECT_EQ(expected[i].name, report[i].name);
    EXPECT_EQ(expected[i].end, report[i].endBytes);
    EXPECT_EQ(expected[i].destroyed, report[i].destroyed);
  }
  // peaks: the work node held 800 + 200 at once; the area also the kept 48
  EXPECT_EQ(1000u, report[1].peakBytes);
  EXPECT_EQ(1000u, report[0].peakBytes);
  EXPECT_EQ(48u, report[2].peakBytes);
  EXPECT_EQ(0u, report[3].peakBytes);
  EXPECT_TRUE(zfntest::holdsBytes(report, "ReportWork"));
  EXPECT_FALSE(zfntest::holdsBytes(report, "ReportEmpty"));
  // the names stay readable as before
  const auto names = zfntest::allocatorsOf([] { auto a = child("NamesOnly"); });
  EXPECT_EQ(std::vector<std::string>{"NamesOnly"}, names);
  EXPECT_EQ(keptRaw, qtk::allocator::owner_of(keptBlock));
  kept->deallocate(keptBlock);
  kept.reset();
}

// Nodes made before the report that take memory while it is on are listed
// apart, in the order of their paths, with the most bytes they held since the
// report began (not their peak of before) and their bytes at the end; a node
// that only gives memory back is not listed.
TEST(AllocatorReport, NodesMadeBeforeItThatTakeMemory) {
  auto before = child("BeforeArea");
  int options = 0;
  auto busy = before->create_child("BeforeBusy", options, 3);
  auto idle = before->create_child("BeforeIdle", options, 3);
  auto gone = before->create_child("BeforeGone", options, 3);
  void* old = busy->allocate(5000);  // a peak before the report
  void* freed = idle->allocate(64);
  busy->deallocate(old);
  std::vector<zfnhost::test::AllocatorRecord> used;
  void* kept = nullptr;
  const auto made = zfntest::allocatorLogOf(
      [&] {
        kept = busy->allocate(300);
        void* q = busy->allocate(100);
        busy->deallocate(q);
        idle->deallocate(freed);
        gone->deallocate(gone->allocate(40));
        gone.reset();
        auto fresh = before->create_child("MadeDuring", options, 3);
        fresh->deallocate(fresh->allocate(8));
      },
      [&] {
        used = zfnhost::test::allocatorsUsedReport();
        return zfnhost::test::allocatorReport();
      });
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ("MadeDuring", made[0].name);
  std::vector<std::string> paths;
  for (const auto& r : used)
    if (r.path.find("BeforeArea") != std::string::npos || r.path == "GlobalAllocator") paths.push_back(r.path);
  const std::vector<std::string> expected = {"GlobalAllocator", "GlobalAllocator/BeforeArea",
                                             "GlobalAllocator/BeforeArea/BeforeBusy",
                                             "GlobalAllocator/BeforeArea/BeforeGone"};
  EXPECT_EQ(expected, paths);
  for (const auto& r : used) {
    SCOPED_TRACE(r.path);
    if (r.name == "BeforeBusy") {
      EXPECT_EQ(400u, r.peakBytes);  // 300 + 100 at once, not the 5000 of before
      EXPECT_EQ(300u, r.endBytes);
      EXPECT_FALSE(r.destroyed);
    } else if (r.name == "BeforeGone") {
      EXPECT_EQ(40u, r.peakBytes);
      EXPECT_EQ(0u, r.endBytes);
      EXPECT_TRUE(r.destroyed);
    } else if (r.name == "BeforeArea") {
      EXPECT_GE(r.peakBytes, 400u);
      EXPECT_EQ(300u, r.endBytes);
    }
  }
  // the next report starts afresh
  EXPECT_TRUE(zfntest::allocatorLogOf([] {}, [] { return zfnhost::test::allocatorsUsedReport(); }).empty());
  busy->deallocate(kept);
}

// The host's memory limit sits on the root: blocks of any node below count
// toward it and are refused past it.
TEST(AllocatorReport, RootLimitCountsEveryNode) {
  qtk::allocator& root = qtk::allocator::global_allocator();
  const std::uint64_t before = root.limit();
  auto area = child("LimitArea");
  int options = 0;
  auto work = area->create_child("LimitWork", options, 3);
  root.set_limit(root.bytes_in_use() + 4096);
  void* p = work->allocate(4000);
  EXPECT_THROW(work->allocate(200), qtk::bad_alloc);
  {
    qtk::vector<char> v(*work);
    EXPECT_THROW(v.resize(200), qtk::bad_alloc);
  }
  work->deallocate(p);
  void* q = work->allocate(200);
  work->deallocate(q);
  root.set_limit(before);
}

struct Counted {
  static inline int alive = 0;
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
  int value;
};

TEST(AllocatorArrays, HeaderHoldsOwnerAndCount) {
  auto a = child("Arrays");
  Counted* arr = qtk::construct_array<Counted>(*a, 5, 7);
  EXPECT_EQ(5, Counted::alive);
  const qtk::array_header& h = qtk::get_array_header(arr);
  EXPECT_EQ(a.get(), h.owner);
  EXPECT_EQ(5u, h.count);
  // The 16 bytes in front of the first element, read as a plug-in would.
  auto* words = reinterpret_cast<void* const*>(arr);
  EXPECT_EQ(static_cast<void*>(a.get()), words[-2]);
  EXPECT_EQ(5u, reinterpret_cast<const std::size_t*>(arr)[-1]);
  EXPECT_EQ(7, arr[4].value);
  qtk::destroy_array(arr);
  EXPECT_EQ(0, Counted::alive);
  EXPECT_EQ(0u, a->bytes_in_use());
}

class Node : public qtk::allocated_refcounted {
public:
  Node(qtk::allocator& a, int v) : qtk::allocated_refcounted(a), value(v) { ++alive; }
  Node(const Node& o) : qtk::allocated_refcounted(o), value(o.value) { ++alive; }
  ~Node() override { --alive; }
  static inline int alive = 0;
  int value;
};

TEST(AllocatorCounted, ReleaseAtZeroFreesThroughOwner) {
  auto a = child("Nodes");
  Node* n = qtk::create_refcounted<Node>(*a, 3);
  EXPECT_EQ(0, n->reference_count());
  n->addReference();
  n->addReferences(2);
  EXPECT_EQ(3, n->reference_count());
  n->release();
  n->release();
  EXPECT_EQ(1, Node::alive);
  n->release();
  EXPECT_EQ(0, Node::alive);
  EXPECT_EQ(0u, a->bytes_in_use());
}

TEST(AllocatorSmartPtr, SharedCountAndPolymorphicCopies) {
  auto a = child("Smart");
  {
    qtk::smart_ptr<Counted> p = qtk::make_smart<Counted>(*a, 9);
    EXPECT_EQ(1, p.use_count());
    EXPECT_EQ(a.get(), p.get_allocator());
    std::vector<qtk::smart_ptr<Counted>> copies(50, p);
    EXPECT_EQ(51, p.use_count());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([p] {
        for (int i = 0; i < 1000; ++i) {
          qtk::smart_ptr<Counted> c = p;
        }
      });
    for (auto& t : threads) t.join();
    copies.clear();
    EXPECT_EQ(1, p.use_count());
    EXPECT_EQ(1, Counted::alive);
  }
  EXPECT_EQ(0, Counted::alive);
  EXPECT_EQ(0u, a->bytes_in_use());

  struct Base {
    virtual ~Base() = default;
  };
  struct Derived : Base {
    int x = 4;
  };
  qtk::smart_ptr<Base> b = qtk::make_smart<Derived>(*a);
  auto d = b.dynamic_pointer_cast<Derived>();
  ASSERT_TRUE(d);
  EXPECT_EQ(4, d->x);
  EXPECT_EQ(2, b.use_count());
}

TEST(AllocatorStrings, ContainersAndStringsUseTheirAllocator) {
  auto a = child("Texts");
  {
    qtk::string s(std::string_view("a text long enough to leave the small buffer"), *a);
    EXPECT_GT(a->bytes_in_use(), 0u);
    qtk_adp::map<int, int> m(*a);
    m[1] = 2;
  }
  EXPECT_EQ(0u, a->bytes_in_use());
}

}  // namespace

}  // namespace allocator_test
