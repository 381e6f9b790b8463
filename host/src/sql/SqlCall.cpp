// The SQL stand-in: CALL statements of one fixed shape run per partition
// through the registry, temporary tables, the program name and the session.
#include <cctype>
#include <unistd.h>

#include "EAPI/EAPI.h"
#include "Execution/Context.h"
#include "KoltAPI/KoltAPI.h"
#include "KoltCommonObjects/InternalTable.h"
#include "System/Environment.h"
#include "qtk/throw.h"
#include "session/SessionContext.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"

using KoltCommonObjects::InternalTable;

namespace EAPI {

struct PreparedCall {
  const zfnhost::Plugin* plugin = nullptr;
  const zfnhost::CatalogueEntry* entry = nullptr;
  std::vector<std::pair<std::string, std::string>> tables;  // schema, name
  std::shared_ptr<InternalTable> result;
};

namespace {

[[noreturn]] void sqlError(const std::string& text) {
  qtk::impl::throw_invalid_argument(__FILE__, __LINE__, "SQL: " + text);
}

// Reads the fixed statement shape token by token.
class CallParser {
public:
  explicit CallParser(const std::string& text) : m_s(text) {}

  void keyword(const char* word) {
    skipSpace();
    const std::string w(word);
    for (size_t i = 0; i < w.size(); ++i)
      if (m_p + i >= m_s.size() || std::toupper(static_cast<unsigned char>(m_s[m_p + i])) != w[i])
        sqlError("expected " + w + " at position " + std::to_string(m_p));
    m_p += w.size();
  }
  void symbol(char c) {
    skipSpace();
    if (m_p >= m_s.size() || m_s[m_p] != c)
      sqlError(std::string("expected '") + c + "' at position " + std::to_string(m_p));
    ++m_p;
  }
  bool peek(char c) {
    skipSpace();
    return m_p < m_s.size() && m_s[m_p] == c;
  }
  // One identifier, plain or quoted; returns it unquoted.
  std::string identifier() {
    skipSpace();
    size_t end = m_p;
    if (end < m_s.size() && m_s[end] == '"') {
      ++end;
      for (;;) {
        if (end >= m_s.size()) sqlError("unterminated quoted identifier");
        if (m_s[end] == '"') {
          if (end + 1 < m_s.size() && m_s[end + 1] == '"') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
    } else {
      while (end < m_s.size() && (std::isalnum(static_cast<unsigned char>(m_s[end])) || m_s[end] == '_' ||
                                  m_s[end] == '#' || m_s[end] == '$'))
        ++end;
    }
    std::string name;
    if (!zfnhost::parseSqlIdentifier(m_s.substr(m_p, end - m_p), name))
      sqlError(std::string("invalid identifier at position ") + std::to_string(m_p));
    m_p = end;
    return name;
  }
  void end() {
    skipSpace();
    if (m_p < m_s.size() && m_s[m_p] == ';') ++m_p;
    skipSpace();
    if (m_p != m_s.size())
      sqlError(std::string("unexpected text after the statement at position ") + std::to_string(m_p));
  }

private:
  void skipSpace() {
    while (m_p < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_p]))) ++m_p;
  }
  const std::string& m_s;
  size_t m_p = 0;
};

}  // namespace

InternalTable* ResultSetHandle::getResultAsITab() const {
  if (!m_table) sqlError("the statement has no result");
  InternalTable* copy = m_table->clone();
  return copy;
}

long CallableStatementHandle::executeUpdate(Execution::Context&) {
  if (!m_call) sqlError("the statement was not prepared");
  auto& registry = zfnhost::SqlRegistry::instance();
  std::vector<std::shared_ptr<const zfnhost::RegisteredTable>> tables;
  for (const auto& [schema, name] : m_call->tables) {
    auto t = registry.find(schema, name);
    if (!t) sqlError("table " + schema + "." + name + " does not exist");
    tables.push_back(std::move(t));
  }
  std::vector<zfnhost::TableRef> wholes;
  std::vector<InternalTable*> inputs;
  for (size_t i = 1; i < tables.size(); ++i) {
    zfnhost::TableRef w;
    w.adopt(tables[i]->whole());
    inputs.push_back(w.get());
    wholes.push_back(std::move(w));
  }
  InternalTable* raw = InternalTable::create("RESULT");
  std::shared_ptr<InternalTable> result(raw, [](InternalTable* t) { t->release(); });
  zfnhost::runEntryPerPartition(*m_call->plugin, *m_call->entry, tables.front()->partitions, inputs, {},
                                {result.get()});
  m_call->result = result;
  return static_cast<long>(result->size64());
}

