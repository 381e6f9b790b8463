// The planning connection stand-in (norq/Connection.h), the object store's
// executor call (Quvex/Quvex.h) and their fixture (zfnhost/PlanningFixture.h).
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Execution/Context.h"
#include "Quvex/Quvex.h"
#include "norq/Connection.h"
#include "zfnhost/PlanningFixture.h"
#include "zfnhost/SqlRegistry.h"
#include "zfnhost/TableIO.h"

#include "../exec/PublishedCopy.h"

namespace {

const char* const kOwnerQuery = "SELECT SCHEMA_NAME FROM M_TABLES WHERE TABLE_NAME='/QZVYOQ/ORDKEY'";
const char* const kOwnerTable = "/QZVYOQ/ORDKEY";

using Grants = std::set<std::pair<std::string, std::string>, std::less<>>;

struct alignas(64) StatementLogPart {
  std::mutex lock;
  std::deque<std::string> statements;  // bounded: the oldest entry goes first
};

// Appends to a bounded log (deque blocks are reused, so a full log no longer
// allocates new memory).
void planningAppendToLog(std::deque<std::string>& log, std::string entry) {
  if (log.size() >= zfnhost::test::kPlanningLogEntries) log.pop_front();
  log.push_back(std::move(entry));
}

// What every planning call reads (flags, grants) lies apart from what it
// writes (the statement log), so that calls on other connections do not
// share cache lines with it.
struct PlanningState {
  std::mutex mutex;  // connections
  std::map<int32_t, std::unique_ptr<norq::Connection>> connections;
  std::atomic<int32_t> nextInternalId{1000000};
  std::atomic<uint64_t> ownerQueries{0};
  alignas(64) std::atomic<bool> failUserSwitch{false};
  std::atomic<bool> failPrepareCall{false};
  // The grants, read without a lock: the fixture publishes a new set on every
  // change and keeps the earlier ones (few, small) for readers still on them.
  zfnhost::detail::PublishedCopy<Grants> grants;
  std::mutex grantsWriteLock;
  // The statement log: each thread writes its own part (own lock, own cache
  // lines); the log is the parts in the order their threads first wrote.
  std::mutex statementPartsLock;
  std::vector<std::shared_ptr<StatementLogPart>> statementParts;
};

PlanningState& state() {
  static PlanningState* s = new PlanningState();  // lives for the process
  return *s;
}

// The calling thread's part of the statement log (made on its first use).
StatementLogPart& statementLogPart() {
  thread_local std::shared_ptr<StatementLogPart> part = [] {
    auto made = std::make_shared<StatementLogPart>();
    std::lock_guard<std::mutex> lock(state().statementPartsLock);
    state().statementParts.push_back(made);
    return made;
  }();
  return *part;
}

// Publishes `change` applied to a copy of the current grants.
template <class Change>
void changeGrants(Change change) {
  std::lock_guard<std::mutex> lock(state().grantsWriteLock);
  state().grants.change(change);
}

// "CALL <identifier>(?)" -> identifier; empty when the text has another shape.
std::string callProcedure(const std::string& text) {
  const std::string head = "CALL ", tail = "(?)";
  if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return {};
  std::string name = text.substr(head.size(), text.size() - head.size() - tail.size());
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return {};
  return name;
}

// Host error records of the object store and the SQL layer.
const qtk::impl::ErrorCodeImpl& planningRecord(int32_t number, const char* name) {
  static std::mutex m;
  static std::map<int32_t, std::unique_ptr<qtk::impl::ErrorCodeImpl>> records;
  std::lock_guard<std::mutex> lock(m);
  auto& r = records[number];
  if (!r) {
    r.reset(new qtk::impl::ErrorCodeImpl{number, "$MESSAGE$", &qtk::generic_category(), name, nullptr});
    r->registry_link = qtk::impl::ErrorCodeImpl::register_error(*r);
  }
  return *r;
}

}  // namespace

