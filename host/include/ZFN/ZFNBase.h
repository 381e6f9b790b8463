// ZFNBase: the host's part of every area object, and the state service that
// the plug-ins reach through it.
//
// ZFNBase is plain data without virtual functions. It is zero when the area
// object is made; the host fills it (zfnhost::fillZFNBase) after
// CreateInstance. The state operations are inline templates that call the
// host entry points stored in it, so a plug-in needs nothing of the host's
// state store but this header.
//
// States: the host keeps a map id -> {object, readers, writer}. A shared
// handle counts as a reader, an exclusive handle as the writer; an exclusive
// request waits for readers and writer, a shared request waits for a writer.
// A request that would wait for a handle held by its own execution context
// (the same call, or a job of it) is answered with an empty handle instead,
// and so is a request for a state whose creator has not attached its object
// yet (a creation in progress is not visible).
// Creation under an id that exists or is being created raises
// ZFNState::DuplicateIdError at once. States live until deleted or until the
// host layer shuts down.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ZFN/ZFNException.h"
#include "zfnhost/Export.h"

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

// Base of the plug-ins' state objects. The plug-in builds its object from the
// allocator of the exclusive handle, stores that allocator in m_allocator and
// attaches the object. The host destroys it through the virtual destructor and
// returns its memory to m_allocator (or with delete when m_allocator is null).
class ZFNHOST_API ZFNState {
public:
  ZFNState();
  virtual ~ZFNState();
  ZFNState(const ZFNState&) = delete;
  ZFNState& operator=(const ZFNState&) = delete;

  // Releases memory the state no longer needs; the default does nothing.
  virtual void compact();

  // The state's id, hint, host and port (empty before the object is attached).
  const char* getStateId() const;
  const char* getStateHint() const;
  const char* getStateHost() const;
  const char* getStatePort() const;

  // Creation under an id that exists or is being created.
  class ZFNHOST_API DuplicateIdError : public tulm::ZFNTech::ZFNException {
  public:
    explicit DuplicateIdError(const std::string& id);
    ~DuplicateIdError() override;
    const char* id() const { return m_id.c_str(); }

  private:
    std::string m_id;
  };

  qtk::allocator* m_allocator = nullptr;  // where the object was built; written by the plug-in

private:
  friend struct ZFNStateAccess;
  void* m_hostEntry = nullptr;  // the host's record of the state
};

// Opaque access ticket of the host's state store.
struct ZFNStateTicket;

// Entry points of the state store (a host table; the same for all objects).
struct ZFNStateServices {
  // New state under `id` (null: a host-chosen UUID text). Returns an exclusive
  // ticket. Raises ZFNState::DuplicateIdError when the id exists or is being
  // created.
  ZFNStateTicket* (*create)(void* host, const char* id, const char* description, qtk::allocator* allocator);
  // Ticket of an existing state (exclusive or shared), or null.
  ZFNStateTicket* (*acquire)(void* host, const char* id, bool exclusive);
  // Another reference on a shared ticket.
  void (*addReference)(ZFNStateTicket* ticket);
  // Gives the ticket up. An exclusive ticket of a state that never received
  // its object removes the state.
  void (*release)(ZFNStateTicket* ticket);
  // The state's object (null before attach).
  ZFNState* (*object)(ZFNStateTicket* ticket);
  // The allocator the object is to be built from.
  qtk::allocator* (*allocator)(ZFNStateTicket* ticket);
  // Hands the object to the host (exclusive ticket, no object yet) -> true.
  bool (*attach)(ZFNStateTicket* ticket, ZFNState* object);
  // Removes the state and destroys its object (exclusive ticket) -> true; the
  // ticket is consumed then. False when the host refuses; the ticket stays.
  bool (*remove)(ZFNStateTicket* ticket);
};

// Out-of-line helpers of the handles.
ZFNHOST_API void zfnStateServicesMissing();
ZFNHOST_API void zfnStateHandleEmpty(const char* operation);

namespace zfnhost_detail {
inline const char* zfnText(const char* s) { return s ? s : ""; }
template <class S>
inline auto zfnText(const S& s) -> decltype(s.c_str()) {
  return s.c_str();
}
}  // namespace zfnhost_detail

