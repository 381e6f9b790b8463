/*
 * Installs process-wide handling for fatal signals and failed allocations, and moves the process
 * to its working directory. The signal path and the allocation path are separate. A signal runs a
 * handler limited to write, sigaction, raise and _exit, while a failed new runs a handler that
 * logs through CoreMessage and so needs memory itself. That memory comes from two reserve blocks
 * held in atomics, filled by installNewHandler and given back to the heap at the moment of
 * failure. Once they are spent, a further failed allocation ends the process unless
 * installNewHandler has run again.
 */
#include "core_helpers/CoreStartupHandlers.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <new>
#include <sstream>

#include "core_common/CoreMessage.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreString.h"
#include "core_common/CoreUtfConverter.h"
#include "core_helpers/CoreProcProcessInfo.h"
#include "core_helpers/CoreSysInfo.h"

namespace CORE {

namespace {
// 524288 is 512 * 1024 bytes, so the two blocks together keep 1 MiB back for the report.
constexpr std::size_t kEmergencyBufferSize = 524288;
std::atomic<char*> pEmergencyBuffer1{nullptr};
std::atomic<char*> pEmergencyBuffer2{nullptr};
const char* const kHandlerSrc = "core_helpers/core_startup";

// Narrow copies of the signal texts, for the async-signal-safe write.
const char* narrowSignalText(int sig) {
  // Returns string literals, so nothing is allocated or converted inside the handler. Keep the
  // texts in step with signalText below.
  switch (sig) {
    case SIGINT:
      return "<!> Ctrl-c signal";
    case SIGILL:
      return "<!> Illegal instruction";
    case SIGABRT:
      return "<!> Abnormal termination";
    case SIGFPE:
      return "<!> Floating-point error";
    case SIGSEGV:
      return "<!> Segmentation fault";
    case SIGTERM:
      return "<!> Termination request";
    default:
      return "<!> Unknown signal";
  }
}

void writeStderr(const char* text) {
  const std::size_t n = std::strlen(text);
  ssize_t r = ::write(STDERR_FILENO, text, n);
  // The result is stored and discarded on purpose: a handler about to end the process has no use
  // for a failed write.
  r = ::write(STDERR_FILENO, "\n", 1);
  (void)r;
}

// A signal handler may only use async-signal-safe calls: the text goes to the
// standard error stream with write(2). SIGINT ends the process with status 1;
// every other signal ends it as its default action does (the disposition is
// reset and the signal raised again), instead of throwing through code that
// cannot unwind from an arbitrary instruction.
void GlobalSignalHandler(int sig, siginfo_t*, void*) {
  writeStderr(narrowSignalText(sig));
  if (sig == SIGINT) ::_exit(1);
  // The signal being handled is blocked until this handler returns, so the raised one stays
  // pending and takes the default action right after the return.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// operator new calls this when an allocation fails and would try again if it returned. It never
// does return: it throws bad_alloc or exits.
void NewHandler() {
  // exchange hands each block to a single caller, so concurrent failures cannot free one twice. A
  // new that fails during the report below re-enters this function, finds null and exits instead
  // of recursing. A parent process sees the low eight bits of the exit status: 3822 & 0xFF = 238.
  char* b1 = pEmergencyBuffer1.exchange(nullptr);
  char* b2 = pEmergencyBuffer2.exchange(nullptr);
  if (!b1 || !b2) {
    // The reserve was used already (or never taken): no room to report anything.
    delete[] b1;
    delete[] b2;
    ::_exit(3822);
  }
  // Must come before the first message, since the logging below allocates from the space released
  // here.
  delete[] b1;
  delete[] b2;
  CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kHandlerSrc) << L"<NewHandler> new failed!";
  // The shift by 10 turns bytes into whole KiB: 3145728 is shown as 3072K.
  const CoreUInt64 curr = COREHelpers::getCurrMemUsage();
  CoreMessage(MSGMGR_INFO_LEVEL, __LINE__, kHandlerSrc)
      << L"<NewHandler> current memory usage: " << static_cast<unsigned long long>(curr) << L" ["
      << static_cast<unsigned long long>(curr >> 10) << L"K]";
  const CoreUInt64 peak = COREHelpers::getPeakMemUsage();
  CoreMessage(MSGMGR_INFO_LEVEL, __LINE__, kHandlerSrc)
      << L"<NewHandler>    peak memory usage: " << static_cast<unsigned long long>(peak) << L" ["
      << static_cast<unsigned long long>(peak >> 10) << L"K]";
  COREHelpers::printMemInfos_Available();
  static COREHelpers::ProcProcessInfo s_info;  // made on the first event, kept for later ones
  if (COREHelpers::getProcProcessInfo(s_info, 0)) {
    std::wostringstream os;
    os << L"<NewHandler> all proc-process-infos:\n" << s_info;
    CoreMessage(MSGMGR_INFO_LEVEL, __LINE__, kHandlerSrc) << os.str().c_str();
  }
  CoreMessage(MSGMGR_ERROR_LEVEL, __LINE__, kHandlerSrc) << L"<NewHandler> throwing bad_alloc";
  throw std::bad_alloc();
}
}  // namespace

// Wide counterpart of narrowSignalText; a signal added to installSignalHandler needs a case in
// both, or it is reported as unknown.
const wchar_t* signalText(int sig) {
  switch (sig) {
    case SIGINT:
      return L"<!> Ctrl-c signal";
    case SIGILL:
      return L"<!> Illegal instruction";
    case SIGABRT:
      return L"<!> Abnormal termination";
    case SIGFPE:
      return L"<!> Floating-point error";
    case SIGSEGV:
      return L"<!> Segmentation fault";
    case SIGTERM:
      return L"<!> Termination request";
    default:
      return L"<!> Unknown signal";
  }
}

// Later sources override earlier ones: the default, then SIDE_INFO, then Z3RK_WORKDIR. SIDE_INFO
// "/x/data/sideinfo/a" gives "/x/log"; a value without that marker is used unchanged. newCWD is
// filled in even when chdir fails, so the caller can report the directory tried.
bool initCWD(std::wstring& newCWD) {
  newCWD = L"../log/";
  const CoreStringNoMemMgr side = CoreGetEnvNoMemMgr(L"SIDE_INFO");
  if (!side.empty()) {
    newCWD = side;
    const std::size_t at = newCWD.find(L"/data/sideinfo");
    if (at != std::wstring::npos) newCWD = newCWD.substr(0, at) + L"/log";
  }
  const CoreStringNoMemMgr work = CoreGetEnvNoMemMgr(L"Z3RK_WORKDIR");
  if (!work.empty()) newCWD = work;
  const CoreUTF8StringNoMemMgr path = CoreUTF32ToUTF8NoMemMgr(newCWD.c_str());
  return ::chdir(reinterpret_cast<const char*>(path.c_str())) == 0;
}

void installSignalHandler() {
  struct sigaction sa {};
  sa.sa_sigaction = &GlobalSignalHandler;
  // SA_SIGINFO selects the three-argument sa_sigaction form, which GlobalSignalHandler has.
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
  // With SIGPIPE ignored, writing to a closed pipe or socket fails with EPIPE instead of ending
  // the process.
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGPIPE, &ign, nullptr);
}

void installNewHandler() {
  char* b1 = new char[kEmergencyBufferSize];
  char* b2 = new char[kEmergencyBufferSize];
  // A repeated call frees the blocks of the earlier one, and delete[] of the initial null does
  // nothing.
  delete[] pEmergencyBuffer1.exchange(b1);
  delete[] pEmergencyBuffer2.exchange(b2);
  std::set_new_handler(&NewHandler);
}

void uninstallNewHandler() {
  delete[] pEmergencyBuffer1.exchange(nullptr);
  delete[] pEmergencyBuffer2.exchange(nullptr);
  // Without a handler, a failed new throws bad_alloc directly, with no report.
  std::set_new_handler(nullptr);
}

bool holdsEmergencyReserve() { return pEmergencyBuffer1.load() && pEmergencyBuffer2.load(); }

void enableFloatingPointExceptionsOnWindows() {}

}  // namespace CORE
