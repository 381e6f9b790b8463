// Pooled identifiers and the shared-string pool.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MemoryTestEnv.h"
#include "core_common/CoreIdentifier.h"

namespace identifier_test {

using namespace CORE;

namespace {
// Checks that identifiers with equal text share one counted entry in a string pool, and how that
// pool grows, truncates, saturates and releases. Each test gets a fresh pool, which the fixture
// installs through a hook, so entry counts start at zero. The tests compare text pointers to prove
// sharing and read the counter that belongs to a text to follow its references.
class IdentifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
    pool = new CoreSharedStringMgrWithMutexSessionSingleton;
    current = pool;
    // The lambda captures nothing, so it reaches the test's pool through the static pointer, which
    // must be set by the time the hook is called.
    setSharedStringPoolHook([]() -> CoreSharedStringMgrWithMutexSessionSingleton& { return *current; });
  }
  void TearDown() override {
    delete pool;
    setSharedStringPoolHook(nullptr);
    env.unbind();
    env.stop();
  }
  // Finds the counter from the text pointer alone. The call yields a reference, which the
  // saturation test uses to set a count directly.
  unsigned count(const CoreIdentifier& id) { return CoreSharedStringMgr<unsigned, true>::getCounter(id.c_str()); }
  EngineTestEnv env;
  CoreSharedStringMgrWithMutexSessionSingleton* pool = nullptr;
  static inline CoreSharedStringMgrWithMutexSessionSingleton* current = nullptr;
};
}  // namespace

TEST_F(IdentifierTest, EmptyForms) {
  const CoreSharingInfo before = CoreIdentifier::getSharingInfo();
  // A null pointer, an empty literal, an empty CoreString and a zero length all give the same
  // empty identifier, and none of them adds an entry to the storage.
  CoreIdentifier a(static_cast<const CoreChar*>(nullptr)), b(L""), c{CoreString()}, d(L"xyz", 0);
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(a == b && b == c && c == d);
  EXPECT_EQ(pool->storage().size(), 0u);
  const CoreSharingInfo after = CoreIdentifier::getSharingInfo();
  EXPECT_EQ(after.nrOfItems, before.nrOfItems);
  std::wostringstream os;
  os << after;
  // The 131072 bytes are an eighth of a megabyte, so the printed figure is 0 MB.
  EXPECT_EQ(os.str(), L"NrOfStrings: 0 memory: 0 MB avg.shareRate: 1 compression: 0");
  EXPECT_EQ(after.memConsumption, 131072u);
}

TEST_F(IdentifierTest, SharingAndRelease) {
  // The hash multiplies by 33 and adds the next character: 97 * 33 + 98 = 3299, then 3299 * 33 +
  // 99 = 108966.
  EXPECT_EQ((CoreSharedStringMgr<unsigned, true>::hash(L"ab")), 3299u);
  EXPECT_EQ((CoreSharedStringMgr<unsigned, true>::hash(L"abc")), 108966u);
  const CoreChar* p;
  {
    CoreIdentifier a(L"abc"), b(L"abc");
    p = a.c_str();
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(count(a), 2u);
    // The cache slot is the hash modulo 1024: 108966 - 106 * 1024 = 422.
    EXPECT_EQ(pool->cacheEntry(422).second, p);
    // The length is an upper limit: 3 cuts "abcdef" to "abc", while 10 stops at the end of "ab".
    CoreIdentifier cut(L"abcdef", 3), longer(L"ab", 10);
    EXPECT_EQ(cut.c_str(), p);
    EXPECT_EQ(longer, CoreIdentifier(L"ab"));
    EXPECT_TRUE(a == L"abc");
    EXPECT_TRUE(CoreIdentifier(L"x") < CoreIdentifier(L"y"));
    CoreIdentifier copy(a);
    // The four holders are a, b, cut and copy.
    EXPECT_EQ(count(a), 4u);
    copy = a;  // the text it already holds: count unchanged
    EXPECT_EQ(count(a), 4u);
    copy = copy;
    CoreIdentifier moved(std::move(copy));
    // A moved-from identifier holds a null pointer, not the empty text. Streaming it sets the bad
    // bit, but assigning to it makes it usable again.
    EXPECT_EQ(copy.c_str(), nullptr);
    std::wostringstream os;
    os << copy;
    EXPECT_TRUE(os.bad());
    copy = CoreIdentifier(L"again");
    EXPECT_EQ(copy, CoreIdentifier(L"again"));
  }
  EXPECT_EQ(pool->storage().size(), 0u);
  // Releasing the last reference also resets the cache slot to the empty string, so the slot keeps
  // no pointer to a released text.
  EXPECT_EQ(pool->cacheEntry(422).second, pool->emptyString());
}

