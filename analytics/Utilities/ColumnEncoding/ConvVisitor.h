// Conversion visitors and the coding of a table's columns.
//
//   0    ConvVisitorUseMap             learn a coding; nulls not looked at
//   101  ConvVisitorByOwnMap           apply the coder's coding; unseen -> 0
//   201  ConvVisitorUseMapNullCheck    learn; nulls marked NULL_2_UINT / NULL_2_DOUBLE
//   301  ConvVisitorByOwnMapNullCheck  apply; nulls and unseen values marked
//   401  ConvVisitorUseMapNullHandle   learn; nulls replaced by 0 / 0.0 / ""
//
// transform() creates one coder per column description of a handle and fills
// them, one column per job when several threads are allowed.
#pragma once

#include <cstdint>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/ColumnEncoding/Attri2Int.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class FetchColsInfoBase;

class Attri2IntVisitor {
public:
  explicit Attri2IntVisitor(const KoltCommonObjects::InternalTable* table) : m_table(table) {}
  virtual ~Attri2IntVisitor();
  virtual void visitDisAttri2Int(unsigned colIndex, DisAttri2Int<int>* coder) = 0;
  virtual void visitDisAttri2Int(unsigned colIndex, DisAttri2Int<qtk::string>* coder) = 0;
  virtual void visitContWithRange(unsigned colIndex, ContWithRange* coder) = 0;
  virtual void visitContWORange(unsigned colIndex, ContWORange* coder) = 0;

  // The visitor of the given kind, allocated from alloc (destroy with destroy()).
  static Attri2IntVisitor* create(unsigned kind, const KoltCommonObjects::InternalTable* table, qtk::allocator& alloc);
  static void destroy(Attri2IntVisitor* visitor, qtk::allocator& alloc) noexcept;

  const KoltCommonObjects::InternalTable* table() const noexcept { return m_table; }

protected:
  const KoltCommonObjects::InternalTable* m_table;
};

// Learning, applying, null checking and null replacement share one walker,
// selected by the two flags and the mode.
class ConvVisitorImpl : public Attri2IntVisitor {
public:
  enum class Nulls { Ignore, Check, Handle };
  ConvVisitorImpl(const KoltCommonObjects::InternalTable* table, bool learn, Nulls nulls)
      : Attri2IntVisitor(table), m_learn(learn), m_nulls(nulls) {}
  void visitDisAttri2Int(unsigned colIndex, DisAttri2Int<int>* coder) override;
  void visitDisAttri2Int(unsigned colIndex, DisAttri2Int<qtk::string>* coder) override;
  void visitContWithRange(unsigned colIndex, ContWithRange* coder) override;
  void visitContWORange(unsigned colIndex, ContWORange* coder) override;

  int m_nullInt = 0;
  double m_nullDouble = 0.0;
  qtk::string m_nullString;

private:
  template <class T>
  void visitCategorical(unsigned colIndex, DisAttri2Int<T>* coder);

  bool m_learn;
  Nulls m_nulls;
};

class ConvVisitorUseMap : public ConvVisitorImpl {
public:
  explicit ConvVisitorUseMap(const KoltCommonObjects::InternalTable* t) : ConvVisitorImpl(t, true, Nulls::Ignore) {}
};
class ConvVisitorByOwnMap : public ConvVisitorImpl {
public:
  explicit ConvVisitorByOwnMap(const KoltCommonObjects::InternalTable* t) : ConvVisitorImpl(t, false, Nulls::Ignore) {}
};
class ConvVisitorUseMapNullCheck : public ConvVisitorImpl {
public:
  explicit ConvVisitorUseMapNullCheck(const KoltCommonObjects::InternalTable* t)
      : ConvVisitorImpl(t, true, Nulls::Check) {}
};
class ConvVisitorByOwnMapNullCheck : public ConvVisitorImpl {
public:
  explicit ConvVisitorByOwnMapNullCheck(const KoltCommonObjects::InternalTable* t)
      : ConvVisitorImpl(t, false, Nulls::Check) {}
};
class ConvVisitorUseMapNullHandle : public ConvVisitorImpl {
public:
  explicit ConvVisitorUseMapNullHandle(const KoltCommonObjects::InternalTable* t)
      : ConvVisitorImpl(t, true, Nulls::Handle) {}
};

class Attri2IntRep : public qtk::non_copyable {
public:
  explicit Attri2IntRep(qtk::allocator& a) : m_coders(qtk::stl_allocator<_Attri2IntBase*>(a)), m_alloc(&a) {}
  ~Attri2IntRep();

  _Attri2IntBase* create(unsigned colIndex, SimpleAttributeType type, const qtk::string& name);
  // Converts every coder; min(threadNumber, coders) jobs take columns from a shared cursor.
  void acceptConvertor(Attri2IntVisitor* visitor, int threadNumber);

  std::size_t size() const noexcept { return m_coders.size(); }
  _Attri2IntBase* operator[](std::size_t i) const noexcept { return m_coders[i]; }
  const qtk::vector<_Attri2IntBase*>& coders() const noexcept { return m_coders; }
  qtk::allocator& getAllocator() const noexcept { return *m_alloc; }

  // Jobs started by the last acceptConvertor (for diagnostics and tests).
  unsigned lastJobCount() const noexcept { return m_lastJobs; }

private:
  qtk::vector<_Attri2IntBase*> m_coders;
  qtk::allocator* m_alloc;
  unsigned m_lastJobs = 0;
};

void transform(int first, int last, int threadNumber, FetchColsInfoBase* handle, Attri2IntVisitor* visitor,
               Attri2IntRep* rep);
// A new representation from alloc (destroy with destroyAttri2IntRep), filled by
// the visitor of the given kind.
Attri2IntRep* transform(int first, int last, int threadNumber, FetchColsInfoBase* handle, qtk::allocator& alloc,
                        const KoltCommonObjects::InternalTable* table, unsigned visitorKind);
void destroyAttri2IntRep(Attri2IntRep* rep, qtk::allocator& alloc) noexcept;

}  // namespace ZFN_KIB
