/*
 * Collects exceptions to a default value as pairs of groups, then compresses them so that groups
 * behaving alike share one row or column. While the matrix is open, set feeds an ordered pair set
 * and get searches it. close turns that set into two index vectors and a small cell table, and
 * from then on lookups go through those alone. The remaining code reads, writes, re-keys or copies
 * this packed form, and the context object at the end adds the object header and class
 * registration around it.
 */
#include "core_combinatorial/CoreCompatMatrix.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core_common/CoreException.h"
#include "core_common/CoreSession.h"
#include "core_ctx/CoreAbsIO.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

namespace CompatMatrixDetail {
constexpr const wchar_t* kSrc = L"CoreCompatMatrix.cpp";

// Packs the groups 0..size-1 by their partner sets (pairs sorted by group):
// no partner gives 0, every new set the next index 1, 2, ... in order of
// first appearance. Returns the number of indices (distinct sets + 1).
template <class Pairs>
CoreSizeType packIndex(const Pairs& pairs, CoreSizeType size, CoreSizeTypeVector& idx) {
  using Partners = std::vector<CoreSizeType, CoreAllocator<CoreSizeType>>;
  // Groups that never occur in pairs keep index 0, which is why the result counts one more than
  // the distinct sets, even when every group has partners.
  idx.assign(std::size_t(size), 0);
  std::map<Partners, CoreSizeType, std::less<Partners>, CoreAllocator<std::pair<const Partners, CoreSizeType>>> seen;
  auto it = pairs.begin();
  while (it != pairs.end()) {
    const auto group = it->first;
    Partners partners;
    for (; it != pairs.end() && it->first == group; ++it) partners.push_back(it->second);
    // The test follows the inner loop, so the iterator has already moved past this group and the
    // outer loop still advances.
    if (group >= size) continue;
    // A partner set seen before leaves the map unchanged and pos points to its earlier entry, so
    // equal sets get equal indices. Both vectors are in ascending order because the pairs are
    // sorted, so equal sets also compare equal as vectors.
    auto [pos, isNew] = seen.emplace(std::move(partners), seen.size() + 1);
    idx[group] = pos->second;
  }
  return seen.size() + 1;
}

[[noreturn]] void fail(const wchar_t* what) { throw CoreException(what); }

void skipWord(std::wistream& is) {
  std::wstring w;
  is >> w;
}

CoreSizeType readCount(std::wistream& is) {
  CoreUInt64 v = 0;
  if (!CoreReadValue(is, v)) fail(L"short dump on CoreCompatMatrix restore!");
  return v;
}

void readIndices(std::wistream& is, CoreSizeType count, CoreSizeTypeVector& idx) {
  idx.clear();
  // Taken as the stream delivers them: a claimed count costs nothing until read.
  for (CoreSizeType i = 0; i < count; ++i) {
    CoreUInt64 v = 0;
    wchar_t c;
    // Extracting a character skips leading blanks and exposes the first one of the number.
    // Requiring a digit rejects a sign, since stream extraction into an unsigned type would accept
    // "-1" and wrap it to a huge value.
    if (!(is >> c) || c < L'0' || c > L'9') fail(L"short dump on CoreCompatMatrix restore!");
    is.putback(c);
    if (!(is >> v)) fail(L"short dump on CoreCompatMatrix restore!");
    idx.push_back(v);
  }
}
}  // namespace CompatMatrixDetail

using namespace CompatMatrixDetail;

CoreCompatMatrixContent::CoreCompatMatrixContent(CoreSizeType size1, CoreSizeType size2, bool myDefault)
    : m_size1(size1 == 0 ? 1 : size1), m_size2(size2 == 0 ? 1 : size2), m_default(myDefault) {}

