// The planning connection: the SQL connection of a transaction as the
// planning-kernel wrapper uses it (connection id, schema and user, prepared
// statements, CALL statements that bind an object-store executor).
//
// The stand-in answers two statements only: the owner query
//   SELECT SCHEMA_NAME FROM M_TABLES WHERE TABLE_NAME='/QZVYOQ/ORDKEY'
// (one row per schema that holds a table of that name in
// zfnhost::SqlRegistry) and "CALL <procedure>(?)", which calls the bound
// executor's execute() on the calling thread. Every schema and user switch
// is written to the connection's switch log; whether a user may act as
// another comes from the grants of the fixture (zfnhost/PlanningFixture.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qtk/exception.h"
#include "zfnhost/Export.h"

class QuvexExecutor;

namespace EAPI {
struct ZFNHOST_API CursorHoldability {
  int value = 0;
  static CursorHoldability NoCursorHoldability() { return CursorHoldability{0}; }
};
}  // namespace EAPI

namespace norq {

// Error of the SQL layer (host error record 1009).
class ZFNHOST_API NorqException : public qtk::exception {
public:
  explicit NorqException(const std::string& text);
  ~NorqException() override;
  [[noreturn]] void raise_self() const override;
};

class ZFNHOST_API ResultSet {
public:
  explicit ResultSet(std::vector<std::string> rows) : m_rows(std::move(rows)) {}
  size_t rowCount() const { return m_rows.size(); }
  // Moves to the next row; false after the last.
  bool next();
  // Column 1 of the current row as text.
  std::string getString(int column) const;

private:
  std::vector<std::string> m_rows;
  size_t m_next = 0;
};

class ZFNHOST_API PreparedStatement {
public:
  explicit PreparedStatement(std::string text) : m_text(std::move(text)) {}
  std::unique_ptr<ResultSet> executeQuery();
  void close() {}

private:
  std::string m_text;
};

class ZFNHOST_API CallableStatement {
public:
  CallableStatement(std::string text, std::string schema, std::string user)
      : m_text(std::move(text)), m_schema(std::move(schema)), m_user(std::move(user)) {}
  // Binds an executor object to a parameter (only parameter 1 exists).
  void setExecutor(int index, QuvexExecutor* executor);
  // Runs the call; errors of the procedure pass on.
  void execute();
  void close() {}

private:
  std::string m_text, m_schema, m_user;
  QuvexExecutor* m_executor = nullptr;
};

class ZFNHOST_API Connection {
public:
  Connection(int32_t id, const std::string& schema, const std::string& user);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int32_t getConnectionId() const { return m_id; }
  std::string getSchemaName() const;
  std::string getUserName() const;
  void setSchemaName(const char* name);
  void setUserName(const char* name);
  void setAutoCommit(bool on);
  // Whether the connection's current user may act as `owner` (the same name,
  // or a grant of the fixture).
  bool mayActAs(const char* owner) const;

  // CALL statements, on the connection's schema and user or on the two names
  // given. Result-set type and concurrency are passed through (1003, 1007).
  std::unique_ptr<CallableStatement> prepareCall(const char* text, int resultSetType, int concurrency,
                                                 EAPI::CursorHoldability holdability);
  std::unique_ptr<CallableStatement> prepareCall(const char* text, const char* schema, const char* user,
                                                 int resultSetType, int concurrency,
                                                 EAPI::CursorHoldability holdability);
  // A query; `user` is the name the statement runs as ("SYSTEM").
  std::unique_ptr<PreparedStatement> prepareStatement(const char* text, const char* user,
                                                      EAPI::CursorHoldability holdability);

  // Test aids: the switches made so far ("schema A -> B", "user A -> B"),
  // the newest zfnhost::test::kPlanningLogEntries of them.
  std::vector<std::string> switchLog() const;
  void clearSwitchLog();

private:
  const int32_t m_id;
  mutable std::mutex m_mutex;
  std::string m_schema, m_user;
  bool m_autoCommit = false;
  std::deque<std::string> m_log;  // bounded: the oldest entry goes first
};

class ZFNHOST_API DriverManager {
public:
  // A new connection (creator code and name are passed through); null when
  // none can be made.
  static Connection* getConnection(int creator, const char* name);
  static void releaseConnection(Connection* connection);
};

}  // namespace norq
