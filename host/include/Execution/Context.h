// Execution context of a thread: its transaction (with the cancel flag) and
// its session's trace level. A job runs with the context of the thread that
// started it, for the job's duration.
#pragma once

#include <atomic>
#include <cstdint>

#include "zfnhost/Export.h"

namespace norq {

class Connection;

// The calling transaction. Its cancel flag is set by the harness (test API
// zfnhost::test::setCancelFlag) and read from any thread.
class ZFNHOST_API Transaction {
public:
  Transaction();
  virtual ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool get_cancel_flag() const { return m_cancel.load(std::memory_order_relaxed); }
  void set_cancel_flag(bool value) { m_cancel.store(value, std::memory_order_relaxed); }

  // The SQL connection of the transaction, or null.
  Connection* getConnection() const { return m_connection; }
  void setConnection(Connection* connection) { m_connection = connection; }

private:
  std::atomic<bool> m_cancel{false};
  Connection* m_connection = nullptr;
};

}  // namespace norq

namespace Dovrin {
class TransTokenThreadContainer;
class ContainerAccess;
}  // namespace Dovrin

namespace Execution {

class ZFNHOST_API Context {
public:
  Context();
  virtual ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The calling thread's context (inside a job: the starter's), or null.
  static Context* self();
  // The calling thread's context, made when the thread has none.
  static Context& createSelf();

  // The context's transaction, or null. The context owns it.
  norq::Transaction* getTransaction() const { return m_transaction; }
  // Gives the context a transaction (made on first use) and returns it.
  norq::Transaction& ensureTransaction();

  // Trace level wanted by the session (-1: every level the topics allow).
  int8_t getSessionTraceLevel() const { return m_sessionTraceLevel.load(std::memory_order_relaxed); }
  void setSessionTraceLevel(int8_t level) { m_sessionTraceLevel.store(level, std::memory_order_relaxed); }

  class Adopt;

private:
  friend class Dovrin::ContainerAccess;
  norq::Transaction* m_transaction = nullptr;
  Dovrin::TransTokenThreadContainer* m_container = nullptr;
  std::atomic<int8_t> m_sessionTraceLevel{-1};
};

// Makes `context` the calling thread's context until the scope ends (jobs
// adopt the starter's context with it).
class ZFNHOST_API Context::Adopt {
public:
  explicit Adopt(Context* context);
  ~Adopt();
  Adopt(const Adopt&) = delete;
  Adopt& operator=(const Adopt&) = delete;

private:
  Context* m_previous;
};

}  // namespace Execution

namespace Dovrin {

// Transaction container of an execution context.
class ZFNHOST_API TransTokenThreadContainer {
public:
  // The container of the context's transaction, or null without a transaction.
  static TransTokenThreadContainer* getContainer(Execution::Context& context);
  norq::Transaction* getTransaction() const { return m_transaction; }
  // The transaction's SQL connection, or null.
  norq::Connection* getNorqConnFromThreadKey() const;

private:
  friend class Execution::Context;
  friend class ContainerAccess;
  explicit TransTokenThreadContainer(norq::Transaction* t) : m_transaction(t) {}
  norq::Transaction* m_transaction;
};

}  // namespace Dovrin
