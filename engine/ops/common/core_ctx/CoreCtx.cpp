#include "core_ctx/CoreCtx.h"

#include <locale>
#include <set>

#include "core_common/CoreCodeCvt.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreUtf8Stream.h"
#include "core_ctx/CoreAbsIO.h"
#include "core_ctx/CoreContextManager.h"

namespace CORE {

namespace {
const char* const kCtxSrc = "core_ctx/core_absctx";

template <class V>
void growVector(V& v, CoreSizeType index) {
  CoreSizeType n = v.size() ? v.size() : 1;
  while (index >= n) n *= 2;
  if (n > v.size()) v.resize(n, nullptr);
}
}  // namespace

// ---------------------------------------------------------------- object table

CoreObjectManager::CoreObjectManager()
    : m_pPageVector(new PageVectorType(1000, nullptr)), m_pListVector(new ListVectorType(100, nullptr)) {
  for (auto& l : *m_pListVector) l = new ObjectListType();
}

CoreObjectManager::~CoreObjectManager() {
  destroyObjects();
  delete m_pPageVector;
  delete m_pListVector;
}

void CoreObjectManager::add(CoreObject& obj) {
  CoreId cid = obj.getClassInfo()->getId();
  growVector(*m_pListVector, cid);
  ObjectListType*& list = (*m_pListVector)[cid];
  if (!list) list = new ObjectListType();
  auto pos = list->insert(list->end(), &obj);
  CoreSizeType page = obj.getId() / PAGE_SIZE;
  growVector(*m_pPageVector, page);
  Page*& p = (*m_pPageVector)[page];
  if (!p) p = new Page(PAGE_SIZE, Entry(nullptr, ObjectListType::iterator()));
  (*p)[obj.getId() % PAGE_SIZE] = Entry(&obj, pos);
}

CoreObject* CoreObjectManager::get(CoreId id) const {
  if (id == COREID_UNDEFINED) return nullptr;
  CoreSizeType page = id / PAGE_SIZE;
  if (page >= m_pPageVector->size() || !(*m_pPageVector)[page]) return nullptr;
  return (*(*m_pPageVector)[page])[id % PAGE_SIZE].first;
}

void CoreObjectManager::remove(const CoreObject& obj) {
  CoreId id = obj.getId();
  CoreSizeType page = id / PAGE_SIZE;
  if (id == COREID_UNDEFINED || page >= m_pPageVector->size() || !(*m_pPageVector)[page]) return;
  Entry& e = (*(*m_pPageVector)[page])[id % PAGE_SIZE];
  if (!e.first) return;
  CoreId cid = e.first->getClassInfo()->getId();
  if (cid < m_pListVector->size() && (*m_pListVector)[cid]) (*m_pListVector)[cid]->erase(e.second);
  e = Entry(nullptr, ObjectListType::iterator());
}

ObjectListType& CoreObjectManager::getInstances(const CoreClassInfo& ci) {
  growVector(*m_pListVector, ci.getId());
  ObjectListType*& list = (*m_pListVector)[ci.getId()];
  if (!list) list = new ObjectListType();
  return *list;
}

ObjectListType* CoreObjectManager::findInstances(CoreId classId) const {
  return classId < m_pListVector->size() ? (*m_pListVector)[classId] : nullptr;
}

void CoreObjectManager::clear() {
  for (auto& p : *m_pPageVector) {
    delete p;
    p = nullptr;
  }
  for (auto& l : *m_pListVector) {
    delete l;
    l = nullptr;
  }
}

void CoreObjectManager::destroyObjects() {
  for (auto* l : *m_pListVector)
    if (l)
      for (CoreObject* o : *l) delete o;
  clear();
}

// ---------------------------------------------------------------- context

CoreCtx::CoreCtx() : m_mgr(new CoreObjectManager()), m_id(COREID_UNDEFINED), m_nIdMin(COREID_MAX), m_nIdMax(0) {}

CoreCtx::~CoreCtx() { delete m_mgr; }

CoreObject& CoreCtx::add(const CoreObject& obj) {
  CoreObject& o = const_cast<CoreObject&>(obj);
  if (o.getId() < m_nIdMin) m_nIdMin = o.getId();
  if (o.getId() > m_nIdMax) m_nIdMax = o.getId();
  m_mgr->add(o);
  return o;
}

void CoreCtx::remove(CoreId id) {
  if (CoreObject* o = get(id)) m_mgr->remove(*o);
}

CoreObject* CoreCtx::get(const CoreIdentifier& name, const CoreClassInfo& classInfo) const {
  for (CoreCtxConstIterator it(*this); it.ok(); ++it)
    if (it->getName() == name && it->isSubtypeOf(&classInfo)) return const_cast<CoreObject*>(*it);
  return nullptr;
}

CoreUInt64 CoreCtx::getNumberOfInstances(const CoreClassInfo& ci) const {
  CoreUInt64 n = 0;
  if (ObjectListType* l = m_mgr->findInstances(ci.getId())) n += l->size();
  for (CoreClassInfo* sub : ci.getSubClasses()) n += getNumberOfInstances(*sub);
  return n;
}

void CoreCtx::copy(CoreCtx& target) const {
  if (target.getId() == getId()) return;
  copyAttributes(target);
  for (CoreCtxConstIterator it(*this); it.ok(); ++it)
    if (!target.get(it->getId())) target.add(*it->clone(target));
}

namespace {
// The classic locale with UTF-8 as its wide/narrow conversion: a caller's
// wide stream keeps every name, whatever locale it had.
std::locale utf8Locale() { return std::locale(std::locale::classic(), new CoreUTF8CodeCvt); }
}  // namespace

bool CoreCtx::dump(std::wostream& os, bool verbose) const {
  os.imbue(utf8Locale());
  os << L'\xFEFF';
  CoreAbstractOutputFile* w = createOutputFile(os);
  w->setVerboseMode(verbose);
  bool ok = w->write(*this);
  w->writeEndOfStream();
  delete w;
  return ok;
}

bool CoreCtx::dump(const CoreChar* fileName, bool verbose) const {
  if (!fileName) return false;
  // The engine's UTF-8 file stream, the byte-order mark first: a file that
  // cannot be opened fails on that first character and gets nothing.
  UTF8OFStream os(fileName, std::ios::out | std::ios::trunc, true);
  bool ok = false;
  if (os.good()) {
    CoreAbstractOutputFile* w = createOutputFile(os);
    w->setVerboseMode(verbose);
    ok = w->write(*this);
    delete w;
  }
  os.flush();
  // A dump that did not reach the file is not reported as written.
  return ok && !os.fail();
}

bool CoreCtx::restore(std::wistream& is, bool deleteFlag) {
  if (isSessionKWIBConnected()) {
    CoreMessage(MSGMGR_WARN_LEVEL, 194, kCtxSrc) << L"refused to restore context from stream, since KWIB is connected";
    return false;
  }
  if (deleteFlag) {
    delete m_mgr;
    m_mgr = new CoreObjectManager();
  }
  // Objects held before the read: a failed read destroys only what it added.
  // Emptying the whole table instead would lose the objects held before and
  // leave every dropped object unfreed.
  std::set<const CoreObject*> before;
  for (CoreCtxConstIterator it(*this); it.ok(); ++it) before.insert(*it);
  is.imbue(utf8Locale());
  if (is.peek() == static_cast<std::wistream::int_type>(0xFEFF)) is.get();
  CoreAbstractInputFile* r = createInputFile(is);
  bool ok = false;
  try {
    ok = r->read(*this, true);
  } catch (...) {
    // Also the fatal exception of a fatal report inside the dump (an overlong
    // quoted text), which leaves the read to the caller.
    delete r;
    dropObjectsNotIn(before);
    throw;
  }
  delete r;
  if (!ok) dropObjectsNotIn(before);
  return ok;
}

void CoreCtx::dropObjectsNotIn(const std::set<const CoreObject*>& keep) {
  std::vector<CoreObject*> added;
  for (CoreCtxIterator it(*this); it.ok(); ++it)
    if (!keep.count(*it)) added.push_back(*it);
  for (CoreObject* o : added) {
    m_mgr->remove(*o);
    delete o;
  }
}

bool CoreCtx::restore(const CoreChar* fileName, bool deleteFlag) {
  if (!fileName) {
    CoreMessage(MSGMGR_ERROR_LEVEL, 173, kCtxSrc) << L"restore requested but no valid file-name passed";
    return false;
  }
  if (isSessionKWIBConnected()) {
    CoreMessage(MSGMGR_WARN_LEVEL, 178, kCtxSrc)
        << L"refused to restore context from '" << fileName << L"', since KWIB is connected";
    return false;
  }
  // The file decoded as the engine reads its UTF-8 files, a leading
  // byte-order mark passed over. A missing or empty file leaves the stream at
  // its end before anything was read: there is no dump to restore.
  UTF8IStreamBuf buffer(fileName);
  std::wistream is(&buffer);
  if (is.peek() == static_cast<std::wistream::int_type>(0xFEFF)) is.get();
  const bool ok = is.good() && restore(is, deleteFlag);
  if (!ok) CoreMessage(MSGMGR_ERROR_LEVEL, 186, kCtxSrc) << L"Cannot read ctx dump " << fileName;
  return ok;
}

CoreAbstractOutputFile* CoreBasicCtx::createOutputFile(std::wostream& os) const {
  return new CoreCtxOutputFile(os, false, CoreAbstractIOFile::GetCurrentVersion());
}

CoreAbstractInputFile* CoreBasicCtx::createInputFile(std::wistream& is) const {
  return new CoreAbstractInputFile(is, CoreAbstractIOFile::GetCurrentVersion());
}

}  // namespace CORE
