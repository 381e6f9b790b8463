// z3rk-solve: reads an LP model file in an engine session, solves it through
// the engine's solve pipeline and prints the status and the objective.
// The BLAS runs on one thread from the process's start (tools/one-blas-thread).
//
//   z3rk-solve model.lp [--solver scip|simplex] [--time-limit S] [--gap G]
//              [--threads N] [--start sol.txt] [--solution out.txt]
//              [--write-lp FILE | --write-nl FILE]
//
// --gap is the relative gap between objective and bound at which a
// mixed-integer solve stops (the engine's optimality tolerance); --start reads
// a solution file of the engine's own format as the start solution; --solution
// writes the solution found in that format; --write-lp and --write-nl write
// the model as read, before it is solved.
//
// SIGINT or SIGTERM stops the solve through the back end's stop callback (the
// built-in simplex between pivots, the back end "scip" within its LPs, the
// root LP included, and at its next node); the status reached and a solution
// found so far are then reported as after any other end of the solve. A
// signal while the model is read ends the reading: the model is not solved
// and the status is "no solution, aborted" (exit 4). After a signal the
// process ends without freeing the session's memory, and a signal after
// everything is reported ends it at once with the status reached.
// --time-limit holds within the LPs too. A second signal ends z3rk-solve at
// once (exit 128 + the signal's number).
//
// The solution file is written to a temporary beside it (".NAME.z3rk-solve-PID")
// and moved into place only when complete: a write that fails (exit 1 with the
// system's reason, also for a file-size limit: SIGXFSZ is ignored) or a second
// signal removes the temporary and leaves an existing file as it was.
//
// Exit status (kExitCodes below, printed by --help): 0 optimal, 1 error (the
// solver failed or gave no answer, or a file or the standard output could
// not be written: the status and objective printed are then lost, and the
// message says so on standard error), 2 usage error or a model file that
// cannot be read (the message names the line and column; also a number whose
// magnitude a double cannot hold, such as 1e-400, which would read as 0, or
// 1e+400), 3 stopped at a limit (time, node, solution or memory limit), 4
// stopped by SIGINT or SIGTERM, 5 infeasible, 6 unbounded. A model file that
// is read only in part is never solved; an MPS file is refused as such ("MPS
// files are not read"). A model that reads but holds a number the solvers
// cannot take (a coefficient of magnitude 1e20 or more, a lower bound or
// left side of 1e20 or more, an upper bound or right side of -1e20 or less:
// the solvers take these as infinite) is not solved either: the message names
// the line (exit 1). The model's memory is asked for before it is taken: the
// reading in steps of 64 MiB, the back end for its native model before it
// builds it; a model larger than the process can hold (the machine's
// available memory, its control group's and address-space limits) is refused
// with the size and what is available, the status "no solution, out of
// memory" and exit 3, as is a memory error of the solve. A solve that ends
// with an exception of another type (the engine's fatal message, such as the
// simplex back end's "Error: no objective function found" for a model without
// objective) has the status "no solution, solver failed" and exit 1, after
// the engine's messages and the exception's reason. The engine's
// warnings while reading, the reader's notes
// on what the LP format allows but is likely a slip (a second constraint of a
// name, a name under bounds, generals, binaries or semi-continuous that no
// term uses, no objective) and the engine's errors and warnings of a solve
// that ends without a solution are printed on standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#endif

#include "core_common/CoreException.h"
#include "core_common/CoreMemoryManager.h"
#include "common/ReplacedFiles.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreGlobalInit.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "vorpex/vorpex_callback.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_io_sol.h"
#include "vorpex/vorpex_solver.h"

