// Objects that live in contexts (name, session-wide id, owning context) and
// the class records (id, name, short name, superclass, subclasses, dump reader)
// registered per session.
#pragma once

#include <list>
#include <ostream>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreIdAllocator.h"
#include "core_common/CoreIdentifier.h"
#include "core_common/CoreIterator.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreRuntimeDefs.h"

namespace CORE {

class CoreCtx;
class CoreObject;
class CoreAbstractInputFile;
class CoreAbstractOutputFile;
class CoreClassInfo;

enum CorePenetration { CoreDeep = 0, CoreShallow = 1 };
using CoreFileInputConstructor = CoreObject* (*)(const CoreAbstractInputFile&, CoreCtx&);
using ListOfClassInfos = std::list<CoreClassInfo*>;
// The direct subclasses of a class, newest first.
using CoreSubClassIterator = CoreIteratorHandle<CoreClassInfo*>;

class CoreClassInfo {
public:
  ~CoreClassInfo();
  CoreClassInfo(const CoreClassInfo&) = delete;
  CoreClassInfo& operator=(const CoreClassInfo&) = delete;
  CORE_MEMMGR_OPERATORS

  void addSubClass(CoreClassInfo* ci) { m_subClasses.push_front(ci); }
  const CoreString& getClassName() const { return m_className; }
  const CoreString& getShortClassName() const { return m_shortClassName; }
  CoreClassInfo* getSuperClass() const { return m_superClass; }
  CoreId getId() const { return m_id; }
  CoreFileInputConstructor getFileInputConstructor() const { return m_fileInputConstructor; }
  CoreMutex& getMutex() { return m_mutex; }
  const ListOfClassInfos& getSubClasses() const { return m_subClasses; }
  operator CoreSubClassIterator() const {
    using It = STL2CoreIteratorAdaptor<ListOfClassInfos>;
    return CoreSubClassIterator(new CoreIterImplEnvelop<CoreClassInfo*, It>(It(m_subClasses)));
  }
  bool isSubtypeOf(const CoreClassInfo* other) const;
  bool isSubtypeOf(const CoreChar* name) const;

  static CoreClassInfo* Get(const CoreChar* name);
  static bool IsKnown(const CoreChar* name) { return Get(name) != nullptr; }

private:
  // The constructor is private, so records are created through the context manager, which
  // CoreObject::ClassInfo() asks for an existing one first.
  friend class CoreContextManager;
  CoreClassInfo(const CoreChar* className, CoreId id, CoreClassInfo* superClass, CoreFileInputConstructor reader,
                const CoreChar* shortClassName);

  const CoreId m_id;
  CoreString m_className;
  CoreString m_shortClassName;
  // Null for a root class; the isSubtypeOf loops end there.
  CoreClassInfo* m_superClass;
  ListOfClassInfos m_subClasses;
  CoreFileInputConstructor m_fileInputConstructor;
  CoreMutex m_mutex;
};

class CoreObject {
public:
  CORE_MEMMGR_OPERATORS
  CoreObject(const CoreObject&) = delete;
  CoreObject& operator=(const CoreObject&) = delete;

  virtual bool valid() const;
  virtual bool isValid(CorePenetration) const { return true; }
  // Virtual counterpart of the static ClassInfo(). A subclass with its own record must override
  // it, otherwise isA, isSubtypeOf, getClassName and the printed form treat its objects as plain
  // CoreObjects.
  virtual CoreClassInfo* getClassInfo() const { return ClassInfo(); }
  virtual std::wostream& outPutOperator(std::wostream& os) const;
  virtual void write(const CoreAbstractOutputFile& out) const;
  virtual ~CoreObject();
  virtual void destroy() { delete this; }
  // A subclass with data of its own must override this, since the base version yields a plain
  // CoreObject with just name and id. The copy belongs to ctx and keeps the source's id, which is
  // how the same object can be found in several contexts.
  virtual CoreObject* copy(CoreCtx& ctx, bool deep) const;
  // A deep copy through the virtual copy(), so overriding copy() is enough to change both.
  virtual CoreObject* clone(CoreCtx& ctx) const { return copy(ctx, true); }
  virtual void updateDependencies(CoreObject&, bool) const {}

  static CoreClassInfo* ClassInfo();
  static CoreObject* Read(const CoreAbstractInputFile& in, CoreCtx& ctx);

  CoreCtx& getCtx() const { return m_ctx; }
  const CoreIdentifier& getName() const { return m_name; }
  // Changes the name only; the id stays, so lookups by id still find the object.
  void setName(const CoreIdentifier& n) { m_name = n; }
  CoreId getId() const { return m_id; }
  const CoreString& getClassName() const { return getClassInfo()->getClassName(); }
  bool isA(const CoreChar* name) const;
  bool isSubtypeOf(const CoreClassInfo* ci) const { return getClassInfo()->isSubtypeOf(ci); }
  bool isSubtypeOf(const CoreChar* name) const { return getClassInfo()->isSubtypeOf(name); }
  bool isIn(const CoreCtx& ctx) const;

protected:
  CoreObject(CoreCtx& ctx, const CoreIdentifier& name);
  // Used for copies: takes name and id from the source but binds to the given context.
  CoreObject(CoreCtx& ctx, const CoreObject& source, bool deep);
  // Used when reading a dump: the id comes from the input's current id and the name from its
  // stream, so both must be positioned at this object.
  CoreObject(const CoreAbstractInputFile& in, CoreCtx& ctx);

private:
  // A reference, so an object stays tied to one context for life; to have it in another context,
  // copy it there. The context must outlive any use of getCtx().
  CoreCtx& m_ctx;
  CoreIdentifier m_name;
  // Stands for one counted reference in the session's allocator: each constructor acquires it and
  // the destructor releases it. The allocator must therefore still exist when the last object
  // goes.
  CoreId m_id;
};

// Goes through the virtual outPutOperator, so subclasses change their printed form there.
inline std::wostream& operator<<(std::wostream& os, const CoreObject& o) { return o.outPutOperator(os); }

// The session's object-id allocator (owned by its context manager).
CoreIdAllocator& coreObjectIdAllocator();

}  // namespace CORE