QuvexHandle::QuvexHandle(std::string procedure) : m_procedure(std::move(procedure)) {}
void QuvexHandle::quvexOverwriteCurrentMethodName(const char* name) { m_method = name ? name : ""; }
QuvexExecutor::~QuvexExecutor() = default;
DbpError::DbpError(int32_t errorNumber, const std::string& text)
    : qtk::exception(__FILE__, __LINE__, planningRecord(1007, "ERR_DBP_PROCEDURE")), m_number(errorNumber) {
  *this << qtk::msgarg_text("MESSAGE", std::string_view(text));
}
DbpError::~DbpError() = default;
void DbpError::raise_self() const { throw *this; }
QuvexTerminateException::QuvexTerminateException()
    : qtk::exception(__FILE__, __LINE__, planningRecord(1008, "ERR_QUVEX_TERMINATED")) {
  *this << qtk::msgarg_text("MESSAGE", "procedure terminated");
}
QuvexTerminateException::~QuvexTerminateException() = default;
void QuvexTerminateException::raise_self() const { throw *this; }

namespace norq {

NorqException::NorqException(const std::string& text)
    : qtk::exception(__FILE__, __LINE__, planningRecord(1009, "ERR_NORQ_SQL")) {
  *this << qtk::msgarg_text("MESSAGE", std::string_view(text));
}
NorqException::~NorqException() = default;
void NorqException::raise_self() const { throw *this; }

bool ResultSet::next() {
  if (m_next >= m_rows.size()) return false;
  ++m_next;
  return true;
}

std::string ResultSet::getString(int column) const {
  if (column != 1 || m_next == 0 || m_next > m_rows.size()) throw NorqException("no such column or row");
  return m_rows[m_next - 1];
}

std::unique_ptr<ResultSet> PreparedStatement::executeQuery() {
  if (m_text != kOwnerQuery) throw NorqException("statement not supported: " + m_text);
  ++state().ownerQueries;
  return std::make_unique<ResultSet>(zfnhost::SqlRegistry::instance().schemasOf(kOwnerTable));
}

void CallableStatement::setExecutor(int index, QuvexExecutor* executor) {
  if (index != 1) throw NorqException("parameter " + std::to_string(index) + " does not exist");
  m_executor = executor;
}

void CallableStatement::execute() {
  const std::string procedure = callProcedure(m_text);
  if (procedure.empty()) throw NorqException("statement not supported: " + m_text);
  if (m_executor == nullptr) throw NorqException("parameter 1 of " + m_text + " is not bound");
  {
    std::string logged = m_text + " as " + m_schema + "/" + m_user;
    StatementLogPart& part = statementLogPart();
    std::lock_guard<std::mutex> lock(part.lock);
    planningAppendToLog(part.statements, std::move(logged));
  }
  QuvexHandle handle(procedure);
  m_executor->execute(handle);
}

Connection::Connection(int32_t id, const std::string& schema, const std::string& user)
    : m_id(id), m_schema(schema), m_user(user) {}

std::string Connection::getSchemaName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_schema;
}

std::string Connection::getUserName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_user;
}

void Connection::setSchemaName(const char* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  planningAppendToLog(m_log, "schema " + m_schema + " -> " + name);
  m_schema = name;
}

void Connection::setUserName(const char* name) {
  if (state().failUserSwitch.load()) throw NorqException(std::string("user switch to ") + name + " refused");
  std::lock_guard<std::mutex> lock(m_mutex);
  planningAppendToLog(m_log, "user " + m_user + " -> " + name);
  m_user = name;
}

void Connection::setAutoCommit(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_autoCommit = on;
}

bool Connection::mayActAs(const char* owner) const {
  if (owner == nullptr) return false;
  const std::string user = getUserName();
  return user == owner || zfnhost::test::planningGrantExists(user, owner);
}

namespace {
void checkPrepareCall(const char* text) {
  if (state().failPrepareCall.load()) throw NorqException(std::string("prepare of ") + text + " refused");
}
}  // namespace

std::unique_ptr<CallableStatement> Connection::prepareCall(const char* text, int, int, EAPI::CursorHoldability) {
  checkPrepareCall(text);
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::make_unique<CallableStatement>(text, m_schema, m_user);
}

