// Test API of the planning connection and the kernel libraries: connections
// on the calling thread, where the planning data lives (the schemas that hold
// the order-key table), which user may act as which owner, where kernel
// libraries are found, and the logs the tests read.
//
// zfncall sets them from the environment (setupPlanningFromEnvironment):
//   ZFN_PLANNING_OWNER   schemas holding the order-key table, comma-separated
//   ZFN_PLANNING_GRANTS  "USER=OWNER,..." users allowed to act as an owner
//   ZFN_PLANNING_USER    user (and schema) of zfncall's connection (ZFNCALL)
//   ZFN_KERNEL_DIR       the directory kernel libraries are opened from
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zfnhost/Export.h"

namespace norq {
class Connection;
}

namespace zfnhost {
namespace test {

// The connection of that id (made with the schema and user on first use; it
// lives until the process ends), made the calling thread's transaction
// connection.
ZFNHOST_API norq::Connection& usePlanningConnection(int32_t id, const std::string& schema, const std::string& user);
// The calling thread's transaction loses its connection.
ZFNHOST_API void dropPlanningConnection();

// The schemas that hold the order-key table (replacing earlier ones).
ZFNHOST_API void setPlanningOwnerSchemas(const std::vector<std::string>& schemas);
// `user` may act as `owner`; clearPlanningGrants() takes every grant back.
ZFNHOST_API void grantPlanningOwner(const std::string& user, const std::string& owner);
ZFNHOST_API void clearPlanningGrants();
ZFNHOST_API bool planningGrantExists(const std::string& user, const std::string& owner);

// While set, every switch of a connection's user fails with a SQL error
// (the connection keeps its user).
ZFNHOST_API void setUserSwitchFailure(bool fail);
// While set, preparing a CALL statement on any connection fails with a SQL
// error.
ZFNHOST_API void setPrepareCallFailure(bool fail);

// The switch log of a connection and the statement log of each thread keep
// their newest entries only, so a long-running host does not grow with every
// call.
constexpr std::size_t kPlanningLogEntries = 4096;

// CALL statements run ("TEXT as SCHEMA/USER"), and owner queries answered.
ZFNHOST_API std::vector<std::string> planningStatementLog();
ZFNHOST_API void clearPlanningStatementLog();
ZFNHOST_API uint64_t planningOwnerQueryCount();

// Directory of the kernel libraries (empty: none).
ZFNHOST_API void setKernelDirectory(const std::string& dir);
ZFNHOST_API std::string kernelDirectory();

// Applies the environment settings above and gives the calling thread its
// connection.
ZFNHOST_API void setupPlanningFromEnvironment();

}  // namespace test
}  // namespace zfnhost
