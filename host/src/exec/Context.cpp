// Execution contexts: one per thread (made on demand), adopted by jobs.
#include "Execution/Context.h"
#include "Execution/CancelPoll.h"
#include "zfnhost/TestHooks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace {
thread_local Execution::Context* t_current = nullptr;
thread_local std::unique_ptr<Execution::Context> t_own;
std::mutex g_transactionMutex;

// The transaction a test cancels at a chosen poll, and the polls left until then.
std::atomic<norq::Transaction*> g_cancelTarget{nullptr};
std::atomic<std::uint64_t> g_pollsToCancel{0};
}  // namespace

namespace norq {
Transaction::Transaction() = default;
Transaction::~Transaction() = default;
}  // namespace norq

namespace Execution {

Context::Context() = default;

Context::~Context() {
  delete m_container;
  delete m_transaction;
}

Context* Context::self() { return t_current; }

Context& Context::createSelf() {
  if (t_current == nullptr) {
    if (!t_own) t_own = std::make_unique<Context>();
    t_current = t_own.get();
  }
  return *t_current;
}

// The transaction and its container are made once, under the lock, and
// published container first: readers take them without the lock.
norq::Transaction& Context::ensureTransaction() {
  if (norq::Transaction* t = std::atomic_ref(m_transaction).load(std::memory_order_acquire)) return *t;
  std::lock_guard<std::mutex> lock(g_transactionMutex);
  if (m_transaction == nullptr) {
    auto* transaction = new norq::Transaction();
    std::atomic_ref(m_container).store(new Dovrin::TransTokenThreadContainer(transaction), std::memory_order_release);
    std::atomic_ref(m_transaction).store(transaction, std::memory_order_release);
  }
  return *m_transaction;
}

bool pollCancelFlag() {
  const Context* c = Context::self();
  norq::Transaction* t = c != nullptr ? c->getTransaction() : nullptr;
  if (t == nullptr) return false;
  if (g_cancelTarget.load(std::memory_order_acquire) == t && g_pollsToCancel.fetch_sub(1) == 1) {
    g_cancelTarget.store(nullptr, std::memory_order_release);
    t->set_cancel_flag(true);
  }
  return t->get_cancel_flag();
}

Context::Adopt::Adopt(Context* context) : m_previous(t_current) { t_current = context; }
Context::Adopt::~Adopt() { t_current = m_previous; }

}  // namespace Execution

namespace Dovrin {

class ContainerAccess {
public:
  // Null until the context has a transaction (published with its container).
  static TransTokenThreadContainer* of(Execution::Context& c) {
    return std::atomic_ref(c.m_container).load(std::memory_order_acquire);
  }
};

}  // namespace Dovrin

namespace Dovrin {

TransTokenThreadContainer* TransTokenThreadContainer::getContainer(Execution::Context& context) {
  return ContainerAccess::of(context);
}

norq::Connection* TransTokenThreadContainer::getNorqConnFromThreadKey() const {
  return m_transaction ? m_transaction->getConnection() : nullptr;
}

}  // namespace Dovrin

namespace zfnhost {
namespace test {
void setCancelFlag(bool value) { Execution::Context::createSelf().ensureTransaction().set_cancel_flag(value); }
void setCancelAtPoll(uint64_t polls) {
  norq::Transaction& t = Execution::Context::createSelf().ensureTransaction();
  g_cancelTarget.store(nullptr, std::memory_order_release);
  g_pollsToCancel.store(polls, std::memory_order_relaxed);
  if (polls > 0) g_cancelTarget.store(&t, std::memory_order_release);
}
}  // namespace test
}  // namespace zfnhost