namespace {

const char kUsage[] =
    "usage: z3rk-solve model.lp [--solver scip|simplex] [--time-limit S] [--gap G] [--threads N]\n"
    "                  [--start sol.txt] [--solution out.txt] [--write-lp FILE | --write-nl FILE]\n";

// The exit status tells how the solve ended.
enum ExitCode : int {
  kOptimal = 0,
  kError = 1,
  kUsageError = 2,
  kLimit = 3,
  kStopped = 4,
  kInfeasible = 5,
  kUnbounded = 6,
};
const char kExitCodes[] =
    "SIGINT or SIGTERM stops the solve and reports the status reached; a second signal ends z3rk-solve at once\n"
    "(exit 128 + the signal's number).\n"
    "exit status:\n"
    "  0  optimal (within --gap for a mixed-integer model)\n"
    "  1  error: the solver failed or gave no answer, a number of the model is one the solvers take as\n"
    "     infinite (a coefficient of magnitude 1e20 or more, say), or a file or the standard output could\n"
    "     not be written\n"
    "  2  usage error, or a model file that cannot be read (a number beyond the range of a double included)\n"
    "  3  stopped at a limit (time, node, solution or memory), with or without a solution\n"
    "  4  stopped by SIGINT or SIGTERM, with or without a solution\n"
    "  5  infeasible\n"
    "  6  unbounded\n";

struct Options {
  std::string model;
  std::string solver = "scip";
  double timeLimit = -1;
  double gap = -1;
  long long threads = -1;
  std::string start, solution, writeLp, writeNl;
};

int usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "z3rk-solve: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return kUsageError;
}

bool toNumber(const char* text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return end != text && *end == 0 && errno == 0 && std::isfinite(value);
}

// Parses the command line; an empty text on success, else the problem.
std::string parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--solver" || a == "--time-limit" || a == "--gap" || a == "--threads" || a == "--start" ||
        a == "--solution" || a == "--write-lp" || a == "--write-nl") {
      const char* v = value();
      if (!v) return "option " + a + " needs a value";
      double d = 0;
      if (a == "--solver") {
        o.solver = v;
        if (o.solver != "scip" && o.solver != "simplex") return "unknown solver " + o.solver;
      } else if (a == "--time-limit") {
        if (!toNumber(v, d) || d <= 0) return "--time-limit needs a positive number of seconds";
        o.timeLimit = d;
      } else if (a == "--gap") {
        if (!toNumber(v, d) || d < 0) return "--gap needs a number >= 0";
        o.gap = d;
      } else if (a == "--threads") {
        if (!toNumber(v, d) || d < 1 || d != std::floor(d)) return "--threads needs a whole number >= 1";
        o.threads = static_cast<long long>(d);
      } else if (a == "--start") {
        o.start = v;
      } else if (a == "--solution") {
        o.solution = v;
      } else if (a == "--write-lp") {
        o.writeLp = v;
      } else {
        o.writeNl = v;
      }
    } else if (a == "-h" || a == "--help") {
      return "help";
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else if (o.model.empty()) {
      o.model = a;
    } else {
      return "more than one model file";
    }
  }
  if (o.model.empty()) return "no model file";
  if (!o.writeLp.empty() && !o.writeNl.empty()) return "--write-lp and --write-nl exclude each other";
  return std::string();
}

CORE::CoreString wide(const std::string& s) { return CORE::coreCharWiden(s.c_str()); }

bool hasSolution(const VORPEX::VorpexSolverResult& r) {
  switch (r.solutionStatus) {
    case VORPEX::SOLSTAT_OPTIMAL:
    case VORPEX::SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE:
    case VORPEX::SOLSTAT_OPTIMAL_UNSCALED_INFEASIBILITIES:
    case VORPEX::SOLSTAT_SOLUTION_LIMIT:
    case VORPEX::SOLSTAT_MEMORY_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_NODE_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_TIME_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_ABORT_SOLUTION:
    case VORPEX::SOLSTAT_FAIL_SOLUTION:
      return true;
    default:
      return false;
  }
}

// A status that itself says why a solve ended without a solution: a proven
// answer or a limit. The pipeline's general "Native solver failed" then adds
// nothing to it.
bool statusSaysWhy(const VORPEX::VorpexSolverResult& r) {
  switch (r.solutionStatus) {
    case VORPEX::SOLSTAT_INFEASIBLE:
    case VORPEX::SOLSTAT_UNBOUNDED:
    case VORPEX::SOLSTAT_TIME_LIMIT_NOSOLUTION:
    case VORPEX::SOLSTAT_NODE_LIMIT_NOSOLUTION:
    case VORPEX::SOLSTAT_MEMORY_LIMIT_NOSOLUTION:
    case VORPEX::SOLSTAT_ABORT_NOSOLUTION:
      return true;
    default:
      return false;
  }
}

