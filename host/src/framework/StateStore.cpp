// The host's state store: id -> {object, readers, writer} under one mutex.
// Each state's object is built in a child allocator of the caller's
// allocator, named after the state; the store keeps that child alive until
// the state is removed.
#include <uuid/uuid.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Execution/Context.h"
#include "ZFN/ZFNBase.h"
#include "qtk/allocator.h"

namespace zfnhost {
namespace detail {

struct Entry {
  std::string id;
  std::string description;
  ZFNState* object = nullptr;
  int readers = 0;
  bool writer = false;
  Execution::Context* writerContext = nullptr;
  std::vector<Execution::Context*> readerContexts;
  qtk::refcounted_handle<qtk::allocator> allocator;
};

}  // namespace detail
}  // namespace zfnhost

using zfnhost::detail::Entry;

namespace {
constexpr const char* kHint = "zfnhost";
constexpr const char* kHost = "localhost";
constexpr const char* kPort = "0";
}  // namespace

struct ZFNStateTicket {
  std::shared_ptr<Entry> entry;
  bool exclusive;
  int refs;  // shared tickets: copies of the handle
  Execution::Context* context;
};

struct ZFNStateAccess {
  static void setEntry(ZFNState& s, Entry* e) { s.m_hostEntry = e; }
  static const Entry* entry(const ZFNState& s) { return static_cast<const Entry*>(s.m_hostEntry); }
};

namespace {

class StateStore {
public:
  static StateStore& instance() {
    static StateStore* store = new StateStore();  // lives until exit; states cleared by clearStates
    return *store;
  }

  ZFNStateTicket* create(const char* id, const char* description, qtk::allocator* alloc) {
    auto e = std::make_shared<Entry>();
    e->description = description ? description : "";
    Execution::Context* ctx = &Execution::Context::createSelf();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (id != nullptr) {
        if (m_states.count(id) != 0) throw ZFNState::DuplicateIdError(id);
        e->id = id;
      } else {
        do {
          e->id = newUuid();
        } while (m_states.count(e->id) != 0);
      }
      e->writer = true;
      e->writerContext = ctx;
      m_states.emplace(e->id, e);
    }
    try {
      qtk::allocator& parent = alloc ? *alloc : qtk::allocator::global_allocator();
      int options = 0;
      e->allocator = parent.create_child(("ZFNState:" + e->id).c_str(), options, 3);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_states.erase(e->id);
      m_changed.notify_all();
      throw;
    }
    return new ZFNStateTicket{e, true, 1, ctx};
  }

  ZFNStateTicket* acquire(const char* id, bool exclusive) {
    if (id == nullptr) return nullptr;
    Execution::Context* ctx = &Execution::Context::createSelf();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      auto it = m_states.find(id);
      if (it == m_states.end()) return nullptr;
      std::shared_ptr<Entry> e = it->second;
      if (e->object == nullptr) return nullptr;  // being created: not visible yet
      bool free = exclusive ? (!e->writer && e->readers == 0) : !e->writer;
      if (free) {
        if (exclusive) {
          e->writer = true;
          e->writerContext = ctx;
        } else {
          ++e->readers;
          e->readerContexts.push_back(ctx);
        }
        return new ZFNStateTicket{e, exclusive, 1, ctx};
      }
      // Waiting for a handle held by the caller's own context would never end.
      if (ctx != nullptr) {
        if (e->writer && e->writerContext == ctx) return nullptr;
        if (exclusive) {
          for (auto* r : e->readerContexts)
            if (r == ctx) return nullptr;
        }
      }
      m_changed.wait(lock);
    }
  }

  void addReference(ZFNStateTicket* t) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++t->refs;
  }

  void release(ZFNStateTicket* t) {
    std::unique_ptr<ZFNStateTicket> owned;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (--t->refs > 0) return;
      owned.reset(t);
      Entry& e = *t->entry;
      if (t->exclusive) {
        e.writer = false;
        e.writerContext = nullptr;
        if (e.object == nullptr) {
          // Creation abandoned before the object was handed over.
          auto it = m_states.find(e.id);
          if (it != m_states.end() && it->second == t->entry) m_states.erase(it);
        }
      } else {
        --e.readers;
        for (auto it = e.readerContexts.begin(); it != e.readerContexts.end(); ++it) {
          if (*it == t->context) {
            e.readerContexts.erase(it);
            break;
          }
        }
      }
      m_changed.notify_all();
    }
  }

  ZFNState* object(ZFNStateTicket* t) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return t->entry->object;
  }

  qtk::allocator* allocatorOf(ZFNStateTicket* t) { return t->entry->allocator.get(); }

  bool attach(ZFNStateTicket* t, ZFNState* object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!t->exclusive || t->entry->object != nullptr || object == nullptr) return false;
    t->entry->object = object;
    ZFNStateAccess::setEntry(*object, t->entry.get());
    return true;
  }

  bool remove(ZFNStateTicket* t) {
    std::shared_ptr<Entry> e;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!t->exclusive) return false;
      e = t->entry;
      auto it = m_states.find(e->id);
      if (it != m_states.end() && it->second == e) m_states.erase(it);
      m_changed.notify_all();
    }
    delete t;
    destroyObject(*e);
    return true;
  }

  size_t clear() {
    std::vector<std::shared_ptr<Entry>> removed;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (auto it = m_states.begin(); it != m_states.end();) {
        Entry& e = *it->second;
        if (!e.writer && e.readers == 0) {
          removed.push_back(it->second);
          it = m_states.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& e : removed) destroyObject(*e);
    return removed.size();
  }

  size_t count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states.size();
  }

