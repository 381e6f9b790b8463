// Contexts: containers of CoreObjects addressed by id (two indexed steps) and
// by class (one list per class id), copied, dumped and restored as a whole.
// A context owns its objects.
#pragma once

#include <istream>
#include <list>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "core_ctx/CoreObject.h"

namespace CORE {

using ObjectListType = std::list<CoreObject*>;

class CoreObjectManager {
public:
  static constexpr CoreSizeType PAGE_SIZE = 4096;
  using Entry = std::pair<CoreObject*, ObjectListType::iterator>;
  using Page = std::vector<Entry>;
  using PageVectorType = std::vector<Page*>;
  using ListVectorType = std::vector<ObjectListType*>;

  CoreObjectManager();
  ~CoreObjectManager();
  // The manager reaches its page and list vectors through raw pointers, so a member-wise copy
  // would leave two managers sharing the same containers.
  CoreObjectManager(const CoreObjectManager&) = delete;
  CoreObjectManager& operator=(const CoreObjectManager&) = delete;
  CORE_MEMMGR_OPERATORS

  void add(CoreObject& obj);
  void remove(const CoreObject& obj);
  bool has(CoreId id) const { return get(id) != nullptr; }
  CoreObject* get(CoreId id) const;
  // Returns the list itself, not a snapshot. CoreCtxAbstractIterator keeps its address, so the
  // list must stay in place while such an iterator is in use.
  ObjectListType& getInstances(const CoreClassInfo& ci);
  ObjectListType* findInstances(CoreId classId) const;
  void clear();
  void destroyObjects();
  CoreSizeType pageSlots() const { return m_pPageVector->size(); }
  CoreSizeType classSlots() const { return m_pListVector->size(); }

private:
  PageVectorType* m_pPageVector;
  ListVectorType* m_pListVector;
};

class CoreAbstractOutputFile;
class CoreAbstractInputFile;

class CoreCtx {
public:
  CoreCtx(const CoreCtx&) = delete;
  CoreCtx& operator=(const CoreCtx&) = delete;

  virtual void copy(CoreCtx& target) const;
  // Does nothing here; a context with state beyond its objects can override it.
  virtual void copyAttributes(CoreCtx&) const {}
  virtual CoreAbstractOutputFile* createOutputFile(std::wostream& os) const = 0;
  virtual CoreAbstractInputFile* createInputFile(std::wistream& is) const = 0;
  virtual bool restore(const CoreChar* fileName, bool deleteFlag);
  virtual bool restore(std::wistream& is, bool deleteFlag);
  virtual ~CoreCtx();

  CoreId getId() const { return m_id; }
  void setId(CoreId id) { m_id = id; }
  CoreId getIdMin() const { return m_nIdMin; }
  CoreId getIdMax() const { return m_nIdMax; }

  CoreObject& add(const CoreObject& obj);
  CoreObject* get(CoreId id) const { return m_mgr->get(id); }
  // Compares by id alone. CoreObject::copy keeps the source's id, so this also answers true for
  // the original when the context holds just its copy.
  bool has(const CoreObject& obj) const { return m_mgr->has(obj.getId()); }
  // The class argument is ignored: an id held under a different class still counts as present.
  bool has(CoreId id, const CoreClassInfo&) const { return m_mgr->has(id); }
  CoreObject* get(const CoreIdentifier& name, const CoreClassInfo& classInfo) const;
  void remove(const CoreObject& obj) { m_mgr->remove(obj); }
  void remove(CoreId id);
  const ObjectListType& getInstances(const CoreClassInfo& ci) const { return m_mgr->getInstances(ci); }
  CoreUInt64 getNumberOfInstances(const CoreClassInfo& ci) const;
  bool valid() const { return true; }

  bool dump(const CoreChar* fileName, bool verbose) const;
  bool dump(std::wostream& os, bool verbose) const;