CoreCompatMatrixContent::CoreCompatMatrixContent(std::wistream& is)
    : m_size1(0), m_size2(0), m_default(true), m_isClosed(true) {
  skipWord(is);  // "CompatMatrix"
  skipWord(is);  // "Idx1"
  const CoreSizeType size1 = readCount(is);
  // Staying within an eighth of the maximum leaves room for eight bytes per entry without
  // overflowing a byte count.
  if (size1 >= CORESIZETYPE_MAX || size1 > CORESIZETYPE_MAX / 8)
    fail(L"overflow in m_size1 on CoreCompatMatrix restore!");
  readIndices(is, size1, m_idx1);
  skipWord(is);  // "Idx2"
  const CoreSizeType size2 = readCount(is);
  if (size2 >= CORESIZETYPE_MAX || size2 > CORESIZETYPE_MAX / 8)
    fail(L"overflow in m_size2 on CoreCompatMatrix restore!");
  readIndices(is, size2, m_idx2);
  skipWord(is);  // "Rows"
  const CoreSizeType rows = readCount(is);
  skipWord(is);  // "Cols"
  const CoreSizeType cols = readCount(is);
  if (rows > CORESIZETYPE_MAX / 8) fail(L"overflow in maxIdx1 on CoreCompatMatrix restore!");
  // Dividing the limit by rows tests rows * cols without computing a product that might wrap. The
  // rows != 0 test protects the division; with no rows there are no cells either.
  if (cols == CORESIZETYPE_UNDEFINED || (rows != 0 && cols > CORESIZETYPE_MAX / 8 / rows))
    fail(L"overflow in maxIdx2 on CoreCompatMatrix restore!");
  // get uses these values for cell positions without checking them again, so each must name an
  // existing row. With zero rows, any entry at all is rejected.
  for (CoreSizeType v : m_idx1)
    if (v >= rows) fail(L"index out of range on CoreCompatMatrix restore!");
  for (CoreSizeType v : m_idx2)
    if (v >= cols) fail(L"index out of range on CoreCompatMatrix restore!");
  m_size1 = size1;
  m_size2 = size2;
  m_rows = rows;
  m_cols = cols;
  const CoreSizeType cells = rows * cols;
  for (CoreSizeType k = 0; k < cells; ++k) {
    int cell = -1;
    wchar_t c;
    // Character extraction skips blanks and line ends, so the layout of the rows does not matter,
    // only the order of the cells.
    if (!(is >> c)) fail(L"short dump on CoreCompatMatrix restore!");
    if (c != L'0' && c != L'1') fail(L"bad cell on CoreCompatMatrix restore!");
    cell = c - L'0';
    m_matrix.push_back(char(cell));
  }
  // The two size tests come first, so m_matrix[0] is not touched when there are no cells.
  m_completelyTrue = rows == 1 && cols == 1 && m_matrix[0];
}

CoreCompatMatrixContent::CoreCompatMatrixContent(const CoreCompatMatrixContent& o)
    : m_size1(o.m_size1),
      m_size2(o.m_size2),
      m_idx1(o.m_idx1),
      m_idx2(o.m_idx2),
      m_rows(o.m_rows),
      m_cols(o.m_cols),
      m_matrix(o.m_matrix),
      m_default(o.m_default),
      m_completelyTrue(o.m_completelyTrue),
      m_isClosed(o.m_isClosed),
      m_entries(o.m_entries) {
  if (!o.m_isClosed) coreRelAssertReport(L"originalMatrix.m_isClosed", kSrc, __LINE__);
}

void CoreCompatMatrixContent::set(CoreCharGroupId idx1, CoreCharGroupId idx2, bool value) {
  // Only exceptions are recorded: the default value adds nothing and takes
  // no exception back.
  if (m_isClosed || idx1 >= m_size1 || idx2 >= m_size2 || value == m_default) return;
  // The set drops repeated pairs and keeps them sorted by idx1, the order packIndex needs to find
  // each group in one run.
  m_entries.emplace(idx1, idx2);
}