private:
  static std::string newUuid() {
    uuid_t u;
    uuid_generate(u);
    char text[37];
    uuid_unparse_lower(u, text);
    return text;
  }

  // Destroys the object through its virtual destructor and returns its memory
  // to the allocator it was built from (delete when it names none).
  static void destroyObject(Entry& e) {
    ZFNState* s = e.object;
    e.object = nullptr;
    if (s != nullptr) {
      qtk::allocator* a = s->m_allocator;
      if (a != nullptr) {
        void* mem = dynamic_cast<void*>(s);
        s->~ZFNState();
        a->deallocate(mem);
      } else {
        delete s;
      }
    }
    e.allocator.reset();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, std::shared_ptr<Entry>> m_states;
};

ZFNStateTicket* svcCreate(void*, const char* id, const char* description, qtk::allocator* a) {
  return StateStore::instance().create(id, description, a);
}
ZFNStateTicket* svcAcquire(void*, const char* id, bool exclusive) {
  return StateStore::instance().acquire(id, exclusive);
}
void svcAddReference(ZFNStateTicket* t) { StateStore::instance().addReference(t); }
void svcRelease(ZFNStateTicket* t) { StateStore::instance().release(t); }
ZFNState* svcObject(ZFNStateTicket* t) { return StateStore::instance().object(t); }
qtk::allocator* svcAllocator(ZFNStateTicket* t) { return StateStore::instance().allocatorOf(t); }
bool svcAttach(ZFNStateTicket* t, ZFNState* o) { return StateStore::instance().attach(t, o); }
bool svcRemove(ZFNStateTicket* t) { return StateStore::instance().remove(t); }

const ZFNStateServices kServices = {svcCreate, svcAcquire,   svcAddReference, svcRelease,
                                    svcObject, svcAllocator, svcAttach,       svcRemove};

}  // namespace

ZFNState::ZFNState() = default;
ZFNState::~ZFNState() = default;
void ZFNState::compact() {}

const char* ZFNState::getStateId() const {
  const Entry* e = ZFNStateAccess::entry(*this);
  return e ? e->id.c_str() : "";
}
const char* ZFNState::getStateHint() const { return ZFNStateAccess::entry(*this) ? kHint : ""; }
const char* ZFNState::getStateHost() const { return ZFNStateAccess::entry(*this) ? kHost : ""; }
const char* ZFNState::getStatePort() const { return ZFNStateAccess::entry(*this) ? kPort : ""; }

ZFNState::DuplicateIdError::DuplicateIdError(const std::string& id)
    : tulm::ZFNTech::ZFNException("A state with id '" + id + "' exists or is being created"), m_id(id) {}
ZFNState::DuplicateIdError::~DuplicateIdError() = default;

void zfnStateServicesMissing() { throw tulm::ZFNTech::ZFNException("The host has not installed its state services"); }
void zfnStateHandleEmpty(const char* operation) {
  throw tulm::ZFNTech::ZFNException(std::string("State handle is empty (") + (operation ? operation : "") + ")");
}

namespace zfnhost {
namespace detail {
const ZFNStateServices& stateServices() { return kServices; }
void* stateStoreHost() { return &StateStore::instance(); }
}  // namespace detail

size_t clearStates() { return StateStore::instance().clear(); }
size_t stateCount() { return StateStore::instance().count(); }
}  // namespace zfnhost