// Exclusive handle of one state: excludes every other handle of the state
// while held. Move-only.
template <class T>
class ZFNStateExclusivePtr {
public:
  ZFNStateExclusivePtr() = default;
  ZFNStateExclusivePtr(const ZFNStateServices* svc, ZFNStateTicket* ticket) : m_svc(svc), m_ticket(ticket) {
    bindObject();
  }
  ZFNStateExclusivePtr(ZFNStateExclusivePtr&& o) noexcept : m_svc(o.m_svc), m_ticket(o.m_ticket), m_object(o.m_object) {
    o.m_ticket = nullptr;
    o.m_object = nullptr;
  }
  ZFNStateExclusivePtr& operator=(ZFNStateExclusivePtr&& o) noexcept {
    if (this != &o) {
      release();
      m_svc = o.m_svc;
      m_ticket = o.m_ticket;
      m_object = o.m_object;
      o.m_ticket = nullptr;
      o.m_object = nullptr;
    }
    return *this;
  }
  ZFNStateExclusivePtr(const ZFNStateExclusivePtr&) = delete;
  ZFNStateExclusivePtr& operator=(const ZFNStateExclusivePtr&) = delete;
  ~ZFNStateExclusivePtr() { release(); }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  bool IsValid() const { return m_ticket != nullptr; }

  // Where the state's object is to be built.
  qtk::allocator& allocator() const {
    if (!m_ticket) zfnStateHandleEmpty("allocator");
    return *m_svc->allocator(m_ticket);
  }

  // Hands the object to the host. On false the caller still owns (and
  // destroys) the object.
  bool attach(T* object) {
    if (!m_ticket || object == nullptr) return false;
    if (!m_svc->attach(m_ticket, static_cast<ZFNState*>(object))) return false;
    m_object = object;
    return true;
  }

  // Gives the state up; the handle is empty afterwards.
  void release() {
    if (m_ticket) {
      ZFNStateTicket* t = m_ticket;
      m_ticket = nullptr;
      m_object = nullptr;
      m_svc->release(t);
    }
  }

  // For ZFNBase::DeleteState.
  bool removeState() {
    if (!m_ticket) return false;
    if (!m_svc->remove(m_ticket)) return false;
    m_ticket = nullptr;
    m_object = nullptr;
    return true;
  }

private:
  void bindObject() {
    m_object = nullptr;
    if (!m_ticket) return;
    ZFNState* s = m_svc->object(m_ticket);
    if (s) {
      m_object = dynamic_cast<T*>(s);
      if (!m_object) release();  // a state of another type is not this caller's
    }
  }

  const ZFNStateServices* m_svc = nullptr;
  ZFNStateTicket* m_ticket = nullptr;
  T* m_object = nullptr;
};

// Shared handle of one state: counted and copyable; several may read one
// state at once.
template <class T>
class ZFNStateSharedPtr {
public:
  ZFNStateSharedPtr() = default;
  ZFNStateSharedPtr(const ZFNStateServices* svc, ZFNStateTicket* ticket) : m_svc(svc), m_ticket(ticket) {
    if (m_ticket) {
      ZFNState* s = m_svc->object(m_ticket);
      m_object = s ? dynamic_cast<T*>(s) : nullptr;
      if (!m_object) reset();
    }
  }
  ZFNStateSharedPtr(const ZFNStateSharedPtr& o) : m_svc(o.m_svc), m_ticket(o.m_ticket), m_object(o.m_object) {
    if (m_ticket) m_svc->addReference(m_ticket);
  }
  ZFNStateSharedPtr(ZFNStateSharedPtr&& o) noexcept : m_svc(o.m_svc), m_ticket(o.m_ticket), m_object(o.m_object) {
    o.m_ticket = nullptr;
    o.m_object = nullptr;
  }
  ZFNStateSharedPtr& operator=(ZFNStateSharedPtr o) noexcept {
    std::swap(m_svc, o.m_svc);
    std::swap(m_ticket, o.m_ticket);
    std::swap(m_object, o.m_object);
    return *this;
  }
  ~ZFNStateSharedPtr() { reset(); }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  bool IsValid() const { return m_ticket != nullptr; }

  void reset() {
    if (m_ticket) {
      ZFNStateTicket* t = m_ticket;
      m_ticket = nullptr;
      m_object = nullptr;
      m_svc->release(t);
    }
  }
  void release() { reset(); }

private:
  const ZFNStateServices* m_svc = nullptr;
  ZFNStateTicket* m_ticket = nullptr;
  T* m_object = nullptr;
};

// Progress hook: hook(area object, fresh indicator). Installs the callback
// and context of the indicator.
typedef void (*ZFNProgressHook)(void* area, tulm::ZFNProgressIndicator* indicator);