ResultSetHandle CallableStatementHandle::getResultSet() const {
  if (!m_call || !m_call->result) return ResultSetHandle();
  return ResultSetHandle(m_call->result);
}

CallableStatementHandle ConnectionHandle::prepareCall(Execution::Context&, const std::string& text) {
  if (!m_valid) sqlError("the connection is not open");
  CallParser p(text);
  p.keyword("CALL");
  if (p.identifier() != "_SYS_ZFN") sqlError("only procedures of _SYS_ZFN can be called");
  p.symbol('.');
  const std::string procedure = p.identifier();
  auto call = std::make_shared<PreparedCall>();
  p.symbol('(');
  size_t placeholders = 0;
  for (;;) {
    if (p.peek('?')) {
      p.symbol('?');
      ++placeholders;
    } else {
      if (placeholders > 0) sqlError("table arguments must come before the result placeholder");
      std::string schema = p.identifier();
      p.symbol('.');
      std::string name = p.identifier();
      call->tables.emplace_back(std::move(schema), std::move(name));
    }
    if (p.peek(')')) break;
    p.symbol(',');
  }
  p.symbol(')');
  p.keyword("WITH");
  p.keyword("HINT");
  p.symbol('(');
  p.keyword("PARALLEL_BY_PARAMETER_PARTITIONS");
  p.symbol('(');
  p.keyword("P1");
  p.symbol(')');
  p.symbol(')');
  p.end();
  if (call->tables.empty() || placeholders != 1) sqlError("a call needs table arguments and one result placeholder");
  call->plugin = zfnhost::SqlRegistry::instance().providerOfProcedure(procedure, call->entry);
  if (!call->plugin) sqlError("procedure _SYS_ZFN." + procedure + " does not exist");
  size_t inTables = 0, outTables = 0;
  for (const auto& prm : call->entry->parameters) {
    if (!prm.table) sqlError("procedure " + procedure + " takes scalar arguments");
    (prm.input ? inTables : outTables) += 1;
  }
  if (inTables != call->tables.size() || outTables != 1)
    sqlError("procedure " + procedure + " takes " + std::to_string(inTables) + " tables and one result");
  return CallableStatementHandle(call);
}

DriverManager& DriverManager::getInstance() {
  static DriverManager manager;
  return manager;
}

ConnectionHandle DriverManager::getConnection(int, Execution::Context&) {
  const char* user = session::SessionContextFunctions::getCurrentSessionContext()->getUserNamePtr();
  return ConnectionHandle(user ? user : "");
}

ConnectionHandle DriverManager::getConnection(int, Execution::Context&, const char* user) {
  return ConnectionHandle(user ? user : "");
}

}  // namespace EAPI

namespace KoltAPI {

KoltApiTempTableCreateBase::KoltApiTempTableCreateBase(std::string schema, std::string table, std::string part)
    : m_schema(std::move(schema)), m_name(std::move(table)), m_part(std::move(part)) {}

void KoltApiTempTableCreateBase::create() {
  if (m_table == nullptr) EAPI::sqlError("temporary table " + m_schema + "." + m_name + " has no content");
  if (!m_part.empty() || m_method != 0)
    EAPI::sqlError("temporary table " + m_schema + "." + m_name + ": only in-process tables are served");
  auto& registry = zfnhost::SqlRegistry::instance();
  if (registry.find(m_schema, m_name)) EAPI::sqlError("table " + m_schema + "." + m_name + " exists already");
  registry.registerTable(m_schema, m_name, {m_table});
}

void KoltApiAdmin::setIndexName(const std::string& schema, const std::string& table) {
  m_schema = schema;
  m_name = table;
}

void KoltApiAdmin::deleteIndex(bool, bool ignoreMissing, bool, bool) {
  if (!zfnhost::SqlRegistry::instance().dropTable(m_schema, m_name) && !ignoreMissing)
    EAPI::sqlError("table " + m_schema + "." + m_name + " does not exist");
}

}  // namespace KoltAPI

namespace System {

std::string Environment::getExecutable(bool baseName) {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("zfnhost");
  if (baseName) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) path = path.substr(slash + 1);
  }
  return path;
}

}  // namespace System

namespace session {

const char* SessionContext::getUserNamePtr() const {
  const char* user = ::getlogin();
  return user ? user : "SYSTEM";
}

SessionContext* SessionContextFunctions::getCurrentSessionContext() {
  static SessionContext context;
  return &context;
}

}  // namespace session