// The engine's messages of one phase (reading, solving) at warning level or
// above, as the message manager's callback hands them over.
struct EngineMessages {
  std::vector<std::pair<int, std::string>> lines;
  static void collect(int level, const char* text, const char*, int, void* self) {
    std::string t = text ? text : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    if (!t.empty()) static_cast<EngineMessages*>(self)->lines.emplace_back(level, t);
  }
  // `skip`: a line left out.
  void print(const char* what, const char* skip = nullptr) const {
    for (const auto& [level, text] : lines)
      if (!skip || text != skip)
        std::fprintf(stderr, "z3rk-solve: %s%s\n", level >= CORE::MSGMGR_WARN_LEVEL ? what : "", text.c_str());
  }
};

// An MPS file by its name (".mps", also compressed) or by its first line
// ("NAME" or "ROWS", MPS's first sections).
bool isMpsFile(const std::string& path) {
  std::string lower;
  for (char c : path) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* ext : {".mps", ".mps.gz", ".mps.bz2", ".mps.zip"}) {
    const std::string e = ext;
    if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  // Only a regular file is looked into: the first line of a FIFO or a
  // character device would be taken from the reader of the model.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char line[256];
  bool mps = false;
  while (std::fgets(line, sizeof line, f)) {
    std::string l = line;
    const size_t a = l.find_first_not_of(" \t\r\n");
    if (a == std::string::npos || l[a] == '*' || l[a] == '\\') continue;  // blank or a comment line
    mps = l.compare(a, 4, "NAME") == 0 || l.compare(a, 4, "ROWS") == 0;
    break;
  }
  std::fclose(f);
  return mps;
}

std::string narrow(const CORE::CoreString& w) {
  const CORE::CoreAsciiString n = CORE::coreCharNarrow(w.c_str());
  return std::string(n.begin(), n.end());
}

// What the exception being handled says, for a solve or a run that ended
// with it; `outOfMemory` tells a memory error (a refused memory request names
// the size it asked for, the library's own error nothing).
std::string caughtReason(bool& outOfMemory) {
  outOfMemory = false;
  try {
    throw;
  } catch (const CORE::CoreException& e) {
    return narrow(CORE::CoreString(e.getMessage()));
  } catch (const std::bad_alloc& e) {
    outOfMemory = true;
    const std::string text = e.what();
    return text == std::bad_alloc().what() ? std::string("out of memory") : text;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const wchar_t* text) {
    // the engine's fatal messages end with this exception, after the message
    return "the exception \"" + narrow(CORE::CoreString(text ? text : L"")) + "\"";
  } catch (const char* text) {
    return "the exception \"" + std::string(text ? text : "") + "\"";
  } catch (...) {
    return "an exception of unknown type";
  }
}

// The exit status of a solve's status.
int exitCodeOf(VORPEX::VorpexSolutionStatus status) {
  switch (status) {
    case VORPEX::SOLSTAT_OPTIMAL:
    case VORPEX::SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE:
    case VORPEX::SOLSTAT_OPTIMAL_UNSCALED_INFEASIBILITIES:
      return kOptimal;
    case VORPEX::SOLSTAT_SOLUTION_LIMIT:
    case VORPEX::SOLSTAT_MEMORY_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_MEMORY_LIMIT_NOSOLUTION:
    case VORPEX::SOLSTAT_NODE_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_NODE_LIMIT_NOSOLUTION:
    case VORPEX::SOLSTAT_TIME_LIMIT_SOLUTION:
    case VORPEX::SOLSTAT_TIME_LIMIT_NOSOLUTION:
      return kLimit;
    case VORPEX::SOLSTAT_ABORT_SOLUTION:
    case VORPEX::SOLSTAT_ABORT_NOSOLUTION:
      return kStopped;
    case VORPEX::SOLSTAT_INFEASIBLE:
      return kInfeasible;
    case VORPEX::SOLSTAT_UNBOUNDED:
      return kUnbounded;
    default:
      return kError;
  }
}