// Partition runner slots. Each returns 0 on success; on failure it returns
// non-zero and fills `error`. `inputs` are the tables passed to every run;
// every run's output rows are appended to `output`.
typedef int (*ZFNAssignRunIdFn)(std::string& runId);
typedef int (*ZFNStartPartitionRunFn)(const char* component, const char* workerName, const char* dataSchema,
                                      const char* dataTable, const char* cloneSchema, const char* cloneTable,
                                      const char* runId, KoltCommonObjects::InternalTable* const* inputs,
                                      uint32_t inputCount, KoltCommonObjects::InternalTable* output,
                                      std::string& error);
typedef int (*ZFNPartitionStepFn)(const char* runId, KoltCommonObjects::InternalTable* const* inputs,
                                  uint32_t inputCount, KoltCommonObjects::InternalTable* output, std::string& error);
typedef int (*ZFNGetPartitionIdFn)(const char* runId, int& partition, std::string& error);

class ZFNBase {
public:
  ZFNBase() = default;

  // New state under a host-chosen id; the caller builds its T from the
  // handle's allocator and attaches it.
  template <class T, class D>
  ZFNStateExclusivePtr<T> CreateState(const D& description, qtk::allocator& allocator) const {
    const ZFNStateServices* svc = services();
    return ZFNStateExclusivePtr<T>(svc,
                                   svc->create(m_zfnHost, nullptr, zfnhost_detail::zfnText(description), &allocator));
  }

  // New state under the caller's id; raises ZFNState::DuplicateIdError when
  // the id exists or is being created.
  template <class T, class I, class D>
  ZFNStateExclusivePtr<T> CreateState(const I& id, const D& description, qtk::allocator& allocator) const {
    const ZFNStateServices* svc = services();
    return ZFNStateExclusivePtr<T>(
        svc, svc->create(m_zfnHost, zfnhost_detail::zfnText(id), zfnhost_detail::zfnText(description), &allocator));
  }

  // Shared handle, empty when no state has the id.
  template <class T, class I>
  ZFNStateSharedPtr<T> GetStateShared(const I& id) const {
    const ZFNStateServices* svc = services();
    return ZFNStateSharedPtr<T>(svc, svc->acquire(m_zfnHost, zfnhost_detail::zfnText(id), false));
  }

  // Exclusive handle, empty when no state has the id.
  template <class T, class I>
  ZFNStateExclusivePtr<T> GetStateExclusive(const I& id) const {
    const ZFNStateServices* svc = services();
    return ZFNStateExclusivePtr<T>(svc, svc->acquire(m_zfnHost, zfnhost_detail::zfnText(id), true));
  }

  // Removes the state and destroys its object; the handle is empty afterwards.
  // False when the handle is empty or the host refuses.
  template <class T>
  bool DeleteState(ZFNStateExclusivePtr<T>& state) const {
    return state.removeState();
  }

  ZFNProgressHook progressHook() const { return m_zfnProgressHook; }

  // Host-owned data, in this order. Zero until the host fills it.
  const ZFNStateServices* m_zfnStateServices = nullptr;
  void* m_zfnHost = nullptr;
  ZFNProgressHook m_zfnProgressHook = nullptr;
  // Partition runner slots; a null slot counts as a failure.
  ZFNAssignRunIdFn AssignRunId = nullptr;
  ZFNStartPartitionRunFn StartPartitionRun = nullptr;
  ZFNPartitionStepFn RunPartitionStep = nullptr;
  ZFNPartitionStepFn FinishPartitionRun = nullptr;
  ZFNPartitionStepFn AbortPartitionRun = nullptr;
  ZFNGetPartitionIdFn GetPartitionId = nullptr;

private:
  const ZFNStateServices* services() const {
    if (!m_zfnStateServices) zfnStateServicesMissing();
    return m_zfnStateServices;
  }
};

namespace zfnhost {
// Fills an area object's ZFNBase with the host's state store, progress hook
// and partition runner (the loader calls it after CreateInstance).
ZFNHOST_API void fillZFNBase(ZFNBase* base);
// Destroys every state (the layer's shutdown, or before a plug-in whose state
// classes live in it is unloaded). Returns the number removed.
ZFNHOST_API size_t clearStates();
// Number of states in the store.
ZFNHOST_API size_t stateCount();
}  // namespace zfnhost