// Packs the first side, then the second side against the resulting rows. For sizes 2 and 3,
// default true and the exception (1, 2), m_idx1 becomes 0 1 and the mirrored set holds (2, 1), so
// m_idx2 becomes 0 0 1. The 2 x 2 table starts as all 1, and cell 1 * 2 + 1 = 3 is set to 0.
void CoreCompatMatrixContent::close() {
  if (m_isClosed) return;
  m_rows = packIndex(m_entries, m_size1, m_idx1);
  using Pair = std::pair<CoreSizeType, CoreSizeType>;
  // Second-side groups are paired with packed rows, not with first-side groups. Several groups
  // sharing a row therefore collapse into one pair, and m_idx1 must be complete before this step.
  std::set<Pair, std::less<Pair>, CoreAllocator<Pair>> mirrowedEntries;
  for (const auto& [a, b] : m_entries) mirrowedEntries.emplace(b, m_idx1[a]);
  m_cols = packIndex(mirrowedEntries, m_size2, m_idx2);
  m_matrix.assign(std::size_t(m_rows * m_cols), char(m_default));
  // Different exceptions may hit the same cell. That is consistent, because groups sharing a row
  // or column have the same exceptions on the packed other side.
  for (const auto& [a, b] : m_entries) m_matrix[std::size_t(m_idx1[a] * m_cols + m_idx2[b])] = char(!m_default);
  m_completelyTrue = m_rows == 1 && m_cols == 1 && m_matrix[0];
  // From here get reads only the table; m_default stays in use for ids past the sizes.
  m_entries.clear();
  m_isClosed = true;
}

CoreSizeTypeVector CoreCompatMatrixContent::getInternalMapping1() const {
  return m_isClosed ? m_idx1 : CoreSizeTypeVector();
}

CoreSizeTypeVector CoreCompatMatrixContent::getInternalMapping2() const {
  return m_isClosed ? m_idx2 : CoreSizeTypeVector();
}

// Rebuilds one index vector under new group ids and leaves the table alone, so a row or column may
// end up with no group pointing to it. With idx 0 1 2 and mappedGroups 2 0 2, new group 2 takes
// index 0 from old group 0, new group 0 takes 1, old group 2 is skipped and new group 1 keeps 0,
// giving 1 0 0.
void CoreCompatMatrixContent::remap(CoreSizeTypeVector& idx, CoreSizeType& size,
                                    const CoreCharGroupIdVector& mappedGroups) {
  if (!m_isClosed) return;
  if (mappedGroups.size() < idx.size()) throw CoreException(L"too few groups in CoreCompatMatrix::changeMapping!");
  CoreSizeType newSize = 0;
  // The new size is the largest new id plus one. The cast precedes the addition so that it is done
  // in CoreSizeType and not in the narrower id type.
  for (std::size_t g = 0; g < idx.size(); ++g)
    newSize = std::max<CoreSizeType>(newSize, CoreSizeType(mappedGroups[g]) + 1);
  CoreSizeTypeVector mapped(std::size_t(newSize), 0);
  std::vector<char, CoreAllocator<char>> taken(std::size_t(newSize), 0);
  for (std::size_t g = 0; g < idx.size(); ++g) {
    const CoreCharGroupId ng = mappedGroups[g];
    if (taken[ng]) continue;
    taken[ng] = 1;
    mapped[ng] = idx[g];
  }
  idx.swap(mapped);
  size = newSize;
}

// Vector and size are passed together because write emits m_size1 as the number of m_idx1 entries
// that follow.
void CoreCompatMatrixContent::changeMapping1(const CoreCharGroupIdVector& mappedGroups) {
  remap(m_idx1, m_size1, mappedGroups);
}

void CoreCompatMatrixContent::changeMapping2(const CoreCharGroupIdVector& mappedGroups) {
  remap(m_idx2, m_size2, mappedGroups);
}