// The signal handler reads and writes only lock-free atomics and a fixed
// buffer: the first SIGINT or SIGTERM is kept for the stop callback, a second
// one removes the solution file's temporary being written and ends the process.
// Once everything is reported and written, a signal ends the process at once
// with the exit status reached.
std::atomic<int> g_signal{0};
std::atomic<int> g_finalStatus{-1};
std::atomic<bool> g_writing{false};
char g_writingPath[PATH_MAX + 1];

// The first failure to write the standard output (its error number), 0 while
// every write went through: the status and objective printed are then lost,
// and the run ends as an error.
std::atomic<int> g_stdoutError{0};

void flushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int none = 0;
    g_stdoutError.compare_exchange_strong(none, errno ? errno : EIO);
  }
}

// The exit status once everything is printed: an error when the standard
// output could not take it.
int withStandardOutput(int status) {
  flushStandardOutput();
  if (const int error = g_stdoutError.load()) {
    std::fprintf(stderr, "z3rk-solve: cannot write the standard output (%s)\n", std::strerror(error));
    return kError;
  }
  return status;
}

void say(const char* text) {
  const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)n;
}

void onSignal(int sig) {
  if (const int status = g_finalStatus.load(); status >= 0) ::_exit(status);
  int none = 0;
  if (g_signal.compare_exchange_strong(none, sig)) {
    say("z3rk-solve: stopping the solve (a second signal ends z3rk-solve at once)\n");
    return;
  }
  if (g_writing.load()) ::unlink(g_writingPath);
  ::_exit(128 + sig);
}

// Interrupted system calls are restarted, but while the model is read: a
// signal then ends an open or a read that waits (a FIFO with no writer yet),
// and the reading ends as stopped.
void handleStopSignals(bool restartCalls) {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = restartCalls ? SA_RESTART : 0;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

void installSignalHandlers() {
  handleStopSignals(true);
  // Past a file-size limit (ulimit -f) a write fails with EFBIG instead of
  // ending the process, so that the temporary is removed.
  ::signal(SIGXFSZ, SIG_IGN);
}

// The back end's stop callback, also asked while the model is read: a signal
// received, or the session's own stop.
class SignalStop : public VORPEX::VorpexStopCallback {
public:
  bool checkForStop() const override { return g_signal.load() != 0 || VorpexStopCallback::checkForStop(); }
};

// Names the signal that stopped the solve.
void reportStop(VORPEX::VorpexSolutionStatus status) {
  const int sig = g_signal.load();
  if (sig && exitCodeOf(status) == kStopped)
    std::fprintf(stderr, "z3rk-solve: the solve was stopped by %s\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
}

// A back end may be inside a step of a library that it cannot leave when
// the first signal comes (Clp's presolve of a large LP can take many
// seconds). An LP stopped before its end has no solution to report, so for a
// model without integer variables the watch reports the stop itself, as the
// back end would, and ends the process if the solve has not come back within
// kStopGrace of the signal. A mixed-integer solve is left to stop at its next
// node: it may hold a solution by then.
constexpr auto kStopGrace = std::chrono::milliseconds(600);
class StopWatch {
public:
  explicit StopWatch(bool watch) {
    if (watch) m_thread = std::thread([this] { run(); });
  }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;
  // Called when the solve is back. The watch reports and ends the process
  // while it holds the lock, so a solve that comes back after it took over
  // never gets past the lock.
  void solveEnded() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_state = State::Ended;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  ~StopWatch() { solveEnded(); }

private:
  enum class State { Solving, Ended };
  void run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::optional<std::chrono::steady_clock::time_point> seen;
    while (m_state == State::Solving) {
      m_wake.wait_for(lock, std::chrono::milliseconds(20));
      if (m_state != State::Solving) return;
      if (!seen && g_signal.load() != 0) seen = std::chrono::steady_clock::now();
      if (seen && std::chrono::steady_clock::now() - *seen >= kStopGrace) {
        std::printf("status: %s\n", narrow(VORPEX::SolutionStatus2String(VORPEX::SOLSTAT_ABORT_NOSOLUTION)).c_str());
        const int status = withStandardOutput(kStopped);
        reportStop(VORPEX::SOLSTAT_ABORT_NOSOLUTION);
        std::fflush(stderr);
        g_finalStatus.store(status);
        std::_Exit(status);
      }
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  State m_state = State::Solving;
  std::thread m_thread;
};

bool hasIntegerVariables(const VORPEX::VorpexModel& model) {
  for (auto it = model.variables(); it.ok(); ++it)
    if (it->getDomainType() != VORPEX::VorpexVariable::Continuous) return true;
  return false;
}

// Writes `text` to `path` through a temporary beside it (beside a symbolic
// link's target for a link), moved into place when complete, with the mode of
// the file it replaces. An empty text on success, else the system's reason;
// the temporary is then removed and an existing file left as it was.
// Writes all of `text` to `fd`: 0, else the system's error number.
int writeAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0)
      done += size_t(n);
    else if (n < 0 && errno != EINTR)
      return errno;
  }
  return 0;
}

