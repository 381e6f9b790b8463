#include "core_helpers/CoreProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core_common/CoreAssert.h"
#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMessage.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreUtfConverter.h"

extern char** environ;

namespace CORE {

namespace {

const char* const kProcessSrc = "core_helpers/core_process";
const wchar_t* const kProcessWhiteList[] = {
    L"zelqd",  L"brufa",  L"kovim",  L"talwex", L"purnag",    L"hildor",    L"wekzan",     L"gulmif", L"nadrov",
    L"fizbel", L"yorlem", L"quvad",  L"ribnok", L"lazfur",    L"jumvek",    L"tarqil",     L"bexolu", L"dranix",
    L"omkuzi", L"sivrol", L"hapnix", L"cplex",  L"optimizer", L"gurobi_cl", L"gurobi_ampl"};

// What the child reports through the status pipe before it execs.
struct ChildReport {
  int stage;  // 1: the working directory could not be set; 2: exec failed
  int error;
};

CoreMessage processMessage(MSGMGR_LEVEL level, unsigned long line) { return CoreMessage(level, line, kProcessSrc); }

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Closes every descriptor from `from` on (in the child, before exec).
void closeInheritedDescriptors(int from) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(from), ~0u, 0u) == 0) return;
#endif
  struct rlimit rl {};
  const long max =
      ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY ? static_cast<long>(rl.rlim_cur) : 65536;
  for (long fd = from; fd < max; ++fd) ::close(static_cast<int>(fd));
}

std::string processUtf8(const CoreString& s) {
  const CoreUTF8String u = CoreUTF32ToUTF8(s.c_str());
  return std::string(reinterpret_cast<const char*>(u.c_str()));
}

}  // namespace

CoreString int2HexStr(int val) {
  wchar_t buf[16];
  std::swprintf(buf, 16, L"0x%08X", static_cast<unsigned>(val));
  return CoreString(buf);
}

// ---------------------------------------------------------------- pipe threads

CoreProcess::CoreProcessPipeThread::CoreProcessPipeThread(CoreProcessPipe pipeType, CoreSession& session)
    : AbstractThread("PipeThread", session), m_pipeType(pipeType) {}

class CoreProcessPosix::CoreProcessPipeThreadPosix : public CoreProcess::CoreProcessPipeThread {
public:
  CoreProcessPipeThreadPosix(CoreProcessPipe pipe, CoreSession& session, int fd)
      : CoreProcessPipeThread(pipe, session), m_stdFileDescr(fd) {}
  // The body has left its loop (AbstractThread's destructor joins it).
  ~CoreProcessPipeThreadPosix() override {
    stop();
    if (isStarted()) wait(0);
  }
  void operator()() override {
    if (m_pipeType == STD_OUT)
      readAll();
    else
      writeAll();
  }

private:
  // Reads to the end of the output; a stop request ends the wait for more
  // once nothing is pending.
  void readAll() {
    std::string bytes;
    char buf[4096];
    for (;;) {
      pollfd p{m_stdFileDescr, POLLIN, 0};
      const int r = ::poll(&p, 1, 100);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) break;
      if (r == 0) {
        if (isStopped()) break;
        continue;
      }
      const ssize_t n = ::read(m_stdFileDescr, buf, 4095);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // each read is a text of its own: a NUL byte ends what is taken of it
      const void* nul = std::memchr(buf, '\0', static_cast<std::size_t>(n));
      bytes.append(buf,
                   nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buf) : static_cast<std::size_t>(n));
    }
    // decoded whole, so that a character whose bytes two reads split reads
    // as one
    m_data = CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(bytes.c_str()));
    CoreMessage(MSGMGR_DEBUG2_LEVEL, __LINE__, kProcessSrc)
        << L"<<<<<<<<<<<<<<<<<<<<<<<<<STDOUT FINISHED>>>>>>>>>>>>>>>>>>>";
  }
  // Writes the text; SIGPIPE is blocked on this thread only, so a child that
  // closed its input gives EPIPE here and touches no other thread.
  void writeAll() {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const CoreAsciiString narrow = coreCharNarrow(m_data.c_str());
    std::size_t done = 0;
    while (done < narrow.size()) {
      pollfd p{m_stdFileDescr, POLLOUT, 0};
      const int r = ::poll(&p, 1, 100);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) break;
      if (r == 0) {
        if (isStopped()) break;
        continue;
      }
      const std::size_t chunk = std::min<std::size_t>(4096, narrow.size() - done);
      const ssize_t n = ::write(m_stdFileDescr, narrow.data() + done, chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (errno == EPIPE) {
          const timespec zero{0, 0};
          ::sigtimedwait(&pipeSet, nullptr, &zero);  // the pending SIGPIPE of this write
        }
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    CoreMessage(MSGMGR_DEBUG2_LEVEL, __LINE__, kProcessSrc)
        << L"<<<<<<<<<<<<<<<<<<<<<<<<<STDIN FINISHED>>>>>>>>>>>>>>>>>>>";
  }
  int m_stdFileDescr;
};

