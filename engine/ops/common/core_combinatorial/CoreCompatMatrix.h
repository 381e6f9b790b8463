// Whether a group of a first kind and a group of a second kind are
// compatible: filled as a default plus exceptions, then closed into a packed
// form where first-side groups with the same exceptions share a row and
// second-side groups with the same exception rows share a column. Packed row
// 0 and column 0 hold the groups without exceptions (default values only).
//
// CoreCompatMatrix makes it a context object (name, id, class info
// "CoreCompatMatrix", short name "CompatMatrix") that is written to and
// restored from context dump files. Its text section:
//
//   CompatMatrix
//   Idx1<TAB>2<TAB>0<TAB>1
//   Idx2<TAB>3<TAB>0<TAB>0<TAB>1
//   Rows<TAB>2<TAB>Cols<TAB>2
//   1 1
//   1 0
//
// (counts in the dump's letter notation; each cell followed by a blank). The
// default is not stored: a restored matrix has default true.
#pragma once

#include <istream>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"
#include "core_ctx/CoreObject.h"

namespace CORE {

using CoreCharGroupId = CoreUInt32;
using CoreCharGroupIdPair = std::pair<CoreCharGroupId, CoreCharGroupId>;
using CoreCharGroupIdPairSet =
    std::set<CoreCharGroupIdPair, std::less<CoreCharGroupIdPair>, CoreAllocator<CoreCharGroupIdPair>>;
using CoreSizeTypeVector = std::vector<CoreSizeType, CoreAllocator<CoreSizeType>>;
using CoreCharGroupIdVector = std::vector<CoreCharGroupId, CoreAllocator<CoreCharGroupId>>;

class CoreCompatMatrixContent {
public:
  CORE_MEMMGR_OPERATORS

  // Sizes of 0 become 1. Open, no exceptions.
  CoreCompatMatrixContent(CoreSizeType size1, CoreSizeType size2, bool myDefault);
  // Restores the text section; the result is closed with default true. A
  // malformed section throws CoreException: a size or count out of range
  // ("overflow in m_size1 on CoreCompatMatrix restore!", ... m_size2,
  // maxIdx1, maxIdx2), a packed index past the rows or columns
  // ("index out of range on CoreCompatMatrix restore!"), a cell other than
  // 0 or 1 ("bad cell on CoreCompatMatrix restore!") or a section that ends
  // early ("short dump on CoreCompatMatrix restore!").
  explicit CoreCompatMatrixContent(std::wistream& is);
  // A closed source gives a closed copy. An open one is reported as a
  // failed assertion and copied open, with its exceptions.
  CoreCompatMatrixContent(const CoreCompatMatrixContent& originalMatrix);
  CoreCompatMatrixContent& operator=(const CoreCompatMatrixContent&) = delete;
  virtual ~CoreCompatMatrixContent() = default;

  // Before close: records (idx1, idx2) as an exception when value differs
  // from the default; the default value records nothing and leaves an
  // exception recorded earlier. Ids past the sizes and calls after close
  // change nothing.
  void set(CoreCharGroupId idx1, CoreCharGroupId idx2, bool value);
  // Builds the packed form (once).
  void close();

  // The packed row / column of every group; empty while open.
  CoreSizeTypeVector getInternalMapping1() const;
  CoreSizeTypeVector getInternalMapping2() const;
  // Re-keys one side when closed: old group g becomes mappedGroups[g] (the
  // first old group wins a new id); new ids no old group maps to get the
  // default row / column. mappedGroups needs an entry per group (a shorter
  // one throws CoreException).
  void changeMapping1(const CoreCharGroupIdVector& mappedGroups);
  void changeMapping2(const CoreCharGroupIdVector& mappedGroups);

  // The text section (an open matrix is written as it would close).
  void write(std::wostream& os) const;

  // The value of a pair; the default for ids past the sizes.
  bool get(CoreCharGroupId idx1, CoreCharGroupId idx2) const;
  // Whether two groups of one side share a packed row / column (closed).
  bool haveIdenticalCompat1(CoreCharGroupId a, CoreCharGroupId b) const;
  bool haveIdenticalCompat2(CoreCharGroupId a, CoreCharGroupId b) const;
  CoreSizeType getSize1() const { return m_size1; }
  CoreSizeType getSize2() const { return m_size2; }
  bool isCompletelyTrue() const { return m_completelyTrue; }
  bool isClosed() const { return m_isClosed; }
  CoreSizeType getNrOfRows() const { return m_rows; }
  CoreSizeType getNrOfCols() const { return m_cols; }

private:
  void remap(CoreSizeTypeVector& idx, CoreSizeType& size, const CoreCharGroupIdVector& mappedGroups);

  CoreSizeType m_size1;
  CoreSizeType m_size2;
  CoreSizeTypeVector m_idx1;
  CoreSizeTypeVector m_idx2;
  CoreSizeType m_rows = 0;
  CoreSizeType m_cols = 0;
  std::vector<char, CoreAllocator<char>> m_matrix;  // m_rows x m_cols, row after row
  bool m_default;
  bool m_completelyTrue = false;
  bool m_isClosed = false;
  CoreCharGroupIdPairSet m_entries;
};

class CoreCompatMatrix : public CoreObject, public CoreCompatMatrixContent {
public:
  CORE_MEMMGR_OPERATORS

  // A new open matrix named name in ctx (a new object id).
  CoreCompatMatrix(CoreSizeType size1, CoreSizeType size2, bool myDefault, const CoreIdentifier& name, CoreCtx& ctx);
  // The object part copied into ctx (same id), the matrix copied; the source
  // should be closed.
  CoreCompatMatrix(const CoreCompatMatrix& originalClassObj, CoreCtx& ctx, bool deep);
  // Reads the object part, then the matrix section.
  CoreCompatMatrix(const CoreAbstractInputFile& in, CoreCtx& ctx);
  ~CoreCompatMatrix() override = default;

  bool isValid(CorePenetration) const override { return true; }
  CoreClassInfo* getClassInfo() const override { return ClassInfo(); }
  using CoreCompatMatrixContent::write;
  void write(const CoreAbstractOutputFile& out) const override;
  CoreObject* copy(CoreCtx& ctx, bool deep) const override;
  CoreObject* clone(CoreCtx& ctx) const override { return copy(ctx, true); }
  void callDestruct() {}

  static CoreClassInfo* ClassInfo();
  static CoreObject* Read(const CoreAbstractInputFile& in, CoreCtx& ctx);
};

}  // namespace CORE