  CoreObjectManager& objectManager() const { return *m_mgr; }

protected:
  CoreCtx();

private:
  // A failed restore destroys what it read and keeps the earlier objects.
  void dropObjectsNotIn(const std::set<const CoreObject*>& keep);

private:
  CoreObjectManager* m_mgr;
  CoreId m_id;
  CoreId m_nIdMin;
  CoreId m_nIdMax;
};

// Walks the objects of a class and of all classes below it: a class's own
// objects before those of its subclasses, sibling classes oldest first.
template <class Obj>
class CoreCtxAbstractIterator {
public:
  using ListOfContainers = std::list<ObjectListType*>;
  // Collects the lists back to front: addClass handles the subclasses first and then pushes the
  // class itself to the front. If A was registered before B, and A has the subclasses A1 and then
  // A2, the root's subclasses read B, A. The list grows as B; A2 B; A1 A2 B; A A1 A2 B, and the
  // root goes in front of that.
  explicit CoreCtxAbstractIterator(const CoreCtx& ctx) {
    CoreClassInfo* root = CoreObject::ClassInfo();
    for (CoreClassInfo* sub : root->getSubClasses()) addClass(ctx, *sub);
    _subclasses.push_front(&ctx.objectManager().getInstances(*root));
    // Must come after all lists are collected, because it takes its position from the front of the
    // finished list.
    reset();
  }
  virtual ~CoreCtxAbstractIterator() = default;

  void addClass(const CoreCtx& ctx, CoreClassInfo& ci) {
    for (CoreClassInfo* sub : ci.getSubClasses()) addClass(ctx, *sub);
    _subclasses.push_front(&ctx.objectManager().getInstances(ci));
  }
  bool ok() const { return _subclassesiter != _subclasses.end(); }
  void reset() {
    _subclassesiter = _subclasses.begin();
    skipEmpty(true);
  }
  // Requires ok(). Step past an object before removing it from the context, since erasing a
  // std::list element invalidates the iterators to it.
  void operator++() {
    ++_iter;
    skipEmpty(false);
  }
  Obj* operator*() const { return *_iter; }
  Obj* operator->() const { return *_iter; }
  bool operator==(const CoreCtxAbstractIterator& o) const {
    // Past the last list _iter is a leftover end position, so it is compared only while ok()
    // holds.
    return _subclassesiter == o._subclassesiter && (!ok() || _iter == o._iter);
  }
  bool operator!=(const CoreCtxAbstractIterator& o) const { return !(*this == o); }

private:
  // Restores the rule that _iter points at an object whenever ok() is true. With lists of 2, 0 and
  // 1 objects, the second increment reaches the end of the first list, passes over the empty one
  // and stops at the object in the third. With atListStart false, _iter is kept so that the walk
  // continues from where it stands.
  void skipEmpty(bool atListStart) {
    if (atListStart && ok()) _iter = (*_subclassesiter)->begin();
    while (ok() && _iter == (*_subclassesiter)->end()) {
      ++_subclassesiter;
      if (ok()) _iter = (*_subclassesiter)->begin();
    }
  }
  // Pointers to lists owned by the context's manager, fixed at construction. A class registered
  // later is not visited, even after reset().
  ListOfContainers _subclasses;
  typename ListOfContainers::iterator _subclassesiter;
  ObjectListType::iterator _iter;
};

using CoreCtxIterator = CoreCtxAbstractIterator<CoreObject>;
using CoreCtxConstIterator = CoreCtxAbstractIterator<const CoreObject>;

// A plain context that dumps every object in iteration order and reads dumps
// with the base reader.
class CoreBasicCtx : public CoreCtx {
public:
  CoreBasicCtx() = default;
  CORE_MEMMGR_OPERATORS
  CoreAbstractOutputFile* createOutputFile(std::wostream& os) const override;
  CoreAbstractInputFile* createInputFile(std::wistream& is) const override;
};

}  // namespace CORE
