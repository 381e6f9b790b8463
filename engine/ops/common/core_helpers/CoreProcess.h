// Child processes of listed programs: start one with arguments, text for its
// standard input and its standard output and error captured, poll it, wait
// for its end with a time limit, read its exit code, kill it.
//
// A program may be started only when its base name is on the whitelist and
// its real path (links resolved) lies inside one of the directories the
// profile allows (general/sAllowedProgramDirs, a ":"-separated list; by
// default the running program's directory). The child inherits only the
// descriptors 0 to 2 (the pipes it is given take their place), and it writes
// no messages between fork and exec: what fails there (changing to the
// working directory, exec itself) is reported by the parent, which learns it
// through a pipe that exec closes. A program that cannot be run ends the
// child with status 238; a child ended by a signal has the exit code 128 +
// the signal number.
#pragma once

#include <set>
#include <vector>

#include <sys/types.h>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreString.h"
#include "core_common/CoreThread.h"

namespace CORE {

struct CoreProcessStartupInfo {
  using Arguments = std::vector<CoreString>;
  CoreString filename;
  Arguments arguments;
  CoreString directory;
  CoreString workingDirectory;
  CoreString stdIn;
  bool recordStdOut = false;
};

class CoreProcessKeyAccess {
  friend class CoreProcess;
  CoreProcessKeyAccess() = default;
};

// "0x" and eight upper-case hexadecimal digits.
CoreString int2HexStr(int val);

class CoreProcess {
public:
  CORE_MEMMGR_OPERATORS
  using Whitelist = std::set<CoreString>;
  enum CoreProcessPipe { STD_IN = 0, STD_OUT = 1 };
  static constexpr CoreProcessId NO_PROCESS = 0xFFFFFFFFu;
  static constexpr CoreUInt NO_EXIT_CODE = ~CoreUInt(0);

  class CoreProcessPipeThread : public AbstractThread {
  public:
    CORE_MEMMGR_OPERATORS
    CoreProcessPipeThread(CoreProcessPipe pipeType, CoreSession& session);
    ~CoreProcessPipeThread() override = default;
    const CoreString& getData() const { return m_data; }
    void setData(const CoreString& text) {
      if (m_pipeType == STD_IN) m_data = text;
    }

  protected:
    CoreProcessPipe m_pipeType;
    CoreString m_data;
  };

  static CoreProcess* Create(CoreProcessId procId = NO_PROCESS);
  static CoreProcess* GetCurrent();
  virtual ~CoreProcess();
  CoreProcess(const CoreProcess&) = delete;
  CoreProcess& operator=(const CoreProcess&) = delete;

  bool start(const CoreString& filename, const CoreProcessStartupInfo::Arguments& argv, const CoreString& directory);
  bool start(const CoreProcessStartupInfo& rStartupInfo);
  bool kill() { return terminateProcess(); }
  void waitForExit(CoreUInt32 seconds) { waitForProcessExit(seconds); }
  bool isAlive() { return isProcessActive(); }
  CoreUInt getExitCode() { return processExitCode(); }
  // The captured output once the child has ended and its output was read to the end.
  CoreString getStdOut();
  CoreProcessId getId() const { return processId; }
  const CoreProcessStartupInfo& getStartupInfo() const { return m_startupInfo; }
  bool canBeKilled() { return terminateProcessAllowed(); }

protected:
  CoreProcess();
  virtual void prepareProcessStart() {}
  virtual bool createProcess() = 0;
  virtual bool terminateProcess() = 0;
  virtual bool waitForProcessExit(CoreUInt32 seconds) = 0;
  virtual bool terminateProcessAllowed() = 0;
  virtual void setProcessId(CoreProcessId id) = 0;
  virtual bool isProcessActive() = 0;
  virtual CoreUInt processExitCode() = 0;
  virtual CoreProcessPipeThread* createPipeThread(CoreProcessPipe pipe) = 0;

  bool isWhitelisted(CoreString sFileName) const;
  bool stopPipeThread(CoreProcessPipe pipe);

  CoreProcessId processId = NO_PROCESS;
  CoreProcessStartupInfo m_startupInfo;
  Whitelist m_whitelist;
  CoreProcessPipeThread* m_stdInWriteThread = nullptr;
  CoreProcessPipeThread* m_stdOutReadThread = nullptr;

private:
  bool start();
  // The real path of the program inside an allowed directory.
  bool isInAllowedDirectory(const CoreString& realPath) const;
};

class CoreProcessPosix : public virtual CoreProcess {
public:
  CORE_MEMMGR_OPERATORS
  ~CoreProcessPosix() override;
  static CoreProcess* GetCurrentOSProcess(const CoreProcessKeyAccess& key);

protected:
  friend class CoreProcess;
  CoreProcessPosix() = default;
  bool createProcess() override;
  bool terminateProcess() override;
  bool waitForProcessExit(CoreUInt32 seconds) override;
  bool terminateProcessAllowed() override;
  void setProcessId(CoreProcessId id) override;
  bool isProcessActive() override;
  CoreUInt processExitCode() override;
  CoreProcessPipeThread* createPipeThread(CoreProcessPipe pipe) override;

private:
  class CoreProcessPipeThreadPosix;
  bool stopAllPipeThreads();
  // waitpid for the child (status -1 when nothing is reaped), traced at
  // debug2 level with the kind of status.
  pid_t tracedWaitpid(int& status, int options);
  // The child is gone: reaped now with this status (r > 0), or waitpid
  // failed (reaped elsewhere): exit code 255.
  void noteGone(pid_t r, int status);
  // Takes a waitpid status: exit code, or 128 + signal.
  void noteExit(int status);

  bool hasExited = true;
  CoreUInt exitCode = NO_EXIT_CODE;
  int stdInFileDescr[2] = {-1, -1};
  int stdOutFileDescr[2] = {-1, -1};
};

}  // namespace CORE