// ---------------------------------------------------------------- handle

CoreProcess::CoreProcess() {
  for (const wchar_t* name : kProcessWhiteList) m_whitelist.insert(name);
}

CoreProcess::~CoreProcess() {
  stopPipeThread(STD_IN);
  delete m_stdInWriteThread;
  m_stdInWriteThread = nullptr;
  stopPipeThread(STD_OUT);
  delete m_stdOutReadThread;
  m_stdOutReadThread = nullptr;
}

CoreProcess* CoreProcess::Create(CoreProcessId procId) {
  auto* p = new CoreProcessPosix();
  if (procId != NO_PROCESS) p->setProcessId(procId);
  return p;
}

CoreProcess* CoreProcess::GetCurrent() { return CoreProcessPosix::GetCurrentOSProcess(CoreProcessKeyAccess()); }

CoreProcess* CoreProcessPosix::GetCurrentOSProcess(const CoreProcessKeyAccess&) {
  auto* p = new CoreProcessPosix();
  p->processId = static_cast<CoreProcessId>(::getpid());
  return p;
}

bool CoreProcess::isWhitelisted(CoreString sFileName) const {
  if (sFileName.empty()) return false;
  const std::size_t slash = sFileName.rfind(L'/');
  if (slash != CoreString::npos) sFileName.erase(0, slash + 1);
  return !sFileName.empty() && m_whitelist.count(sFileName) != 0;
}

