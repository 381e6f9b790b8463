#include "core_helpers/CoreDaemon.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core_common/CoreMessage.h"
#include "core_common/CoreProcessMemory.h"

namespace CORE {

namespace {
const char* const kDaemonSrc = "core_helpers/core_daemon";
}

bool CoreDaemon::isServiceRequested(int argc, char** argv) {
  if (argc <= 1 || !argv) return false;
  for (int i = 0; i < argc; ++i)
    if (argv[i] && ::strncasecmp(argv[i], "-service", 8) == 0) return true;
  return false;
}

int CoreDaemon::execute(int argc, char** argv) {
  if (isServiceRequested(argc, argv)) return executeDaemonized(argc, argv);
  return executeDirect(argc, argv);
}

int CoreDaemon::executeDaemonized(int argc, char** argv) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    COREHelpers::outputPosixError(L"<CoreDaemon> Forking to a new child process failed: ", errno);
    std::exit(1);
  }
  if (pid > 0) {
    CoreMessage(MSGMGR_INFO_LEVEL, __LINE__, kDaemonSrc)
        << L"<CoreDaemon> Created new daemon with PID " << static_cast<long long>(pid) << L". Exiting main process.";
    std::exit(0);
  }
  ::umask(0);
  const pid_t sid = ::setsid();
  if (sid < 0) {
    CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kDaemonSrc) << L"Unable to receive a new SID for the daemon process";
    std::exit(1);
  }
  CoreMessage(MSGMGR_INFO_LEVEL, __LINE__, kDaemonSrc) << L"<CoreDaemon> Starting up optimizer with " << argc
                                                       << L" arguments and new SID " << static_cast<long long>(sid);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);  // dup2 clears close-on-exec on 0 to 2
    if (null > 2) ::close(null);
  }
  return executeDirect(argc, argv);
}

}  // namespace CORE
