/*
 * Builds the class tree and manages the identity of context objects. Class records link themselves
 * into their superclass and are looked up by name through the session's context manager. Objects
 * take their id from the session's allocator, either a fresh one or a further reference to an
 * existing one, and give that reference back when destroyed. The write function and the reading
 * constructor form a pair that must agree on the text layout.
 */
#include "core_ctx/CoreObject.h"

#include <cwchar>

#include "core_common/CoreIdAllocator.h"
#include "core_ctx/CoreAbsIO.h"
#include "core_ctx/CoreContextManager.h"
#include "core_ctx/CoreCtx.h"

namespace CORE {

CoreIdAllocator& coreObjectIdAllocator() { return getSessionContextManager().getCoreObjectIdAllocator(); }

// ---------------------------------------------------------------- class records

CoreClassInfo::CoreClassInfo(const CoreChar* className, CoreId id, CoreClassInfo* superClass,
                             CoreFileInputConstructor reader, const CoreChar* shortClassName)
    : m_id(id),
      m_className(className ? className : L""),
      m_shortClassName((shortClassName && *shortClassName) ? shortClassName : m_className.c_str()),
      m_superClass(superClass),
      m_fileInputConstructor(reader),
      m_mutex(m_className.c_str()) {
  if (superClass) superClass->addSubClass(this);
}

CoreClassInfo::~CoreClassInfo() = default;

bool CoreClassInfo::isSubtypeOf(const CoreClassInfo* other) const {
  // Starts at the class itself, so a class counts as its own subtype. A null argument matches
  // nothing and yields false.
  for (const CoreClassInfo* c = this; c; c = c->m_superClass)
    if (c == other) return true;
  return false;
}

bool CoreClassInfo::isSubtypeOf(const CoreChar* name) const {
  if (!name) return false;
  for (const CoreClassInfo* c = this; c; c = c->m_superClass)
    if (c->m_className == name) return true;
  return false;
}

CoreClassInfo* CoreClassInfo::Get(const CoreChar* name) { return getSessionContextManager().getClassInfo(name); }

// ---------------------------------------------------------------- objects

CoreClassInfo* CoreObject::ClassInfo() {
  static const CoreChar* const kName = L"CoreObject";
  CoreContextManager& manager = getSessionContextManager();
  // Looked up on each call instead of being kept in a static, because records are registered per
  // session. The first call in a session creates the record.
  CoreClassInfo* ci = manager.getClassInfo(kName);
  if (!ci) ci = manager.addClassInfo(kName, nullptr, &CoreObject::Read, L"");
  return ci;
}

CoreObject::CoreObject(CoreCtx& ctx, const CoreIdentifier& name)
    : m_ctx(ctx), m_name(name), m_id(coreObjectIdAllocator().generate()) {}

CoreObject::CoreObject(CoreCtx& ctx, const CoreObject& source, bool)
    : m_ctx(ctx), m_name(source.m_name), m_id(source.m_id) {
  // The copy shares the source's id, so it takes its own reference. Without it, the two
  // destructors would release the id once more than it was acquired.
  coreObjectIdAllocator().incRefCounter(m_id);
}

CoreObject::CoreObject(const CoreAbstractInputFile& in, CoreCtx& ctx) : m_ctx(ctx), m_id(in.getCurrentId()) {
  // A verbose dump has the label "Name" and a tab before the value, as written by write(). The
  // label has to be skipped or it would be read as the object's name.
  if (in.isVerbose()) CoreSkipString(in.getStream());
  m_name = CoreReadIdentifier(in.getStream());
  coreObjectIdAllocator().incRefCounter(m_id);
}

CoreObject::~CoreObject() { coreObjectIdAllocator().release(m_id); }

bool CoreObject::valid() const {
  (void)isValid(CoreDeep);
  return true;
}

std::wostream& CoreObject::outPutOperator(std::wostream& os) const {
  os << getClassInfo()->getShortClassName() << L" " << m_name.c_str() << L" (" << m_id << L")";
  return os;
}

void CoreObject::write(const CoreAbstractOutputFile& out) const {
  std::wostream& os = out.getStream();
  if (out.isVerbose()) os << L"Name" << L'\t';
  CoreWriteString(os, m_name.c_str());
  os << L'\n';
}

// Creates a plain CoreObject whatever the dynamic type is, and the base constructor ignores the
// deep flag.
CoreObject* CoreObject::copy(CoreCtx& ctx, bool deep) const { return new CoreObject(ctx, *this, deep); }

CoreObject* CoreObject::Read(const CoreAbstractInputFile& in, CoreCtx& ctx) { return new CoreObject(in, ctx); }

bool CoreObject::isA(const CoreChar* name) const {
  CoreClassInfo* ci = CoreClassInfo::Get(name);
  // Matches the exact class only; isSubtypeOf also accepts superclasses. An unknown name gives
  // false.
  return ci && ci == getClassInfo();
}

bool CoreObject::isIn(const CoreCtx& ctx) const {
  (void)ClassInfo();
  // Tests for the id, not for this very object, so a copy with the same id in ctx also counts.
  return ctx.get(m_id) != nullptr;
}

}  // namespace CORE
