// A program's main function run directly or detached as a daemon: the
// switch "-service" (compared without case, on its first eight characters)
// among the arguments selects the daemon. The daemon gets a new session and
// its standard descriptors 0 to 2 on /dev/null, so a later file or socket
// never takes their place by accident.
#pragma once

#include "core_common/CoreTypes.h"

namespace CORE {

class CoreDaemon {
public:
  using ExecuteFunction = int (*)(int argc, char** argv);
  CoreDaemon() = default;
  ~CoreDaemon() = default;
  CoreDaemon(const CoreDaemon&) = delete;
  CoreDaemon& operator=(const CoreDaemon&) = delete;

  static void setDaemonName(const CoreChar* name) { s_daemonName = name; }
  static const CoreChar* getDaemonName() { return s_daemonName; }
  void setDaemonDescription(const CoreChar* description) { m_daemonDescription = description; }
  const CoreChar* getDaemonDescription() const { return m_daemonDescription; }
  void setExecuteFunction(ExecuteFunction f) { m_executeFunction = f; }
  // The main function's result; on the daemon path the launching process ends with 0.
  int execute(int argc, char** argv);
  // Whether the arguments select the daemon.
  static bool isServiceRequested(int argc, char** argv);

private:
  int executeDirect(int argc, char** argv) { return m_executeFunction(argc, argv); }
  int executeDaemonized(int argc, char** argv);

  ExecuteFunction m_executeFunction = nullptr;
  const CoreChar* m_daemonDescription = nullptr;
  static inline const CoreChar* s_daemonName = nullptr;
};

}  // namespace CORE
