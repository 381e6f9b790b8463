// Engine iterators over the profile (envelopes around the empty and the mapped
// iterator), the base row predicate and typed deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreGeneric.h"
#include "core_common/CoreIterator.h"
#include "core_ctx/CoreObject.h"
#include "core_supervisor/CoreOptions.h"

namespace iterator_envelope_test {

using namespace CORE;

// Checks the engine's iterators over profile sections, keys and subclasses, along with row
// predicates and typed deletion. The iterators share one protocol: ok() tells whether there is a
// current element, ++ advances and * reads it. An iterator over a missing section is never ok,
// tolerates reset, increment and copying, and throws when it is dereferenced.
TEST(IteratorEnvelope, EmptySectionGivesTheEmptyIterator) {
  SessionTestScope scope;
  CoreOptionManager opts;
  KeyValueIterator it = opts.getKeyValueIterator(L"missing");
  EXPECT_FALSE(it.ok());
  it.reset();
  EXPECT_FALSE(it.ok());
  ++it;  // does nothing
  KeyValueIterator copy(it);
  EXPECT_FALSE(copy.ok());
  EXPECT_THROW(*copy, std::logic_error);
}

TEST(IteratorEnvelope, KeysInCaseInsensitiveOrderWithResetAndClone) {
  SessionTestScope scope;
  CoreOptionManager opts;
  opts.setProfileValue(L"sec", L"b", L"2");
  opts.setProfileValue(L"sec", L"A", L"1");
  opts.setProfileValue(L"sec", L"c", L"3");
  // The section was written as "sec" and is found as "SEC", so section names match without regard
  // to case.
  KeyValueIterator it = opts.getKeyValueIterator(L"SEC");
  ASSERT_TRUE(it.ok());
  EXPECT_STREQ((*it).first, L"A");
  EXPECT_STREQ((*it).second, L"1");
  ++it;
  KeyValueIterator clone(it);  // continues from "b" on its own
  ++it;
  EXPECT_STREQ((*it).first, L"c");
  ++it;
  EXPECT_FALSE(it.ok());
  // Advancing the original to its end has not moved the clone, which still stands on "b".
  EXPECT_STREQ((*clone).first, L"b");
  ++clone;
  EXPECT_STREQ((*clone).first, L"c");
  // Reset goes back to the first key even after the iterator has run off the end.
  it.reset();
  ASSERT_TRUE(it.ok());
  EXPECT_STREQ((*it).first, L"A");
}

TEST(IteratorEnvelope, SectionNames) {
  SessionTestScope scope;
  CoreOptionManager opts;
  opts.setProfileValue(L"zeta", L"k", L"v");
  opts.setProfileValue(L"Alpha", L"k", L"v");
  opts.setProfileValue(L"beta", L"k", L"v");
  std::vector<std::wstring> names;
  for (SectionNameIterator it = opts.getSectionNameIterator(); it.ok(); ++it) names.push_back(*it);
  // Names come out sorted without regard to case, not in insertion order. A plain character
  // comparison could not tell the difference here, but the key test above, with "b" set before
  // "A", relies on ordering as well.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"beta", L"zeta"}));
}

TEST(IteratorEnvelope, PredicateAndDelete) {
  struct Row {
    int v;
  };
  struct Positive : CorePredicate<Row> {
    bool isTrue(const Row& r) const override { return r.v > 0; }
  };
  // The base predicate accepts every row, so even -1 passes. Positive narrows that by overriding
  // isTrue.
  CorePredicate<Row> all;
  Positive pos;
  // Calling through the base reference proves that the override is reached by virtual dispatch.
  const CorePredicate<Row>& asBase = pos;
  EXPECT_TRUE(all.isTrue(Row{-1}));
  EXPECT_FALSE(asBase.isTrue(Row{-1}));
  EXPECT_TRUE(asBase.isTrue(Row{2}));
  SessionTestScope scope;
  CoreDelete<std::wstring>(nullptr);  // nothing happens
  std::wstring* s = CoreNew<std::wstring>(L"text");
  CoreDelete(s);
}

TEST(IteratorEnvelope, SubclassesNewestFirst) {
  SessionTestScope scope;
  CoreSuperVisor& sv = scope.superVisor();
  CoreClassInfo* base = sv.addClassInfo(L"IterBase", nullptr, nullptr, L"IB");
  sv.addClassInfo(L"IterFirst", base, nullptr, L"I1");
  sv.addClassInfo(L"IterSecond", base, nullptr, L"I2");
  std::vector<std::wstring> names;
  // The iterator is built from the base class info. IterSecond was registered last and therefore
  // comes first.
  for (CoreSubClassIterator it = *base; it.ok(); ++it) names.push_back((*it)->getClassName().c_str());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"IterSecond", L"IterFirst"}));
}

}  // namespace iterator_envelope_test
