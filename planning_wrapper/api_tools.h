// Serialisation of planning calls per SQL connection, and the switch of a
// connection to the owner of the planning data.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Synchronization/Mutex.h"
#include "qtk/allocator.h"
#include "qtk/smartptr_handle.h"
#include "qtk/string.h"

namespace norq {
class Connection;
}

namespace ZFNZAMOXIWrapper {

// The mutex of one connection and the number of guards holding or waiting
// for it.
class ConnectionMutex : public qtk::allocated_refcounted {
public:
  explicit ConnectionMutex(qtk::allocator& allocator)
      : qtk::allocated_refcounted(allocator), itsMutex("ZAMOXI_WRAPPERConnectionMutex", 38) {}
  uint32_t itsUseCount = 0;  // guarded by the lock of the connection's part of the map
  Synchronization::Mutex itsMutex;
};

// Holds the connection's mutex while it lives: planning calls on one
// connection run one after the other. The destructor never throws; a failure
// sets the caller's flag.
class ConnectionGuard {
public:
  ConnectionGuard(qtk::allocator& allocator, int32_t connectionId, bool& fatalConnectionGuardDestructorErrorOccurred);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  using Map = std::map<int32_t, qtk::smartptr_handle<ConnectionMutex>, std::less<int32_t>,
                       qtk::stl_allocator<std::pair<const int32_t, qtk::smartptr_handle<ConnectionMutex>>>>;
  // The connections in use, split by connection id into parts that each have
  // their own lock and map on cache lines of their own: calls on different
  // connections take different locks.
  struct ConnectionsInUsePart;
  static constexpr unsigned kConnectionsInUseParts = 64;
  static ConnectionsInUsePart& theConnectionsInUse(int32_t connectionId);
  // Test aid: connection ids with a guard now.
  static size_t connectionsInUse();

private:
  int32_t itsConnectionId;
  bool& itsDestructorFailed;
  std::unique_ptr<Synchronization::LockedScope> itsExclusiveConnectionLockHandle;
  qtk::smartptr_handle<ConnectionMutex> itsConnectionMutexHandle;
};

// Switches a connection's schema and user to the owner of the planning data
// (the schema that holds the kernel's order-key table) and back when it is
// destroyed. The connection's user must be allowed to act as the owner.
class UserSwitcher {
public:
  UserSwitcher(qtk::allocator& allocator, const char* libName, const char* procName, const char* executorName,
               norq::Connection* connection, bool& fatalUserSwitcherDestructorErrorOccurred);
  ~UserSwitcher();
  UserSwitcher(const UserSwitcher&) = delete;
  UserSwitcher& operator=(const UserSwitcher&) = delete;

  const char* getTdzxUserName() const;
  // The cached owner name, looked up on first use.
  const char* getTdzxUser();

  // The cached owner name (null before the first lookup), freed at unload.
  // Its text lies on cache lines of its own: every call reads it.
  alignas(64) static std::atomic<const char*> theTdzxUserName;
  static Synchronization::Mutex theTdzxUserNameLock;

private:
  std::string context(const char* operation) const;
  qtk::allocator& itsAllocator;
  const char* itsLibName;
  const char* itsProcName;
  const char* itsExecutorName;
  norq::Connection* itsConnectionPtr;
  bool& itsDestructorFailed;
  const char* itsTdzxUserName = nullptr;
  // the caller's schema and user, in the plug-in allocator
  qtk::string itsOrigSchema;
  qtk::string itsOrigUser;
};

}  // namespace ZFNZAMOXIWrapper
