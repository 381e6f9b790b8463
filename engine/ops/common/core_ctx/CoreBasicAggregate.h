// Base of context objects that refer to other objects of a context by id. The
// id list is shared copy-on-write between copies.
#pragma once

#include <vector>

#include "core_ctx/CoreObject.h"

namespace CORE {

class CoreCtx;
class CoreAbstractOutputFile;
class CoreAbstractInputFile;

class CoreReferenceCounter {
public:
  virtual ~CoreReferenceCounter() = default;
  CoreUInt64 m_counter = 0;
};

using CoreAggregateContainer = std::vector<CoreId>;

class CoreBasicAggregate {
public:
  class CtxDepData : public CoreReferenceCounter, public CoreAggregateContainer {
  public:
    CtxDepData() = default;
    CtxDepData(const CtxDepData& o) : CoreReferenceCounter(), CoreAggregateContainer(o) {}
    CtxDepData* completeCopy() const { return new CtxDepData(*this); }
    CtxDepData* partialCopy() const { return new CtxDepData(); }
    bool mandatoryPartialCopy() const { return true; }
  };

  virtual ~CoreBasicAggregate();
  virtual void removeId(CoreId id);

  CoreSizeType getAggregateSize() const { return m_ctxDep->size(); }
  const CoreAggregateContainer& getIds() const { return *m_ctxDep; }
  bool hasId(CoreId id) const;
  void addId(CoreId id);
  void clearAggregate();
  void makeAggregateWriteable();
  bool isValid(CorePenetration) const { return true; }
  void updateAggregateDependencies(CoreBasicAggregate& copiedAggregate, bool deep) const;
  void writeAggregate(const CoreAbstractOutputFile& out) const;
  void readAggregate(const CoreAbstractInputFile& in);
  CoreCtx& getAggregateCtx() const { return m_ctx; }
  CoreUInt64 sharedCount() const { return m_ctxDep->m_counter; }

protected:
  explicit CoreBasicAggregate(CoreCtx& ctx);
  CoreBasicAggregate(CoreCtx& ctx, const CoreBasicAggregate& source, bool deep);

private:
  CtxDepData* m_ctxDep;
  CoreCtx& m_ctx;
};

}  // namespace CORE