// Writes `text` to the end of a device, pipe or socket (or the process's
// own /dev/stdout): an empty text on success, else the system's reason.
std::string writeInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  int error = writeAll(fd, text);
  if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  return error ? std::strerror(error) : std::string();
}

std::string replaceFile(const std::string& path, const std::string& text) {
  if (zfntools::writtenInPlace(path)) return writeInPlace(path, text);
  const std::string target = zfntools::linkTarget(path);
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  const std::filesystem::path file(target);
  const std::string temp =
      (file.parent_path() / ("." + file.filename().string() + ".z3rk-solve-" + std::to_string(::getpid()))).string();
  if (temp.size() > PATH_MAX) return std::strerror(ENAMETOOLONG);
  zfntools::removeLeftovers(target, ".z3rk-solve-");  // of earlier runs that were killed
  ::unlink(temp.c_str());                             // left by an earlier process of this number
  // Named for the signal handler before it exists, so that no moment is left
  // in which a second signal would leave it behind.
  std::memcpy(g_writingPath, temp.c_str(), temp.size() + 1);
  g_writing.store(true);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    g_writing.store(false);
    return std::strerror(error);
  }
  if (existed) (void)::fchmod(fd, st.st_mode & 07777);
  int error = writeAll(fd, text);
  if (!error && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
  if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) ::unlink(temp.c_str());
  g_writing.store(false);
  return error ? std::strerror(error) : std::string();
}

