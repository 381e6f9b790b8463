#include "api_tools.h"

#include <cstring>
#include <new>
#include <string_view>

#include "globals.h"
#include "norq/Connection.h"
#include "trace.h"

namespace ZFNZAMOXIWrapper {

namespace {
const char* const kOwnerQuery = "SELECT SCHEMA_NAME FROM M_TABLES WHERE TABLE_NAME='/QZVYOQ/ORDKEY'";
}

// Process-wide state, made when the library is loaded and taken down in the
// reverse order at unload: the owner-name lock and cache, the connection
// locks and maps (whose nodes come from the plug-in allocator, made first).
Synchronization::Mutex UserSwitcher::theTdzxUserNameLock("ZAMOXI_WRAPPERUserSwitcherMutex", 38);
alignas(64) std::atomic<const char*> UserSwitcher::theTdzxUserName{nullptr};
namespace {
constexpr std::size_t kCacheLine = 64;

// A copy of `text` from `memory`, on cache lines of its own (no other data
// shares them).
const char* copyOnOwnLines(qtk::allocator& memory, const std::string& text) {
  const std::size_t bytes = (text.size() + kCacheLine) / kCacheLine * kCacheLine;
  char* copy = static_cast<char*>(memory.allocate(bytes, kCacheLine));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

struct OwnerNameRelease {
  ~OwnerNameRelease() {
    if (const char* name = UserSwitcher::theTdzxUserName.exchange(nullptr))
      qtk::allocator::owner_of(name)->deallocate(const_cast<char*>(name));
  }
} g_ownerNameRelease;
}  // namespace
// One part of the connections in use: the connection ids whose id falls in
// it, their lock (held only for a few map operations, so a waiter tries again
// for a moment before it sleeps) and the number of idle entries. Entries whose
// use count is 0 stay in the map for the connection's next call (up to
// kMaxIdleEntries per part; beyond that the entry goes): calls on a connection
// in steady use neither allocate nor change the map.
struct alignas(64) ConnectionGuard::ConnectionsInUsePart {
  Synchronization::Mutex lock{"ZAMOXI_WRAPPERConnectionGuardMutex", 38};
  Map map{getAllocator()};
  size_t idleEntries = 0;
  static constexpr size_t kMaxIdleEntries = 4;
};

namespace {
ConnectionGuard::ConnectionsInUsePart g_connectionsInUse[ConnectionGuard::kConnectionsInUseParts];

class ConnectionsInUseScope {
public:
  explicit ConnectionsInUseScope(Synchronization::Mutex& lock) : itsLock(lock) {
    for (int k = 0; k < kSpins; ++k) {
      if (itsLock.tryLock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    itsLock.lock();
  }
  ~ConnectionsInUseScope() { itsLock.unlock(); }
  ConnectionsInUseScope(const ConnectionsInUseScope&) = delete;
  ConnectionsInUseScope& operator=(const ConnectionsInUseScope&) = delete;

private:
  static constexpr int kSpins = 100;
  Synchronization::Mutex& itsLock;
};
}  // namespace

ConnectionGuard::ConnectionsInUsePart& ConnectionGuard::theConnectionsInUse(int32_t connectionId) {
  return g_connectionsInUse[static_cast<uint32_t>(connectionId) % kConnectionsInUseParts];
}

size_t ConnectionGuard::connectionsInUse() {
  size_t inUse = 0;
  for (auto& part : g_connectionsInUse) {
    ConnectionsInUseScope lock(part.lock);
    inUse += part.map.size() - part.idleEntries;
  }
  return inUse;
}

// The part's lock is held only for the look-up, the insertion or removal of
// a map entry and the use count; a new entry's mutex is made before it is
// taken.
ConnectionGuard::ConnectionGuard(qtk::allocator& allocator, int32_t connectionId,
                                 bool& fatalConnectionGuardDestructorErrorOccurred)
    : itsConnectionId(connectionId), itsDestructorFailed(fatalConnectionGuardDestructorErrorOccurred) {
  ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
  itsDestructorFailed = false;
  ConnectionsInUsePart& part = theConnectionsInUse(connectionId);
  // Takes the entry's mutex and counts this guard (under the lock).
  auto use = [this, &part](const Map::iterator& it) {
    itsConnectionMutexHandle = it->second;
    ZAMOXI_REQUIRE(itsConnectionMutexHandle, "itsConnectionMutexHandle", "ConnectionGuard::ConnectionGuard");
    // 32 bits: any number of waiting calls keeps the entry alive.
    if (itsConnectionMutexHandle->itsUseCount++ == 0) --part.idleEntries;
  };
  {
    ConnectionsInUseScope lock(part.lock);
    auto it = part.map.find(connectionId);
    if (it != part.map.end()) use(it);
  }
  if (!itsConnectionMutexHandle) {
    qtk::smartptr_handle<ConnectionMutex> created;
    created.reset_(qtk::create_refcounted<ConnectionMutex>(allocator));
    ZAMOXI_REQUIRE(created, "itsConnectionMutexHandle", "ConnectionGuard::ConnectionGuard");
    ConnectionsInUseScope lock(part.lock);
    // Another guard's entry may have come first (then `created` goes, after the lock).
    auto [it, inserted] = part.map.try_emplace(connectionId, created);
    if (inserted) ++part.idleEntries;  // counted as idle until used
    use(it);
  }
  itsExclusiveConnectionLockHandle = std::make_unique<Synchronization::LockedScope>(itsConnectionMutexHandle->itsMutex);
  ZAMOXI_REQUIRE(itsExclusiveConnectionLockHandle, "itsExclusiveConnectionLockHandle",
                 "ConnectionGuard::ConnectionGuard");
}

ConnectionGuard::~ConnectionGuard() {
  try {
    ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
    itsExclusiveConnectionLockHandle.reset();
    ConnectionsInUsePart& part = theConnectionsInUse(itsConnectionId);
    ConnectionsInUseScope lock(part.lock);
    ZAMOXI_REQUIRE(itsConnectionMutexHandle, "itsConnectionMutexHandle", "ConnectionGuard::~ConnectionGuard");
    if (itsConnectionMutexHandle->itsUseCount-- == 1) {
      if (part.idleEntries < ConnectionsInUsePart::kMaxIdleEntries)
        ++part.idleEntries;
      else
        part.map.erase(itsConnectionId);
    }
  } catch (...) {
    itsDestructorFailed = true;
  }
  itsConnectionMutexHandle = nullptr;
}

UserSwitcher::UserSwitcher(qtk::allocator& allocator, const char* libName, const char* procName,
                           const char* executorName, norq::Connection* connection,
                           bool& fatalUserSwitcherDestructorErrorOccurred)
    : itsAllocator(allocator),
      itsLibName(libName),
      itsProcName(procName),
      itsExecutorName(executorName),
      itsConnectionPtr(connection),
      itsDestructorFailed(fatalUserSwitcherDestructorErrorOccurred),
      itsOrigSchema(qtk::stl_allocator<char>(allocator)),
      itsOrigUser(qtk::stl_allocator<char>(allocator)) {
  ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
  itsDestructorFailed = false;
  itsTdzxUserName = getTdzxUser();
  ZAMOXI_REQUIRE(itsConnectionPtr != nullptr, "itsConnectionPtr", context("UserSwitcher::UserSwitcher"));
  // The connection's user must be allowed to act as the owner, on every call.
  ZAMOXI_REQUIRE(itsConnectionPtr->mayActAs(itsTdzxUserName), "connection user may act as owner",
                 context("UserSwitcher::UserSwitcher") + ", user = " + itsConnectionPtr->getUserName() +
                     ", owner = " + itsTdzxUserName);
  const std::string schema = itsConnectionPtr->getSchemaName();
  itsOrigSchema.assign(schema.data(), schema.size());
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
      << __PRETTY_FUNCTION__ << ": " << context("UserSwitcher::UserSwitcher") << ", origSchema = " << itsOrigSchema;
  itsConnectionPtr->setSchemaName(itsTdzxUserName);
  try {
    const std::string user = itsConnectionPtr->getUserName();
    itsOrigUser.assign(user.data(), user.size());
    ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
        << __PRETTY_FUNCTION__ << ": " << context("UserSwitcher::UserSwitcher") << ", origUser = " << itsOrigUser;
    itsConnectionPtr->setUserName(itsTdzxUserName);
  } catch (...) {
    // The user switch failed after the schema switch: the schema goes back.
    itsConnectionPtr->setSchemaName(itsOrigSchema.c_str());
    throw;
  }
}

UserSwitcher::~UserSwitcher() {
  try {
    ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
    ZAMOXI_REQUIRE(itsConnectionPtr != nullptr, "itsConnectionPtr", context("UserSwitcher::~UserSwitcher"));
    itsConnectionPtr->setSchemaName(itsOrigSchema.c_str());
    itsConnectionPtr->setUserName(itsOrigUser.c_str());
  } catch (...) {
    itsDestructorFailed = true;
  }
}

std::string UserSwitcher::context(const char* operation) const {
  return std::string(operation) + ": libName = " + itsLibName + ", procName = " + itsProcName +
         ", executor = " + itsExecutorName;
}

const char* UserSwitcher::getTdzxUserName() const {
  ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
  ZAMOXI_REQUIRE(itsTdzxUserName != nullptr, "itsTdzxUserName", context("UserSwitcher::getTdzxUserName"));
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3) << __PRETTY_FUNCTION__ << ": " << context("UserSwitcher::getTdzxUserName")
                                              << ", tdzxUserName = " << itsTdzxUserName;
  return itsTdzxUserName;
}

namespace {
// How the owner query's value is shown in the trace.
std::string shownValue(const std::string& v) {
  std::string s = "'";
  for (char c : v) s += c == '\0' ? '_' : c;
  return s + "'";
}
}  // namespace

const char* UserSwitcher::getTdzxUser() {
  ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
  if (const char* cached = theTdzxUserName.load(std::memory_order_acquire)) return cached;
  Synchronization::Mutex::ScopedLock lock(theTdzxUserNameLock);
  if (const char* cached = theTdzxUserName.load(std::memory_order_acquire)) return cached;
  const std::string ctx = context("UserSwitcher::getTdzxUser");
  ZAMOXI_REQUIRE(itsConnectionPtr != nullptr, "itsConnectionPtr", ctx);
  auto statement =
      itsConnectionPtr->prepareStatement(kOwnerQuery, "SYSTEM", EAPI::CursorHoldability::NoCursorHoldability());
  ZAMOXI_REQUIRE(statement != nullptr, "preparedStatementPtr", ctx);
  auto resultSet = statement->executeQuery();
  ZAMOXI_REQUIRE(resultSet != nullptr, "resultSetPtr", ctx);
  size_t count = 0;
  std::string value;
  while (resultSet->next()) {
    const std::string v = resultSet->getString(1);
    ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
        << __PRETTY_FUNCTION__ << ": " << ctx << ", schema of /QZVYOQ/ORDKEY = " << shownValue(v);
    if (count++ == 0) value = v;
  }
  statement->close();
  if (count == 0) {
    ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 0)
        << __PRETTY_FUNCTION__ << ": " << ctx << ", tideStore related table /QZVYOQ/ORDKEY not found!";
    ZAMOXI_REQUIRE(count == 1, "count == 1",
                   std::string("UserSwitcher::getTdzxUser: /QZVYOQ/ORDKEY missing") +
                       ctx.substr(std::string_view("UserSwitcher::getTdzxUser").size()));
  }
  if (count > 1) {
    ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 0)
        << __PRETTY_FUNCTION__ << ": " << ctx << ", tideStore related table /QZVYOQ/ORDKEY not unique!";
    ZAMOXI_REQUIRE(count == 1, "count == 1",
                   std::string("UserSwitcher::getTdzxUser: /QZVYOQ/ORDKEY not unique") +
                       ctx.substr(std::string_view("UserSwitcher::getTdzxUser").size()));
  }
  // A name that fails a check is not cached.
  ZAMOXI_REQUIRE(!value.empty(), "strlen(tdzxUserName)", ctx);
  // The cached name is the switcher's allocator's.
  const char* stored = copyOnOwnLines(itsAllocator, value);
  theTdzxUserName.store(stored, std::memory_order_release);
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3) << __PRETTY_FUNCTION__ << ": " << ctx << ", TdzxUserName = " << stored;
  return stored;
}

}  // namespace ZFNZAMOXIWrapper
