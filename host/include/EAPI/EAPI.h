// The host's SQL client interface as the scale-out coordinator uses it: a
// driver manager hands out connections; a connection prepares CALL
// statements; a callable statement runs and hands over its result as a host
// table.
//
// The stand-in understands one statement shape only:
//   CALL _SYS_ZFN.<procedure>(<schema>.<table>, ..., ?)
//        WITH HINT(PARALLEL_BY_PARAMETER_PARTITIONS(p1))
// with plain or quoted identifiers. It resolves <procedure> to the catalogue
// entry whose ANY_PROCEDURE_NAME it is (zfnhost::SqlRegistry providers), the
// table names in the registry, runs the entry once per partition of the
// first table (the others whole) and appends every run's output rows to one
// result table. Anything else is refused when the statement is prepared.
// Errors, a worker's included, are raised as qtk::exception.
#pragma once

#include <memory>
#include <string>

#include "zfnhost/Export.h"

namespace Execution {
class Context;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace EAPI {

struct PreparedCall;

// Result of a call: the rows of every partition's run.
class ZFNHOST_API ResultSetHandle {
public:
  ResultSetHandle() = default;
  explicit ResultSetHandle(std::shared_ptr<KoltCommonObjects::InternalTable> table) : m_table(std::move(table)) {}
  // The result as a host table; the caller owns one reference. Raises when
  // there is no result.
  KoltCommonObjects::InternalTable* getResultAsITab() const;
  bool isValid() const { return m_table != nullptr; }

private:
  std::shared_ptr<KoltCommonObjects::InternalTable> m_table;
};

class ZFNHOST_API CallableStatementHandle {
public:
  CallableStatementHandle() = default;
  explicit CallableStatementHandle(std::shared_ptr<PreparedCall> call) : m_call(std::move(call)) {}
  // Runs the call; returns the number of result rows.
  long executeUpdate(Execution::Context& context);
  // The result of the last run (an empty handle before).
  ResultSetHandle getResultSet() const;
  bool isValid() const { return m_call != nullptr; }

private:
  std::shared_ptr<PreparedCall> m_call;
};

class ZFNHOST_API ConnectionHandle {
public:
  ConnectionHandle() = default;
  explicit ConnectionHandle(std::string user) : m_valid(true), m_user(std::move(user)) {}
  // Checks the statement's shape and names; raises when they are refused.
  CallableStatementHandle prepareCall(Execution::Context& context, const std::string& text);
  bool isValid() const { return m_valid; }
  const std::string& user() const { return m_user; }

private:
  bool m_valid = false;
  std::string m_user;
};

class ZFNHOST_API DriverManager {
public:
  static DriverManager& getInstance();
  // A connection of the given kind for the context (kind 18: the internal
  // SQL connection of a procedure; every kind is served alike).
  ConnectionHandle getConnection(int kind, Execution::Context& context);
  ConnectionHandle getConnection(int kind, Execution::Context& context, const char* user);

private:
  DriverManager() = default;
};

}  // namespace EAPI
