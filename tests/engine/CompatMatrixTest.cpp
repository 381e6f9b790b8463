// The compatibility matrix: packing on close, re-keying, its text section,
// malformed sections, and the context object's dump round trip.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_combinatorial/CoreCompatMatrix.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreException.h"
#include "core_ctx/CoreContextManager.h"
#include "core_ctx/CoreCtx.h"

namespace compat_matrix_test {

using namespace CORE;

namespace {
std::vector<CoreSizeType> vec(const CoreSizeTypeVector& v) { return {v.begin(), v.end()}; }

// Equal text means equal sizes, index entries and packed cells, so the tests below compare whole
// matrices through it. A CoreCompatMatrix is accepted too, but its name and id have to be checked
// separately.
std::wstring textOf(const CoreCompatMatrixContent& m) {
  std::wostringstream os;
  m.write(os);
  return os.str();
}

// The constructor does the parsing, so building the matrix is enough to raise the error. An empty
// result means the restore went through, which fails any case that expects a message.
std::wstring restoreError(const std::wstring& text) {
  std::wistringstream is(text);
  try {
    CoreCompatMatrixContent m(is);
  } catch (const CoreException& e) {
    return e.getMessage();
  }
  return L"";
}

// Needs a live session, so a SessionTestScope must exist before the call. The test gives the
// context back with removeContext.
CoreBasicCtx& newCtx() {
  auto* c = new CoreBasicCtx();
  CoreSession::getSession().getSessionSingleton<CoreSuperVisor>().insertContext(*c);
  return *c;
}
}  // namespace

TEST(CompatMatrix, DocumentedExampleTextAndValues) {
  SessionTestScope scope;
  CoreCompatMatrixContent m(2, 3, true);
  m.set(1, 2, false);
  m.close();
  // Second-side groups 0 and 1 have no exceptions and share packed column 0, while group 2 gets
  // column 1. The pair (1, 2) thus lands on row 1, column 1, the single 0 cell.
  EXPECT_EQ(textOf(m), L"CompatMatrix\nIdx1\t2\t0\t1\nIdx2\t3\t0\t0\t1\nRows\t2\tCols\t2\n1 1 \n1 0 \n");
  EXPECT_FALSE(m.get(1, 2));
  EXPECT_TRUE(m.get(0, 2));
  EXPECT_TRUE(m.get(1, 1));
  EXPECT_TRUE(m.haveIdenticalCompat2(0, 1));
  EXPECT_FALSE(m.haveIdenticalCompat2(1, 2));
  EXPECT_FALSE(m.isCompletelyTrue());
}

TEST(CompatMatrix, PackingSharesRowsAndColumns) {
  SessionTestScope scope;
  // Groups 1 and 3 have the same exceptions {0, 2}; group 2 has {2}; 0 none.
  CoreCompatMatrixContent m(4, 3, false);
  for (CoreCharGroupId a : {1u, 3u}) {
    m.set(a, 0, true);
    m.set(a, 2, true);
  }
  m.set(2, 2, true);
  EXPECT_TRUE(m.getInternalMapping1().empty());  // open
  m.close();
  // Row 0 is the row without exceptions, here that of group 0. Groups 1 and 3 share row 1, so four
  // groups need three rows.
  EXPECT_EQ(vec(m.getInternalMapping1()), (std::vector<CoreSizeType>{0, 1, 2, 1}));
  // Column 0 is an exception in row 1 only, column 2 in rows 1 and 2, column 1 nowhere.
  EXPECT_EQ(vec(m.getInternalMapping2()), (std::vector<CoreSizeType>{1, 0, 2}));
  EXPECT_EQ(m.getNrOfRows(), 3u);
  EXPECT_EQ(m.getNrOfCols(), 3u);
  // Each read goes through both mappings: get(3, 0) uses row 1 and column 1, the same cell as
  // get(1, 0).
  for (CoreCharGroupId a = 0; a < 4; ++a)
    for (CoreCharGroupId b = 0; b < 3; ++b) {
      const bool expected = (a == 1 || a == 3) ? b != 1 : (a == 2 && b == 2);
      EXPECT_EQ(m.get(a, b), expected) << a << "," << b;
    }
  m.set(0, 0, true);  // closed: no effect
  EXPECT_FALSE(m.get(0, 0));
}

TEST(CompatMatrix, DefaultsSizesAndExceptionsSetBack) {
  SessionTestScope scope;
  for (bool def : {true, false}) {
    CoreCompatMatrixContent m(0, 0, def);
    // The constructor raises a size of 0 to 1, so the pair (0, 0) exists even here.
    EXPECT_EQ(m.getSize1(), 1u);
    EXPECT_EQ(m.getSize2(), 1u);
    m.set(0, 0, def);  // the default: nothing recorded
    m.close();
    EXPECT_EQ(m.getNrOfRows(), 1u);
    EXPECT_EQ(m.getNrOfCols(), 1u);
    EXPECT_EQ(m.isCompletelyTrue(), def);
  }
  // An exception stays recorded when the pair is set to the default later.
  CoreCompatMatrixContent m(3, 3, true);
  m.set(1, 1, false);
  m.set(1, 1, true);
  m.set(7, 1, false);  // past the sizes: ignored
  EXPECT_FALSE(m.get(1, 1));
  m.close();
  EXPECT_FALSE(m.isCompletelyTrue());
  EXPECT_FALSE(m.get(1, 1));
  EXPECT_TRUE(m.get(1, 0));
  // The lone exception (1, 1) splits each side in two: group 1 gets packed index 1, groups 0 and 2
  // share 0.
  EXPECT_EQ(vec(m.getInternalMapping1()), (std::vector<CoreSizeType>{0, 1, 0}));
  EXPECT_EQ(vec(m.getInternalMapping2()), (std::vector<CoreSizeType>{0, 1, 0}));
}

TEST(CompatMatrix, ChangeMappingFirstOldGroupWins) {
  SessionTestScope scope;
  CoreCompatMatrixContent m(3, 2, true);
  m.set(0, 1, false);
  m.set(2, 0, false);
  m.changeMapping1(CoreCharGroupIdVector{2, 2, 0});  // open: nothing
  m.close();
  // Group 1 has no exceptions and takes row 0, although group 0 comes before it.
  ASSERT_EQ(vec(m.getInternalMapping1()), (std::vector<CoreSizeType>{1, 0, 2}));
  // Entry k is the new number of old group k. Old groups 0 and 1 both become 2, and old 0 wins
  // with its row 1. Old group 2 becomes 0 and brings row 2. No old group becomes 1, which ends up
  // with row 0.
  m.changeMapping1(CoreCharGroupIdVector{2, 2, 0});
  EXPECT_EQ(m.getSize1(), 3u);
  EXPECT_EQ(vec(m.getInternalMapping1()), (std::vector<CoreSizeType>{2, 0, 1}));
  EXPECT_FALSE(m.get(2, 1));  // old group 0
  EXPECT_FALSE(m.get(0, 0));  // old group 2
  // The second side has two groups, but the vector has only one entry.
  EXPECT_THROW(m.changeMapping2(CoreCharGroupIdVector{0}), CoreException);
}

// Re-keying holds the new index and its flags of taken groups at the same
// time, both from the session's memory.
TEST(CompatMatrix, ReKeyingWorksInTheSessionsMemory) {
  SessionTestScope scope;
  const CoreSizeType n = CoreSizeType(1) << 20;
  CoreCompatMatrixContent m(n, 1, true);
  m.set(3, 0, false);
  m.close();
  CoreCharGroupIdVector groups(std::size_t(n), 0);
  // Reverses the numbering, so each new group is taken exactly once. The exception of old group 3
  // moves to n - 4, and group 3 now shows old group n - 4, which has none.
  for (CoreSizeType k = 0; k < n; ++k) groups[std::size_t(k)] = CoreCharGroupId(n - 1 - k);
  CoreMemoryManager& mm = CoreMemoryManager::get();
  // Read once groups is filled, so whatever that vector takes is already in the baseline.
  const CoreSizeType before = mm.getAllocatedMemorySize();
  m.changeMapping1(groups);
  // Per group, one CoreSizeType for the new index and one byte for its flag.
  EXPECT_GE(mm.getAllocatedMemorySizePeak(), before + n * (sizeof(CoreSizeType) + 1));
  EXPECT_FALSE(m.get(CoreCharGroupId(n - 4), 0));
  EXPECT_TRUE(m.get(3, 0));
}

TEST(CompatMatrix, RestoreRoundTripAndMalformedSections) {
  SessionTestScope scope;
  CoreCompatMatrixContent m(4, 3, false);
  m.set(1, 0, true);
  m.set(3, 2, true);
  m.close();
  const std::wstring text = textOf(m);
  std::wistringstream is(text);
  CoreCompatMatrixContent r(is);
  EXPECT_EQ(textOf(r), text);
  EXPECT_TRUE(r.isClosed());
  EXPECT_TRUE(r.get(3, 2));

  // Any whitespace separates the tokens. A lower-case m is read as size 0 with no entries after
  // it, so a restored matrix can have a size the sizing constructor never gives. The upper-case M
  // below is an overflow.
  std::wistringstream empty(L"CompatMatrix Idx1 m Idx2 m Rows 1 Cols 1 1");
  CoreCompatMatrixContent e(empty);
  EXPECT_EQ(e.getSize1(), 0u);
  // The answer comes from the one packed cell, which is 1, even though no group refers to it.
  EXPECT_TRUE(e.isCompletelyTrue());

  struct Case {
    const wchar_t* text;
    const wchar_t* error;
  };
  // The whole message is compared, so each text must fail at the intended check. Index entry 5 is
  // out of range because Rows is 2, a count that comes after the index in the text. The short
  // dumps give two of 1000000 index entries and three of four cells.
  const Case cases[] = {
      {L"CompatMatrix Idx1 X", L"overflow in m_size1 on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 M", L"overflow in m_size1 on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 1 0 Idx2 3000000000000000000 0", L"overflow in m_size2 on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 1 0 Idx2 1 0 Rows X Cols 1", L"overflow in maxIdx1 on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 1 0 Idx2 1 0 Rows 1 Cols X", L"overflow in maxIdx2 on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 2 0 5 Idx2 1 0 Rows 2 Cols 1 1 1", L"index out of range on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 1000000 0 0", L"short dump on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 1 0 Idx2 1 0 Rows 2 Cols 2 1 0 1", L"short dump on CoreCompatMatrix restore!"},
      {L"CompatMatrix Idx1 1 0 Idx2 1 0 Rows 1 Cols 1 7", L"bad cell on CoreCompatMatrix restore!"},
      {L"", L"short dump on CoreCompatMatrix restore!"},
  };
  for (const Case& c : cases) EXPECT_EQ(restoreError(c.text), c.error) << std::wstring(c.text).c_str();
}

TEST(CompatMatrix, ContextObjectDumpRoundTripAndCopy) {
  SessionTestScope scope;
  (void)CoreCompatMatrix::ClassInfo();
  CoreBasicCtx& a = newCtx();
  // The matrix is closed before it is dumped, since the text holds the packed form that close
  // builds.
  auto* m = new CoreCompatMatrix(2, 3, true, CoreIdentifier(L"compat"), a);
  m->set(1, 2, false);
  m->close();
  a.add(*m);
  EXPECT_EQ(m->getClassInfo()->getShortClassName(), L"CompatMatrix");
  std::wostringstream os;
  ASSERT_TRUE(a.dump(os, true));

  CoreBasicCtx& b = newCtx();
  std::wistringstream is(os.str());
  ASSERT_TRUE(b.restore(is, false));
  CoreCtxConstIterator it(b);
  ASSERT_TRUE(it.ok());
  // The cast checks that restore rebuilt the right class from the dump; the assertion after it
  // guards the dereferences of back.
  const auto* back = dynamic_cast<const CoreCompatMatrix*>(*it);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getName(), CoreIdentifier(L"compat"));
  EXPECT_EQ(textOf(*back), textOf(*m));

  CoreBasicCtx& c = newCtx();
  CoreObject* copy = m->copy(c, true);
  // The copy has the same id as m, which context a already holds, and goes into a context of its
  // own.
  EXPECT_EQ(copy->getId(), m->getId());
  EXPECT_EQ(textOf(*dynamic_cast<CoreCompatMatrix*>(copy)), textOf(*m));
  c.add(*copy);
  // Comes last because the matrices in these contexts are read up to this point.
  for (CoreBasicCtx* ctx : {&a, &b, &c}) scope.superVisor().GetCtxMgr()->removeContext(*ctx);
}

}  // namespace compat_matrix_test