void CoreCompatMatrixContent::write(std::wostream& os) const {
  if (!m_isClosed) {
    // This const method must leave the matrix open, so a temporary is closed and written instead.
    // It is built from sizes and entries because the copy constructor would report an open source.
    CoreCompatMatrixContent closed(m_size1, m_size2, m_default);
    closed.m_entries = m_entries;
    closed.close();
    closed.write(os);
    return;
  }
  os << L"CompatMatrix\n";
  os << L"Idx1\t";
  CoreWriteValue(os, CoreUInt64(m_size1));
  for (CoreSizeType v : m_idx1) os << L'\t' << v;
  os << L"\nIdx2\t";
  CoreWriteValue(os, CoreUInt64(m_size2));
  for (CoreSizeType v : m_idx2) os << L'\t' << v;
  os << L"\nRows\t";
  CoreWriteValue(os, CoreUInt64(m_rows));
  os << L"\tCols\t";
  CoreWriteValue(os, CoreUInt64(m_cols));
  os << L'\n';
  for (CoreSizeType r = 0; r < m_rows; ++r) {
    for (CoreSizeType c = 0; c < m_cols; ++c) os << (m_matrix[std::size_t(r * m_cols + c)] ? L"1 " : L"0 ");
    os << L'\n';
  }
}

// While open, a pair past the sizes is simply not found, since set refuses it, and yields the
// default. Once closed, both ids are translated to a row and column first.
bool CoreCompatMatrixContent::get(CoreCharGroupId idx1, CoreCharGroupId idx2) const {
  if (!m_isClosed) {
    const bool exception = m_entries.count(CoreCharGroupIdPair(idx1, idx2)) != 0;
    return exception ? !m_default : m_default;
  }
  if (idx1 >= m_idx1.size() || idx2 >= m_idx2.size()) return m_default;
  return m_matrix[std::size_t(m_idx1[idx1] * m_cols + m_idx2[idx2])] != 0;
}

// An open matrix has no packed indices, so the answer is then false even for a group compared with
// itself.
bool CoreCompatMatrixContent::haveIdenticalCompat1(CoreCharGroupId a, CoreCharGroupId b) const {
  return m_isClosed && a < m_idx1.size() && b < m_idx1.size() && m_idx1[a] == m_idx1[b];
}

bool CoreCompatMatrixContent::haveIdenticalCompat2(CoreCharGroupId a, CoreCharGroupId b) const {
  return m_isClosed && a < m_idx2.size() && b < m_idx2.size() && m_idx2[a] == m_idx2[b];
}

// ---------------------------------------------------------------- context object

CoreCompatMatrix::CoreCompatMatrix(CoreSizeType size1, CoreSizeType size2, bool myDefault, const CoreIdentifier& name,
                                   CoreCtx& ctx)
    : CoreObject(ctx, name), CoreCompatMatrixContent(size1, size2, myDefault) {}

CoreCompatMatrix::CoreCompatMatrix(const CoreCompatMatrix& originalClassObj, CoreCtx& ctx, bool deep)
    : CoreObject(ctx, originalClassObj, deep), CoreCompatMatrixContent(originalClassObj) {
  if (!originalClassObj.isClosed()) coreRelAssertReport(L"originalClassObj.m_isClosed", kSrc, __LINE__);
}

CoreCompatMatrix::CoreCompatMatrix(const CoreAbstractInputFile& in, CoreCtx& ctx)
    : CoreObject(in, ctx), CoreCompatMatrixContent(in.getStream()) {}

// The object part must come first, because the reading constructor initializes its CoreObject base
// before the matrix content.
void CoreCompatMatrix::write(const CoreAbstractOutputFile& out) const {
  CoreObject::write(out);
  CoreCompatMatrixContent::write(out.getStream());
}

CoreObject* CoreCompatMatrix::copy(CoreCtx& ctx, bool deep) const { return new CoreCompatMatrix(*this, ctx, deep); }

// Looks the class up by name and registers it only if absent, passing the base class info and Read
// as the function that recreates an object from a dump.
CoreClassInfo* CoreCompatMatrix::ClassInfo() {
  CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
  CoreClassInfo* ci = sv.getClassInfo(L"CoreCompatMatrix");
  if (!ci) ci = sv.addClassInfo(L"CoreCompatMatrix", CoreObject::ClassInfo(), &CoreCompatMatrix::Read, L"CompatMatrix");
  return ci;
}

CoreObject* CoreCompatMatrix::Read(const CoreAbstractInputFile& in, CoreCtx& ctx) {
  return new CoreCompatMatrix(in, ctx);
}

}  // namespace CORE