TEST_F(IdentifierTest, GrowthKeepsIdentifiers) {
  // One-character texts hash to their code, so codes 4096 apart share a bucket.
  std::vector<CoreIdentifier> ids;
  std::vector<std::wstring> texts;
  // Build 33 texts whose hashes differ by multiples of 4096.
  for (int k = 0; k < 33; ++k) {
    std::wstring t(1, static_cast<wchar_t>(0x1000 + 4096 * k));
    texts.push_back(t);
  }
  for (const auto& t : texts) ids.emplace_back(t.c_str());
  // All 33 codes are multiples of 4096 and fall into bucket 0 of 4096. With 32768 buckets they
  // spread over eight, for example 0x1000 into 4096 and 0x8000 into 0.
  EXPECT_EQ(pool->storage().bucketCount(), 32768u);
  EXPECT_TRUE(env.hasMessage(L"Resizing String-Sharing from 4096 to 32768"));
  EXPECT_TRUE(env.hasMessage(L"Resizing String-Sharing done "));
  // Looking a text up again must give the old pointer, since identifiers made before the growth
  // still hold it.
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(CoreIdentifier(texts[i].c_str()).c_str(), ids[i].c_str());
}

TEST_F(IdentifierTest, LongTextsAreMatchedOnTheStoredText) {
  std::wstring longText(100001, L'q');
  CoreIdentifier a(longText.c_str());
  EXPECT_EQ(std::wcslen(a.c_str()), 100000u);
  CoreIdentifier b(longText.c_str());
  EXPECT_EQ(a.c_str(), b.c_str());  // equal inputs share one entry
  std::wstring other = longText;
  other[100000] = L'z';  // differs only beyond the cut: the stored texts are equal
  CoreIdentifier c(other.c_str());
  EXPECT_EQ(c.c_str(), a.c_str());
  // With an explicit length the text is not cut at 100000 characters, so this one becomes a second
  // entry.
  CoreIdentifier whole(longText.c_str(), longText.size());
  EXPECT_EQ(std::wcslen(whole.c_str()), 100001u);
  EXPECT_EQ(pool->storage().size(), 2u);
  a = CoreIdentifier();
  b = CoreIdentifier();
  c = CoreIdentifier();
  whole = CoreIdentifier();
  EXPECT_EQ(pool->storage().size(), 0u);  // every release found its entry
}

TEST_F(IdentifierTest, CountsSaturateInsteadOfWrapping) {
  CoreIdentifier a(L"sat");
  CoreSharedStringMgr<unsigned, true>::getCounter(a.c_str()) = 0xFFFFFFFEu;
  CoreIdentifier b(a);
  EXPECT_EQ(count(a), 0xFFFFFFFFu);
  CoreIdentifier c(a);
  EXPECT_EQ(count(a), 0xFFFFFFFFu);  // no wrap to 0
  c = CoreIdentifier();
  b = CoreIdentifier();
  EXPECT_EQ(count(a), 0xFFFFFFFFu);  // a saturated text stays
  EXPECT_EQ(CoreIdentifier(L"sat").c_str(), a.c_str());
}

TEST_F(IdentifierTest, StreamsAndDump) {
  std::wistringstream is(L"  hello world");
  CoreIdentifier id;
  is >> id;
  EXPECT_EQ(id, CoreIdentifier(L"hello"));
  // Reading from an exhausted stream empties the identifier instead of leaving "hello" in it.
  std::wistringstream empty(L"");
  empty >> id;
  EXPECT_TRUE(id.empty());
  env.messages.clear();
  CoreIdentifier::dumpAllIdentifiers();
  EXPECT_TRUE(env.hasMessage(L"<CoreSharedStringMgr> 1 stored shared strings:\n??? x \"\""));
  CoreIdentifier x(L"x");
  std::wostringstream os;
  os << x;
  EXPECT_EQ(os.str(), L"x");
}

}  // namespace identifier_test