int run(const Options& o) {
  using namespace VORPEX;
  if (isMpsFile(o.model)) {
    std::fprintf(stderr, "z3rk-solve: %s: MPS files are not read; write the model as an LP file\n", o.model.c_str());
    return kUsageError;
  }
  CORE::CoreMessageManager& messages = CORE::getMsgMgr();
  messages.setTraceCallbackLevel(CORE::MSGMGR_WARN_LEVEL);
  // The messages are printed as sentences, without the trace's line headers.
  messages.setDateStamped(CORE::OFF);
  messages.setTimeStamped(CORE::OFF);
  messages.setMilliSecsOut(CORE::OFF);
  messages.setSessionIdOut(CORE::OFF);
  messages.setThreadIdOut(CORE::OFF);
  messages.setFileAndLine(CORE::OFF);
  messages.setShowScope(CORE::OFF);
  messages.setLevelOut(CORE::OFF);
  EngineMessages reading;
  messages.setTraceCallbackUTF8(&EngineMessages::collect, &reading);
  VorpexModel model(L"");
  CoreString error;
  SignalStop stop;
  bool readingStopped = false;
  CoreString unsignedExponent;
  LpReadNotes notes;
  bool outOfMemory = false;
  handleStopSignals(false);
  const bool read = ReadLpFileReporting(model, wide(o.model), &error, &stop, &readingStopped, &unsignedExponent, &notes,
                                        &outOfMemory);
  handleStopSignals(true);
  messages.setTraceCallbackUTF8(nullptr, nullptr);
  // A signal while reading may also have cut a read short: what was read is
  // not the model.
  if (readingStopped || g_signal.load() != 0) {
    // Stopped before the solve: the model read in part is not solved.
    std::printf("status: %s\n", narrow(SolutionStatus2String(SOLSTAT_ABORT_NOSOLUTION)).c_str());
    flushStandardOutput();
    reportStop(SOLSTAT_ABORT_NOSOLUTION);
    return kStopped;
  }
  if (!read && outOfMemory) {
    // The model is larger than the process can hold: refused before it was
    // taken, with its size.
    std::printf("status: %s\n", narrow(SolutionStatus2String(SOLSTAT_MEMORY_LIMIT_NOSOLUTION)).c_str());
    flushStandardOutput();
    std::fprintf(stderr, "z3rk-solve: %s: %s; the model is not solved\n", o.model.c_str(), narrow(error).c_str());
    return kLimit;
  }
  if (!read) {
    // A number with an unsigned exponent is the likeliest cause of a
    // failure after it: the message says so.
    if (!unsignedExponent.empty()) error += L" (" + unsignedExponent + L")";
    std::fprintf(stderr, "z3rk-solve: %s: %s\n", o.model.c_str(), narrow(error).c_str());
    return kUsageError;
  }
  if (!notes.outOfRangeNumber.empty()) {
    std::fprintf(stderr, "z3rk-solve: %s: %s; the model is not solved\n", o.model.c_str(),
                 narrow(notes.outOfRangeNumber).c_str());
    return kUsageError;
  }
  reading.print("warning: ");
  if (!unsignedExponent.empty())
    std::fprintf(stderr, "z3rk-solve: warning: LP file: %s\n", narrow(unsignedExponent).c_str());
  auto warn = [&](const CoreString& text) {
    std::fprintf(stderr, "z3rk-solve: warning: %s: %s\n", o.model.c_str(), narrow(text).c_str());
  };
  for (const CoreString& warning : notes.warnings) warn(warning);
  for (const LpReadNotes::UnusedName& name : notes.unusedNames) warn(name.text());
  if (!notes.noObjective.empty()) warn(notes.noObjective);
  // Printed: a file with a note per name would hold them through the solve.
  // Their pages go back to the session's allocator, for the solve to take.
  std::vector<CoreString>().swap(notes.warnings);
  std::vector<LpReadNotes::UnusedName>().swap(notes.unusedNames);
  decltype(reading.lines)().swap(reading.lines);
  CORE::CoreMemoryManager::get().GarbageCollection(true);
  if (!notes.unsolvableNumber.empty()) {
    std::fprintf(stderr, "z3rk-solve: %s: %s; the model is not solved\n", o.model.c_str(),
                 narrow(notes.unsolvableNumber).c_str());
    return kError;
  }
  if (!o.writeLp.empty() && !WriteLpFile(model, wide(o.writeLp))) {
    std::fprintf(stderr, "z3rk-solve: cannot write %s\n", o.writeLp.c_str());
    return kError;
  }
  if (!o.writeNl.empty() && !WriteNL(model, wide(o.writeNl))) {
    std::fprintf(stderr, "z3rk-solve: cannot write %s\n", o.writeNl.c_str());
    return kError;
  }
  VorpexSolverParameters p;
  if (o.timeLimit > 0) p.timeLimit = o.timeLimit;
  if (o.gap >= 0) p.tolerances.optimality = o.gap;
  if (o.threads > 0) p.threads = static_cast<uint64_t>(o.threads);
  if (!o.start.empty()) {
    p.startSolutionFileName = wide(o.start);
    p.useStartSolution = true;
  }
  std::unique_ptr<VorpexSolver> solver(CreateSolverFromRegistry(std::wstring(o.solver.begin(), o.solver.end())));
  if (!solver) return usage("unknown solver " + o.solver);
  solver->setStopCallback(&stop);
  EngineMessages solving;
  messages.setTraceCallbackUTF8(&EngineMessages::collect, &solving);
  StopWatch watch(!hasIntegerVariables(model));
  VorpexSolverResult r;
  bool failed = false, memoryError = false;
  std::string failure;
  try {
    r = solver->solve(model, p);
  } catch (...) {
    // The solve ended with an exception (a fatal message of the engine, a
    // memory error, a refused memory request): no solution, with its reason.
    failed = true;
    failure = caughtReason(memoryError);
  }
  watch.solveEnded();
  messages.setTraceCallbackUTF8(nullptr, nullptr);
  solver->setStopCallback(nullptr);
  if (failed) {
    const VorpexSolutionStatus status = memoryError ? SOLSTAT_MEMORY_LIMIT_NOSOLUTION : SOLSTAT_FAIL_NOSOLUTION;
    std::printf("status: %s\n", narrow(SolutionStatus2String(status)).c_str());
    flushStandardOutput();
    solving.print("warning: ");
    std::fprintf(stderr, "z3rk-solve: the solve failed: %s\n", failure.c_str());
    return exitCodeOf(status);
  }
  std::printf("status: %s\n", narrow(SolutionStatus2String(r.solutionStatus)).c_str());
  const bool solved = hasSolution(r);
  // Why a solve found nothing: the back end's and the pipeline's own words.
  if (!solved) {
    flushStandardOutput();
    solving.print("warning: ", statusSaysWhy(r) ? "Native solver failed" : nullptr);
  }
  if (solved) std::printf("objective: %.17g\n", r.objectiveValue);
  flushStandardOutput();
  reportStop(r.solutionStatus);
  if (solved && !o.solution.empty()) {
    std::ostringstream text;
    VorpexSolutionWriter writer(model, text);
    writer();
    const std::string failure = replaceFile(o.solution, text.str());
    if (!failure.empty()) {
      std::fprintf(stderr, "z3rk-solve: cannot write %s (%s)\n", o.solution.c_str(), failure.c_str());
      return kError;
    }
  }
  return exitCodeOf(r.solutionStatus);
}

