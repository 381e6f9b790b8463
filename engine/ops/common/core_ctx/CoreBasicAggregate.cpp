#include "core_ctx/CoreBasicAggregate.h"

#include <algorithm>

#include "core_ctx/CoreAbsIO.h"
#include "core_ctx/CoreCtx.h"

namespace CORE {

CoreBasicAggregate::CoreBasicAggregate(CoreCtx& ctx) : m_ctxDep(new CtxDepData()), m_ctx(ctx) {
  m_ctxDep->m_counter = 1;
}

CoreBasicAggregate::CoreBasicAggregate(CoreCtx& ctx, const CoreBasicAggregate& source, bool deep) : m_ctx(ctx) {
  if (deep) {
    m_ctxDep = source.m_ctxDep;
  } else {
    m_ctxDep = new CtxDepData();
  }
  ++m_ctxDep->m_counter;
}

CoreBasicAggregate::~CoreBasicAggregate() {
  if (--m_ctxDep->m_counter == 0) delete m_ctxDep;
}

bool CoreBasicAggregate::hasId(CoreId id) const {
  return std::find(m_ctxDep->begin(), m_ctxDep->end(), id) != m_ctxDep->end();
}

void CoreBasicAggregate::makeAggregateWriteable() {
  if (m_ctxDep->m_counter == 1) return;
  CtxDepData* own = m_ctxDep->completeCopy();
  --m_ctxDep->m_counter;
  m_ctxDep = own;
  m_ctxDep->m_counter = 1;
}

void CoreBasicAggregate::addId(CoreId id) {
  if (hasId(id)) return;
  makeAggregateWriteable();
  m_ctxDep->push_back(id);
}

void CoreBasicAggregate::removeId(CoreId id) {
  if (!hasId(id)) return;
  makeAggregateWriteable();
  m_ctxDep->erase(std::find(m_ctxDep->begin(), m_ctxDep->end(), id));
}

void CoreBasicAggregate::clearAggregate() {
  if (m_ctxDep->empty()) return;
  makeAggregateWriteable();
  m_ctxDep->clear();
}

void CoreBasicAggregate::updateAggregateDependencies(CoreBasicAggregate& copied, bool deep) const {
  if (!deep) return;
  CoreCtx& target = copied.getAggregateCtx();
  for (CoreId id : *m_ctxDep) {
    CoreObject* member = m_ctx.get(id);
    if (!member || target.get(member->getId())) continue;
    CoreObject& added = target.add(*member->copy(target, true));
    member->updateDependencies(added, true);
  }
}

void CoreBasicAggregate::writeAggregate(const CoreAbstractOutputFile& out) const {
  std::wostream& os = out.getStream();
  if (out.isVerbose()) os << L"Nodes" << L'\t';
  os << m_ctxDep->size() << L'\t';
  for (CoreSizeType i = 0; i < m_ctxDep->size(); ++i) {
    os << ((i % 3 == 0) ? L'\n' : L'\t');
    CoreWriteId(os, (*m_ctxDep)[i]);
  }
  os << L'\n';
}

void CoreBasicAggregate::readAggregate(const CoreAbstractInputFile& in) {
  std::wistream& is = in.getStream();
  if (in.isVerbose()) CoreSkipString(is);
  unsigned long n = 0;
  is >> n;
  for (unsigned long i = 0; i < n && is; ++i) {
    wchar_t c;
    if (!(is >> c)) break;
    if (c == L'X')
      m_ctxDep->push_back(COREID_UNDEFINED);
    else if (c == L'm')
      m_ctxDep->push_back(0);
    else if (c == L'M')
      m_ctxDep->push_back(COREID_MAX);
    else {
      is.putback(c);
      unsigned long v = 0;
      if (!(is >> v)) break;
      m_ctxDep->push_back(static_cast<CoreId>(v));
    }
  }
}

}  // namespace CORE