bool CoreProcess::isInAllowedDirectory(const CoreString& realPath) const {
  std::wstring allowed;
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  if (hooks.profileValue) hooks.profileValue(L"general", L"sAllowedProgramDirs", L"", allowed);
  std::vector<CoreString> dirs;
  if (allowed.empty()) {
    dirs.push_back(COREHelpers::getCurrentProgramDir());
  } else {
    std::size_t start = 0;
    while (start <= allowed.size()) {
      std::size_t end = allowed.find(L':', start);
      if (end == std::wstring::npos) end = allowed.size();
      if (end > start) dirs.push_back(CoreString(allowed.substr(start, end - start).c_str()));
      start = end + 1;
    }
  }
  for (const CoreString& d : dirs) {
    if (d.empty()) continue;
    const CoreString real = CoreRealpath(d);
    if (real.empty()) continue;
    const CoreString prefix = real == L"/" ? real : real + L"/";
    if (realPath.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

bool CoreProcess::start(const CoreString& filename, const CoreProcessStartupInfo::Arguments& argv,
                        const CoreString& directory) {
  m_startupInfo.filename = filename;
  m_startupInfo.arguments = argv;
  m_startupInfo.directory = directory;
  m_startupInfo.workingDirectory = COREHelpers::GetCWD();
  return start();
}

bool CoreProcess::start(const CoreProcessStartupInfo& rStartupInfo) {
  m_startupInfo = rStartupInfo;
  if (m_startupInfo.workingDirectory.empty()) m_startupInfo.workingDirectory = COREHelpers::GetCWD();
  return start();
}

bool CoreProcess::start() {
  prepareProcessStart();
  const CoreString& filename = m_startupInfo.filename;
  if (!isWhitelisted(filename)) {
    processMessage(MSGMGR_ERROR_LEVEL, __LINE__)
        << L"<CoreProcess> start failed: '" << filename << L"' is not an allowed executable!";
    return false;
  }
  const CoreString path = m_startupInfo.directory.empty() ? filename : m_startupInfo.directory + L"/" + filename;
  if (!isFile(path.c_str())) {
    processMessage(MSGMGR_ERROR_LEVEL, __LINE__) << L"<CoreProcess> path: '" << filename << L"' is not a valid file!";
    return false;
  }
  const CoreString real = CoreRealpath(path);
  if (real.empty()) {
    processMessage(MSGMGR_ERROR_LEVEL, __LINE__)
        << L"<CoreProcess> path: '" << path << L"' couldn't be resolved to a real path - will not be executed!";
    return false;
  }
  if (!isWhitelisted(real) || !isInAllowedDirectory(real)) {
    processMessage(MSGMGR_ERROR_LEVEL, __LINE__)
        << L"<CoreProcess> start failed: '" << real
        << L"' does not lie in a directory programs may be started from (general/sAllowedProgramDirs)!";
    return false;
  }
  const std::size_t slash = real.rfind(L'/');
  m_startupInfo.directory = slash == CoreString::npos ? CoreString() : real.substr(0, slash);
  m_startupInfo.filename = slash == CoreString::npos ? real : real.substr(slash + 1);
  if (!createProcess()) return false;
  if (!m_startupInfo.stdIn.empty() && !m_stdInWriteThread) {
    m_stdInWriteThread = createPipeThread(STD_IN);
    m_stdInWriteThread->setData(m_startupInfo.stdIn);
    m_stdInWriteThread->run();
  }
  if (m_startupInfo.recordStdOut && !m_stdOutReadThread) {
    m_stdOutReadThread = createPipeThread(STD_OUT);
    m_stdOutReadThread->run();
  }
  return true;
}

bool CoreProcess::stopPipeThread(CoreProcessPipe pipe) {
  CoreProcessPipeThread* t = pipe == STD_IN ? m_stdInWriteThread : (pipe == STD_OUT ? m_stdOutReadThread : nullptr);
  if (!t) return false;
  if (!t->isFinished()) t->stop();
  if (t->isStarted()) t->wait(2000);
  return t->isFinished();
}

CoreString CoreProcess::getStdOut() {
  if (!isProcessActive() && m_stdOutReadThread && m_stdOutReadThread->isFinished())
    return m_stdOutReadThread->getData();
  return CoreString();
}

// ---------------------------------------------------------------- posix

void CoreProcessPosix::setProcessId(CoreProcessId id) {
  processId = id == NO_PROCESS ? static_cast<CoreProcessId>(::getpid()) : id;
}

void CoreProcessPosix::noteExit(int status) {
  if (WIFEXITED(status))
    exitCode = static_cast<CoreUInt>(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    exitCode = 128 + static_cast<CoreUInt>(WTERMSIG(status));
  else
    exitCode = static_cast<CoreUInt>((status >> 8) & 0xFF);
}

bool CoreProcessPosix::createProcess() {
  const bool withStdIn = !m_startupInfo.stdIn.empty();
  const bool withStdOut = m_startupInfo.recordStdOut;
  // Everything the child needs is made before the fork: it allocates nothing.
  const CoreString filePath =
      m_startupInfo.directory + (m_startupInfo.directory.empty() ? L"" : L"/") + m_startupInfo.filename;
  std::vector<std::string> args{processUtf8(filePath)};
  for (const CoreString& a : m_startupInfo.arguments) args.push_back(processUtf8(a));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const std::string cwd = processUtf8(m_startupInfo.workingDirectory);
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    COREHelpers::outputPosixError(L"<CoreProcess> pipe() failed: ", errno);
    return false;
  }
  if (withStdIn && ::pipe2(stdInFileDescr, O_CLOEXEC) != 0)
    _corerelassert(L"ret == 0", L"core_helpers/core_process", __LINE__, true);
  if (withStdOut && ::pipe2(stdOutFileDescr, O_CLOEXEC) != 0)
    _corerelassert(L"ret == 0", L"core_helpers/core_process", __LINE__, true);
  const pid_t pid = ::fork();
  if (pid < 0) {
    closeFd(report[0]);
    closeFd(report[1]);
    closeFd(stdInFileDescr[0]);
    closeFd(stdInFileDescr[1]);
    closeFd(stdOutFileDescr[0]);
    closeFd(stdOutFileDescr[1]);
    hasExited = true;
    processId = NO_PROCESS;
    return false;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls from here to exec.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      const ChildReport r{1, errno};
      ssize_t w = ::write(report[1], &r, sizeof r);
      (void)w;
    }
    const int rep = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    auto onto = [](int fd, int target) {
      if (fd == target)
        ::fcntl(fd, F_SETFD, 0);  // already in place: only the close-on-exec flag goes
      else
        ::dup2(fd, target);
    };
    if (withStdIn && stdInFileDescr[0] >= 0) onto(stdInFileDescr[0], 0);
    if (withStdOut && stdOutFileDescr[1] >= 0) {
      onto(stdOutFileDescr[1], 1);
      onto(stdOutFileDescr[1], 2);
    }
    // The status pipe goes to descriptor 3 (closed by exec); every other
    // descriptor above 2 is closed.
    int statusFd = -1;
    if (rep >= 0 && ::dup2(rep, 3) == 3) {
      ::fcntl(3, F_SETFD, FD_CLOEXEC);
      statusFd = 3;
    }
    closeInheritedDescriptors(4);
    ::execve(argv[0], argv.data(), environ);
    const ChildReport r{2, errno};
    if (statusFd >= 0) {
      ssize_t w = ::write(statusFd, &r, sizeof r);
      (void)w;
    }
    ::_exit(238);
  }
  closeFd(report[1]);
  closeFd(stdInFileDescr[0]);
  closeFd(stdOutFileDescr[1]);
  processId = static_cast<CoreProcessId>(pid);
  // Read what the child reported until exec (or its end) closes the pipe.
  bool execFailed = false;
  int execError = 0;
  for (;;) {
    ChildReport r{};
    const ssize_t n = ::read(report[0], &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) break;
    if (r.stage == 1) {
      processMessage(MSGMGR_INFO_LEVEL, __LINE__)
          << L"couldn't set cwd to '" << m_startupInfo.workingDirectory << L"' -> output goes to local dir";
    } else if (r.stage == 2) {
      execFailed = true;
      execError = r.error;
    }
  }
  closeFd(report[0]);
  if (execFailed) {
    COREHelpers::outputPosixError(L"execve(" + filePath + L") failed: ", execError);
    // The child ends at once with 238: the probe waits for that end without
    // reaping it, then the child is reaped here (no later wait reaches it).
    siginfo_t probe{};
    int probed = 0;
    do {
      probed = ::waitid(P_PID, static_cast<id_t>(pid), &probe, WEXITED | WNOWAIT);
    } while (probed < 0 && errno == EINTR);
    const int probeError = errno;
    {
      auto line = processMessage(MSGMGR_DEBUG2_LEVEL, __LINE__);
      line << L"<CoreProcess> waitid(" << processId << L") returned: " << probed << L", status: " << probe.si_code;
      if (probe.si_code == CLD_EXITED)
        line << L" EXITED";
      else if (probe.si_code == CLD_KILLED)
        line << L" CLD_KILLED";
      else if (probe.si_code == CLD_STOPPED)
        line << L" STOPPED";
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    noteExit(status);
    hasExited = true;
    processMessage(MSGMGR_ERROR_LEVEL, __LINE__) << L"<CoreProcess> starting " << filePath << L" failed. exit-code: "
                                                 << exitCode << L", waitid(" << processId << L") returned: " << probed;
    if (probed == -1) COREHelpers::outputPosixError(L"<CoreProcess> waitid() returned error: ", probeError);
    processId = NO_PROCESS;
    closeFd(stdInFileDescr[1]);
    closeFd(stdOutFileDescr[0]);
    return false;
  }
  hasExited = false;
  exitCode = NO_EXIT_CODE;
  processMessage(MSGMGR_INFO_LEVEL, __LINE__)
      << L"<CoreProcess> successfully started " << filePath << L", PID: " << processId;
  return true;
}

CoreProcess::CoreProcessPipeThread* CoreProcessPosix::createPipeThread(CoreProcessPipe pipe) {
  const int fd = pipe == STD_OUT ? stdOutFileDescr[0] : stdInFileDescr[1];
  return new CoreProcessPipeThreadPosix(pipe, CoreSession::getSession(), fd);
}

pid_t CoreProcessPosix::tracedWaitpid(int& status, int options) {
  status = -1;
  pid_t r = 0;
  do {
    r = ::waitpid(static_cast<pid_t>(processId), &status, options);
  } while (r < 0 && errno == EINTR);
  const int error = errno;
  {
    auto line = processMessage(MSGMGR_DEBUG2_LEVEL, __LINE__);
    line << L"<CoreProcess> waitpid(" << processId << L") returned: " << static_cast<long long>(r) << L", status: "
         << int2HexStr(status);
    if ((status & 0x7F) == 0)
      line << L" EXITED";
    else if ((status & 0x7F) != 0x7F)
      line << L" SIGNALED";
    if ((status & 0xFF) == 0x7F) line << L" STOPPED";
  }
  errno = error;  // for the caller's report of a failure
  return r;
}

bool CoreProcessPosix::isProcessActive() {
  if (hasExited) return false;
  int status = -1;
  const pid_t r = tracedWaitpid(status, WNOHANG);
  if (r == 0) return true;
  noteGone(r, status);
  return false;
}

void CoreProcessPosix::noteGone(pid_t r, int status) {
  hasExited = true;
  if (r > 0)
    noteExit(status);
  else
    exitCode = 255;
  stopAllPipeThreads();
}

bool CoreProcessPosix::waitForProcessExit(CoreUInt32 seconds) {
  if (hasExited) return true;
  int status = -1;
  pid_t r = 0;
  if (seconds == 0xFFFFFFFFu) {
    r = tracedWaitpid(status, 0);
  } else {
    // A status left at -1 (nothing reaped) and a stopped child both read
    // (status & 0x7F) == 0x7F: the child is still there.
    r = tracedWaitpid(status, WNOHANG);
    for (CoreUInt64 count = 0; count / 10 < seconds && r != -1 && (status & 0x7F) == 0x7F;) {
      ++count;
      AbstractThread::sleep(100);
      r = tracedWaitpid(status, WNOHANG);
      if (r == -1) COREHelpers::outputPosixError(L"waitpid() returned error: ", errno);
    }
    processMessage(MSGMGR_DEBUG2_LEVEL, __LINE__) << L"<CoreProcess> wait-loop finished.";
  }
  if (r != -1 && (status & 0x7F) == 0x7F) {
    hasExited = false;
    return false;
  }
  noteGone(r, status);
  return true;
}

bool CoreProcessPosix::terminateProcess() {
  if (hasExited) return true;
  const bool killed = ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
  int status = -1;
  for (int i = 0; i < 20; ++i) {
    const pid_t r = ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG);
    if (r > 0) {
      noteExit(status);
      hasExited = true;
      stopAllPipeThreads();
      return true;
    }
    if (r < 0 && errno != EINTR) break;
    if (i < 19) AbstractThread::sleep(100);
  }
  hasExited = killed;
  exitCode = 255;
  return killed;
}

bool CoreProcessPosix::terminateProcessAllowed() {
  if (hasExited || processId == NO_PROCESS) return false;
  return ::kill(static_cast<pid_t>(processId), 0) == 0;
}

CoreUInt CoreProcessPosix::processExitCode() {
  if (!hasExited && isProcessActive()) return NO_EXIT_CODE;
  return exitCode;
}

bool CoreProcessPosix::stopAllPipeThreads() {
  processMessage(MSGMGR_DEBUG2_LEVEL, __LINE__) << L"<CoreProcess> stop the pipe threads";
  const bool a = !m_stdInWriteThread || stopPipeThread(STD_IN);
  const bool b = !m_stdOutReadThread || stopPipeThread(STD_OUT);
  return a && b;
}

CoreProcessPosix::~CoreProcessPosix() {
  if (!hasExited && processId != NO_PROCESS) ::waitpid(static_cast<pid_t>(processId), nullptr, WNOHANG);
  if (stdOutFileDescr[0] >= 0) {
    stopPipeThread(STD_OUT);
    delete m_stdOutReadThread;
    m_stdOutReadThread = nullptr;
    closeFd(stdOutFileDescr[0]);
  }
  if (stdInFileDescr[1] >= 0) {
    stopPipeThread(STD_IN);
    delete m_stdInWriteThread;
    m_stdInWriteThread = nullptr;
    closeFd(stdInFileDescr[1]);
  }
}

}  // namespace CORE