// One model is read, solved and written per process, and the LP back end
// allocates and frees its large work arrays again and again (each
// refactorization): freed memory stays with the process for reuse, rather
// than going back to the system and coming back as fresh pages (a page fault
// per page, half the kernel's share of a solve).
//
// The simplex's solves with the factorization walk tens of megabytes at
// random, one TLB miss after another on 4 KB pages. The heap is therefore
// grown once, up front, by a reserve that the kernel may back with 2 MB pages
// (transparent huge pages where the system leaves them to the process):
// only the pages touched are taken, in 2 MB steps.
constexpr std::size_t kHeapReserve = std::size_t(256) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
void prepareHeap() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);  // above the reserve below
#ifdef MADV_HUGEPAGE
  mallopt(M_TOP_PAD, int(kHeapReserve));
  void* block = std::malloc(kHugePage);  // more than the heap's top holds: the heap grows by the reserve
  const auto first = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  std::free(block);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (block && end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  mallopt(M_TOP_PAD, 128 << 10);  // glibc's default for later growth
#endif
#endif
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string problem = parse(argc, argv, options);
  if (problem == "help") {
    std::fputs(kUsage, stdout);
    std::fputs(kExitCodes, stdout);
    return withStandardOutput(0);
  }
  if (!problem.empty()) return usage(problem);
  installSignalHandlers();
  prepareHeap();
  CORE::GlobalInit(CORE::library);
  auto* session = new CORE::CoreSession(L"z3rk-solve");
  CORE::CoreSession::setSession(session);
  int status = kError;
  try {
    status = run(options);
  } catch (...) {
    bool outOfMemory = false;
    const std::string reason = caughtReason(outOfMemory);
    std::fprintf(stderr, "z3rk-solve: %s\n", reason.c_str());
    status = outOfMemory ? kLimit : kError;
  }
  status = withStandardOutput(status);
  std::fflush(stderr);
  g_finalStatus.store(status);
  if (g_signal.load() != 0) {
    // Stopped by a signal: the process ends now; freeing the model and the
    // session's memory of a large solve one object at a time would take
    // longer than the stop may.
    std::_Exit(status);
  }
  session->clear(true, true);
  CORE::CoreSession::setSession(nullptr);
  delete session;
  CORE::GlobalClear();
  return status;
}