std::unique_ptr<CallableStatement> Connection::prepareCall(const char* text, const char* schema, const char* user, int,
                                                           int, EAPI::CursorHoldability) {
  checkPrepareCall(text);
  return std::make_unique<CallableStatement>(text, schema, user);
}

std::unique_ptr<PreparedStatement> Connection::prepareStatement(const char* text, const char*,
                                                                EAPI::CursorHoldability) {
  return std::make_unique<PreparedStatement>(text);
}

std::vector<std::string> Connection::switchLog() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_log.begin(), m_log.end()};
}

void Connection::clearSwitchLog() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.clear();
}

Connection* DriverManager::getConnection(int, const char*) {
  return new Connection(state().nextInternalId++, "SYSTEM", "SYSTEM");
}

void DriverManager::releaseConnection(Connection* connection) { delete connection; }

}  // namespace norq

namespace zfnhost {
namespace test {

norq::Connection& usePlanningConnection(int32_t id, const std::string& schema, const std::string& user) {
  norq::Connection* c = nullptr;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto& slot = state().connections[id];
    if (!slot) slot = std::make_unique<norq::Connection>(id, schema, user);
    c = slot.get();
  }
  Execution::Context::createSelf().ensureTransaction().setConnection(c);
  return *c;
}

void dropPlanningConnection() { Execution::Context::createSelf().ensureTransaction().setConnection(nullptr); }

void setPlanningOwnerSchemas(const std::vector<std::string>& schemas) {
  auto& reg = SqlRegistry::instance();
  for (const auto& s : reg.schemasOf(kOwnerTable)) reg.dropTable(s, kOwnerTable);
  for (const auto& s : schemas) {
    KoltCommonObjects::InternalTable* t = createTable(kOwnerTable, {{"ORDID", {kCodeString, 0, 22}}});
    reg.registerTable(s, kOwnerTable, {t});
    releaseTable(t);
  }
}

void grantPlanningOwner(const std::string& user, const std::string& owner) {
  changeGrants([&](Grants& g) { g.emplace(user, owner); });
}

void clearPlanningGrants() {
  changeGrants([](Grants& g) { g.clear(); });
}

bool planningGrantExists(const std::string& user, const std::string& owner) {
  return state().grants.read().count(std::make_pair(user, owner)) != 0;
}

std::vector<std::string> planningStatementLog() {
  std::vector<std::string> all;
  std::lock_guard<std::mutex> lock(state().statementPartsLock);
  for (const auto& part : state().statementParts) {
    std::lock_guard<std::mutex> partLock(part->lock);
    all.insert(all.end(), part->statements.begin(), part->statements.end());
  }
  return all;
}

void clearPlanningStatementLog() {
  std::lock_guard<std::mutex> lock(state().statementPartsLock);
  for (const auto& part : state().statementParts) {
    std::lock_guard<std::mutex> partLock(part->lock);
    part->statements.clear();
  }
}

void setUserSwitchFailure(bool fail) { state().failUserSwitch = fail; }

void setPrepareCallFailure(bool fail) { state().failPrepareCall = fail; }

uint64_t planningOwnerQueryCount() { return state().ownerQueries.load(); }

namespace {
std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = text; p && *p; ++p) {
    if (*p == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}
}  // namespace

void setupPlanningFromEnvironment() {
  if (const char* owners = std::getenv("ZFN_PLANNING_OWNER")) setPlanningOwnerSchemas(splitList(owners));
  for (const auto& g : splitList(std::getenv("ZFN_PLANNING_GRANTS"))) {
    const auto eq = g.find('=');
    if (eq != std::string::npos && eq > 0 && eq + 1 < g.size()) grantPlanningOwner(g.substr(0, eq), g.substr(eq + 1));
  }
  if (const char* dir = std::getenv("ZFN_KERNEL_DIR")) setKernelDirectory(dir);
  const char* user = std::getenv("ZFN_PLANNING_USER");
  const std::string name = user && *user ? user : "ZFNCALL";
  usePlanningConnection(1, name, name);
}

}  // namespace test
}  // namespace zfnhost
