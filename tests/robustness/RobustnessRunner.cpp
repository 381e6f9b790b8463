/*
 * Runs one prepared call of a plug-in entry and judges how it ended. Runner::run notes the case
 * for the death report and then calls the wrapper either in this process, under a watchdog thread,
 * or in a forked child with a memory limit and a deadline kept by the parent. runHere holds the
 * judgement in both cases: it builds the arguments, sorts exceptions into verdicts, and checks the
 * inputs, the outputs and the error message afterwards. The child sends its Outcome back through a
 * pipe as length-prefixed fields, in an order both sides must share. The case text, the deadline
 * and the watchdog flag are process-wide, so calls must run one at a time.
 */
#include "RobustnessRunner.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "Execution/Context.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNException.h"
#include "qtk/exception.h"
#include "zfnhost/TableIO.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer is known by one compiler's macro or another's __has_feature; the nested #if
// keeps a preprocessor without __has_feature from parsing it.
#define ROBUSTNESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROBUSTNESS_ASAN 1
#endif
#endif
#if defined(ROBUSTNESS_ASAN) || defined(__SANITIZE_UNDEFINED__) || defined(ZFN_ROBUSTNESS_SANITIZED)
// Wider than ROBUSTNESS_ASAN: it also covers the undefined-behaviour sanitizer and a build that
// defines the flag itself. It selects the kind of death report, while ROBUSTNESS_ASAN alone
// decides about the address-space limit.
#define ROBUSTNESS_SANITIZED 1
#include <sanitizer/common_interface_defs.h>
#endif

namespace robustness {

namespace {

using Clock = std::chrono::steady_clock;

// Looked for inside the text of a library error; a match turns the verdict into NotAvailable.
constexpr const char* kNotAvailable = "is not available in this build";
// Exit codes of a process that ends itself. The parent in runInChild recognises the memory code
// and reports any other non-zero one by its number.
constexpr int kExitTimeout = 3;
constexpr int kExitMemory = 4;
// How long a cancelled call may take to return.
constexpr double kCancelGraceSeconds = 1;

// Raises the cancel flag of the calling thread's transaction after a delay
// (none for 0), and lowers it again when stopped.
class CancelTimer {
public:
  explicit CancelTimer(double seconds) {
    if (seconds <= 0) return;
    // The transaction is fetched here, on the thread that will make the call, because the timer
    // thread would ask for its own.
    m_transaction = &Execution::Context::createSelf().ensureTransaction();
    m_thread = std::thread([this, seconds] {
      // wait_for returns false only when the time ran out with m_stopped still unset, and only
      // then is the flag raised. The predicate also absorbs spurious wake-ups.
      std::unique_lock<std::mutex> lock(m_mutex);
      if (!m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stopped; }))
        m_transaction->set_cancel_flag(true);
    });
  }
  ~CancelTimer() { stop(); }
  CancelTimer(const CancelTimer&) = delete;
  CancelTimer& operator=(const CancelTimer&) = delete;
  void stop() {
    // Covers both a timer that was never started and a second stop, such as the destructor's after
    // an explicit one. In the first case m_transaction is null and must not be touched.
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopped = true;
    }
    m_wake.notify_all();
    // The join comes before the flag is lowered; the other way round, the timer could raise it
    // just afterwards and cancel the next call.
    m_thread.join();
    m_transaction->set_cancel_flag(false);
  }

private:
  norq::Transaction* m_transaction = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopped = false;
  std::thread m_thread;
};

// What the death report and the watchdog print: plain storage, written by
// the sweep's thread only, read when the process is going down.
char g_case[2048] = "(no case yet)";
// Zero means that no call is being timed; otherwise it is the steady-clock time in nanoseconds at
// which the call is overdue.
std::atomic<std::int64_t> g_deadlineNs{0};
// Set by the first in-process Runner, so that later ones do not start a second watchdog.
std::atomic<bool> g_watchdog{false};

// Uses write() directly because it is called from a signal handler, where stdio and allocation are
// not allowed. Partial writes are continued; an error ends the attempt, as there is nowhere left
// to report it.
void writeAll(int fd, const char* text) {
  std::size_t len = std::strlen(text);
  while (len > 0) {
    const ssize_t w = ::write(fd, text, len);
    if (w <= 0) return;
    text += w;
    len -= static_cast<std::size_t>(w);
  }
}

void reportDeath() {
  writeAll(2, "\nrobustness: the process died in case ");
  writeAll(2, g_case);
  writeAll(2, "\n");
}

#ifndef ROBUSTNESS_SANITIZED
// After the report the default action is restored and the signal raised again, so the process
// still dies of it and a waiting parent sees the real signal number.
void onSignal(int sig) {
  reportDeath();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}
#endif

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Looks at the deadline every 50 ms, so an overdue call is noticed slightly late. A call that
// never returns cannot be unwound from here, so the whole process ends.
void watchdogLoop() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t deadline = g_deadlineNs.load();
    if (deadline != 0 && nowNs() > deadline) {
      writeAll(2, "\nrobustness: FAILED: time limit exceeded (the call never returned) in case ");
      writeAll(2, g_case);
      writeAll(2, "\n");
      // _Exit skips static destructors and exit handlers, which would otherwise run beside the
      // call still busy on its own thread.
      std::_Exit(kExitTimeout);
    }
  }
}

// Resident memory of this process in bytes.
std::uint64_t residentBytes() {
  // The second number in statm is the resident size in pages. If the file cannot be read, the
  // result is 0 and the memory watcher never fires.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// In a child of the isolated sweep: the address-space limit (without
// AddressSanitizer, whose shadow memory needs terabytes of address space)
// and a watcher that ends the child when its resident memory passes the
// limit (what catches a runaway allocation under the sanitizer, and one the
// kernel would overcommit).
void limitMemory(std::uint64_t limitMb) {
  // The limit is given in units of 2^20 bytes: 1024 becomes 2^30.
  const std::uint64_t bytes = limitMb << 20;
#ifndef ROBUSTNESS_ASAN
  struct rlimit rl;
  // Address space includes mappings that are never touched, so it gets 512 MB more than the
  // resident limit: with a limit of 1024 MB the process may map 1536 MB.
  rl.rlim_cur = rl.rlim_max = bytes + (512ull << 20);
  ::setrlimit(RLIMIT_AS, &rl);
#endif
  // Must be started in the child itself, because fork copies only the calling thread. It checks
  // every 20 ms and runs until the child exits.
  std::thread([bytes] {
    for (;;) {
      if (residentBytes() > bytes) {
        writeAll(2, "\nrobustness: memory limit exceeded in case ");
        writeAll(2, g_case);
        writeAll(2, "\n");
        std::_Exit(kExitMemory);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }).detach();
}

// Ties an output parameter to its argument cell. The reference to the table handed in stays here,
// so that it can be compared later with what the cell then holds.
struct OutputCell {
  std::size_t param;
  std::size_t cell;
  TableRef table;
};

// The fingerprint taken before the call, and a function that takes it again from the same object.
// It serves tables and single columns alike.
struct InputCheck {
  std::string name;
  std::string before;
  std::function<std::string()> now;
};

Outcome failure(std::string what) {
  Outcome o;
  o.verdict = Verdict::Failure;
  o.detail = std::move(what);
  return o;
}

// The first $NAME$ (capitals, digits, '_') a message still holds; empty when none.
std::string unfilledPlaceholder(const std::string& message) {
  // In "Column $COL$ in table" it finds "$COL$". "$5 and" has no closing sign and "$$" has nothing
  // between, so neither counts. The search goes on at the next '$', which may open a placeholder
  // even if it failed to close one.
  for (std::size_t i = message.find('$'); i != std::string::npos; i = message.find('$', i + 1)) {
    std::size_t j = i + 1;
    while (j < message.size() && (std::isupper(static_cast<unsigned char>(message[j])) ||
                                  std::isdigit(static_cast<unsigned char>(message[j])) || message[j] == '_'))
      ++j;
    if (j > i + 1 && j < message.size() && message[j] == '$') return message.substr(i, j - i + 1);
  }
  return std::string();
}

// The entries whose NULL refusal names the table alone: their message keeps
// the record's $COL$ (zfncall's line below it names the column). The kept
// model forms are among them for the SVM model's reader (ALGORITHM 1).
bool nullRefusalNamesTheTableAlone(const std::string& entry, const std::string& message) {
  static const std::set<std::string> entries = {"ARIMATRAIN",
                                                "ARIMATRAINNOEXCEPTION",
                                                "ARIMA_ANY",
                                                "AUTOARIMA",
                                                "AUTOARIMA_ANY",
                                                "BINNING",
                                                "BINNING_ANY",
                                                "BINNINGASSIGNMENT",
                                                "BINNINGASSIGNMENT_ANY",
                                                "CHISQTESTFIT",
                                                "CHISQTESTFIT_ANY",
                                                "CHISQTESTIND",
                                                "CHISQTESTIND_ANY",
                                                "CPDETECTION_ANY",
                                                "CREATE_KIB_MODEL_STATE",
                                                "CREATE_KIB_MODEL_STATE_ANY",
                                                "FFT",
                                                "FFT_ANY",
                                                "FORECASTWITHLOGISTICR",
                                                "GEO_DBSCAN_ANY",
                                                "FORECASTWITHLOGISTICR_ANY",
                                                "HTS_ANY",
                                                "MULTIPLEBINNING_ANY",
                                                "MULTIPLEBINNINGASSIGNMENT_ANY",
                                                "MULTIVARSTAT",
                                                "MULTIVARSTAT_ANY",
                                                "POSTERIORSCALING",
                                                "POSTERIORSCALING_ANY",
                                                "RVMTRAIN",
                                                "SCALINGRANGE",
                                                "SCALINGRANGE_ANY",
                                                "SEASONALITYTEST",
                                                "SEASONALITYTEST_ANY",
                                                "SVMPREDICT",
                                                "SVMPREDICT_ANY",
                                                "TRENDTEST",
                                                "TRENDTEST_ANY",
                                                "TTEST",
                                                "TTEST_ANY",
                                                "UNIVARSTAT",
                                                "VAREQUALTEST",
                                                "VAREQUALTEST_ANY",
                                                "WHITENOISETEST",
                                                "WHITENOISETEST_ANY"};
  // an overload ("BINNING__OVERLOAD_2_2") and the per-group form ("MASSIVE_AUTOARIMA") are their entry's
  std::string base = entry.substr(0, entry.find("__OVERLOAD"));
  if (base.rfind("MASSIVE_", 0) == 0) base = base.substr(8);
  // The text after "$COL$" (5 characters) is searched again, so a second placeholder there, for
  // instance where the table name belongs, still counts as a failure.
  return entries.count(base) != 0 && message.find("KIB error[73001020]:Column $COL$ in table ") != std::string::npos &&
         unfilledPlaceholder(message.substr(message.find("$COL$") + 5)).empty();
}

// The perceptron trainer's own checks (hidden layer sizes, activation codes)
// name the parameter alone: their message keeps the record's $VAL$ and $APPEND$.
bool trainerRefusalNamesTheParameterAlone(const std::string& entry, const std::string& message) {
  std::string base = entry.substr(0, entry.find("__OVERLOAD"));
  if (base.rfind("MASSIVE_", 0) == 0) base = base.substr(8);
  if (base != "CREATEMLP_ANY" && base != "CREATEBPNN") return false;
  static const std::string prefix = "KIB error[73001043]:Value $VAL$ of parameter ";
  static const std::string suffix = " is invalid. $APPEND$";
  const std::size_t at = message.find(prefix);
  if (at == std::string::npos) return false;
  const std::size_t end = message.find(suffix, at + prefix.size());
  if (end == std::string::npos) return false;
  // What stands between prefix and suffix is the parameter's name. The pieces around the whole
  // sentence are then joined and searched, so the exception covers the placeholders of this one
  // sentence and no others.
  const std::string parameter = message.substr(at + prefix.size(), end - at - prefix.size());
  return (parameter == "HIDDEN_LAYER_SIZE" || parameter == "HIDDEN_LAYER_ACTIVE_FUNC" ||
          parameter == "OUTPUT_LAYER_ACTIVE_FUNC") &&
         unfilledPlaceholder(message.substr(0, at) + message.substr(end + suffix.size())).empty();
}

// Works on a counted length, unlike writeAll, so zero bytes inside a field are sent as well.
void writeBytes(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

// The child's answer: fields, each its length in decimal, a line end, and
// its bytes.
void putField(std::string& out, const std::string& field) {
  // "abc" becomes "3", a line end and "abc". As the length is counted, a field may itself contain
  // line ends.
  out += std::to_string(field.size());
  out += '\n';
  out += field;
}

// Reads the field that starts at `at` and moves `at` behind it. An answer cut short returns false
// and leaves both `at` and `field` as they were.
bool getField(const std::string& in, std::size_t& at, std::string& field) {
  const auto nl = in.find('\n', at);
  if (nl == std::string::npos) return false;
  const std::size_t length = std::stoul(in.substr(at, nl - at));
  if (nl + 1 + length > in.size()) return false;
  field = in.substr(nl + 1, length);
  at = nl + 1 + length;
  return true;
}

}  // namespace

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Ok:
      return "ok";
    case Verdict::LibraryError:
      return "error";
    case Verdict::NotAvailable:
      return "not available";
    case Verdict::Failure:
      return "FAILED";
  }
  return "?";
}

// Copies into the fixed buffer, so a dying process needs no allocation to print it. A longer text
// is cut to 2047 characters and still ends in a zero byte.
void setCurrentCase(const std::string& text) { std::snprintf(g_case, sizeof g_case, "%s", text.c_str()); }

void installCrashReport() {
#ifdef ROBUSTNESS_SANITIZED
  // A sanitizer runtime offers its own hook for the moment it ends the process; other builds catch
  // the fatal signals themselves.
  __sanitizer_set_death_callback(reportDeath);
#else
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, onSignal);
#endif
}

// One slot per parameter, empty for those that are not output tables, because runHere looks
// layouts up by parameter index.
std::vector<zfnhost::Layout> outputLayouts(const EntryPlan& plan) {
  std::vector<zfnhost::Layout> out(plan.params.size());
  for (std::size_t i = 0; i < plan.params.size(); ++i)
    if (plan.params[i].role == Role::OutputTable) out[i] = plan.params[i].layout;
  return out;
}

Runner::Runner(const zfnhost::Plugin& plugin, RunnerOptions options) : m_plugin(plugin), m_options(options) {
  // An isolated run needs no watchdog, since the parent keeps the deadline there. The exchange
  // lets exactly one Runner start the thread, which then lives as long as the process.
  if (!m_options.isolate && !g_watchdog.exchange(true)) std::thread(watchdogLoop).detach();
}

Runner::~Runner() = default;

Outcome Runner::run(const EntryPlan& plan, const PreparedCall& call) {
  // Set before any fork, so the child inherits the text and can name the case in its own death
  // report.
  setCurrentCase(m_plugin.path() + " " + plan.entry->name + " " + call.caseName);
  const auto start = Clock::now();
  Outcome o = m_options.isolate ? runInChild(plan, call) : runHere(plan, call);
  // Measured on this side for both ways of running, so an isolated call's time includes the fork
  // and the transfer of the answer.
  o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return o;
}

// Arguments are added strictly in parameter order, as the wrapper receives them by position. The
// tables, columns and scalars in `call` are looked up by the same index as plan.params, so both
// must come from the same entry.
Outcome Runner::runHere(const EntryPlan& plan, const PreparedCall& call) {
  const std::string& name = plan.entry->name;
  ZFNWrapperFn fn = m_plugin.wrapper(name);
  if (fn == nullptr) return failure("the entry has no wrapper export");

  zfnhost::CallArgs args;
  std::vector<OutputCell> outputs;
  std::vector<InputCheck> inputs;
  for (std::size_t i = 0; i < plan.params.size(); ++i) {
    const ParamPlan& p = plan.params[i];
    switch (p.role) {
      case Role::OutputTable: {
        TableRef t(zfnhost::createTable(p.param->name, call.outputs[i]));
        const std::size_t cell = args.addTable(t.share());
        outputs.push_back({i, cell, t});
        break;
      }
      case Role::DataTable:
      case Role::ParameterTable:
      case Role::ModelTable: {
        const TableRef& t = call.inputs.tables[i];
        args.addTable(t.share());
        // The first fingerprint has to be taken before the call. The lambda captures its own
        // reference, so the object can be read again afterwards.
        inputs.push_back({p.param->name, fingerprint(t.get()), [t] { return fingerprint(t.get()); }});
        break;
      }
      case Role::Column: {
        const ColumnRef& c = call.inputs.columns[i];
        args.addColumn(c.share());
        inputs.push_back({p.param->name, fingerprint(c.get()), [c] { return fingerprint(c.get()); }});
        break;
      }
      case Role::IntScalar:
        args.addInt(call.inputs.ints[i]);
        break;
      case Role::TextScalar:
        args.addText(call.inputs.texts[i]);
        break;
    }
  }

  Outcome o;
  bool raised = false;
  auto raisedWith = [&](Verdict v, std::string message) {
    raised = true;
    o.verdict = v;
    o.detail = message.empty() ? std::string("(an error without a message)") : std::move(message);
  };
  // Set as late as possible, so that building the arguments does not count against the limit.
  if (!m_options.isolate) g_deadlineNs.store(nowNs() + static_cast<std::int64_t>(m_options.timeLimitSeconds * 1e9));
  const auto callStart = Clock::now();
  CancelTimer cancel(call.cancelAfterSeconds);
  // The order of the handlers matters: allocation failures are caught ahead of the general handler
  // of their library, or they would lose their own verdict or message. Library exceptions are an
  // acceptable answer; bad_alloc, standard and unknown exceptions count as failures.
  try {
    const int32_t rc = fn(m_plugin.area(), args.argv(), static_cast<int32_t>(args.size()));
    if (rc != 0) o = failure("the wrapper refused the call (result " + std::to_string(rc) + ")");
  } catch (const tulm::ZFNTech::ZFNBaseException2& e) {
    raisedWith(Verdict::LibraryError, e.what() ? e.what() : "");
  } catch (const qtk::bad_alloc& e) {
    raisedWith(Verdict::Failure, std::string("allocation failed (host bad_alloc): ") + e.what());
  } catch (const qtk::exception& e) {
    raisedWith(Verdict::LibraryError, e.what());
  } catch (const std::bad_alloc& e) {
    raisedWith(Verdict::Failure, std::string("allocation failed (std::bad_alloc): ") + e.what());
  } catch (const std::exception& e) {
    raisedWith(Verdict::Failure, std::string("a standard exception escaped: ") + e.what());
  } catch (...) {
    raisedWith(Verdict::Failure, "an exception of an unknown type escaped");
  }
  // Every handler above ends here, so the deadline is cleared on each path and the checks below
  // are not timed by the watchdog.
  g_deadlineNs.store(0);
  cancel.stop();
  const double took = std::chrono::duration<double>(Clock::now() - callStart).count();
  // With a cancel at 0.5 s the call may take up to 1.5 s. A late return fails whether it raised or
  // succeeded.
  if (call.cancelAfterSeconds > 0 && took > call.cancelAfterSeconds + kCancelGraceSeconds)
    return failure("the call ran " + std::to_string(took) + " s, more than " + std::to_string(kCancelGraceSeconds) +
                   " s past the cancel at " + std::to_string(call.cancelAfterSeconds) + " s" +
                   (raised ? ": " + o.detail : std::string()));
  // The outputs as the error left them: nothing may be written to them
  // after the call has returned (a job still running).
  std::vector<std::string> atReturn;
  if (raised)
    for (const OutputCell& out : outputs) atReturn.push_back(fingerprint(args.table(out.cell)));

  // This comes before the placeholder check, which then no longer applies to an entry the build
  // lacks.
  if (raised && o.verdict == Verdict::LibraryError && o.detail.find(kNotAvailable) != std::string::npos)
    o.verdict = Verdict::NotAvailable;
  // A refusal names what is wrong: a placeholder of its record's message
  // left as written means the raise gave it no value.
  if (raised && o.verdict == Verdict::LibraryError) {
    // The two exceptions are asked by entry name and message together, so the same text from
    // another entry still fails.
    const std::string unfilled = unfilledPlaceholder(o.detail);
    if (!unfilled.empty() && !nullRefusalNamesTheTableAlone(name, o.detail) &&
        !trainerRefusalNamesTheParameterAlone(name, o.detail))
      return failure("the message leaves " + unfilled + " without a value: " + o.detail);
  }
  // A call that raises must leave its inputs as they were (a success that
  // changes them is counted in inputsChanged).
  for (const InputCheck& in : inputs) {
    const bool changed = in.now() != in.before;
    o.inputsChanged = o.inputsChanged || changed;
    if (changed && raised) {
      o = failure("the call changed its input " + in.name + " (" + in.before + " -> " + in.now() + ")" +
                  " and raised: " + o.detail);
      // failure() builds a fresh Outcome, so the flag must be set a second time.
      o.inputsChanged = true;
      return o;
    }
  }
  // A wrapper that returned non-zero did not raise but already carries a Failure, so its outputs
  // are not collected.
  if (!raised && o.verdict == Verdict::Ok) {
    std::vector<const KoltCommonObjects::InternalTable*> answered;
    for (const OutputCell& out : outputs) answered.push_back(args.table(out.cell));
    o.nothing = resultOfNothing(answered);
    for (const OutputCell& out : outputs) {
      KoltCommonObjects::InternalTable* now = args.table(out.cell);
      if (call.fingerprintOutputs) o.outputs += answerFingerprint(now, call.rowsInAnyOrder) + ";";
      // A clone keeps the answer as it is now, independent of the argument cells. A null output
      // still takes a place in the list, so positions match the order of the outputs.
      if (call.keepOutputs) o.kept.push_back(TableRef(now != nullptr ? now->clone() : nullptr));
    }
  }
  if (raised) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const OutputCell& out = outputs[k];
      KoltCommonObjects::InternalTable* now = args.table(out.cell);
      const std::string& name = plan.params[out.param].param->name;
      // Compares pointers, not contents: after an error the cell must still hold the very table
      // that was passed in.
      if (now != out.table.get())
        return failure("the output cell " + name + " holds another table after the error: " + o.detail);
      // Compared with the state at the return, not before the call: rows written before the raise
      // are accepted, and only a change made since then fails.
      if (fingerprint(now) != atReturn[k])
        return failure("output " + name + " written after the error was raised: " + o.detail);
    }
  }
  return o;
}

// Forks for a single call, so a crash, a hang or a runaway allocation costs that call and not the
// sweep. The tables need no transfer to the child, which inherits them with the parent's memory.
Outcome Runner::runInChild(const EntryPlan& plan, const PreparedCall& call) {
  int fds[2];
  if (::pipe(fds) != 0) return failure("pipe failed");
  // Output still buffered here would be copied into the child by the fork and could be printed
  // twice if something there flushed it.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return failure("fork failed");
  }
  if (pid == 0) {
    ::close(fds[0]);
    // Applied after the fork, because the limit cannot be lifted again and would otherwise bind
    // the parent and later children.
    limitMemory(m_options.memoryLimitMb);
    const Outcome o = runHere(plan, call);
    std::string msg;
    putField(msg, std::to_string(static_cast<int>(o.verdict)));
    putField(msg, o.detail);
    putField(msg, o.outputs);
    putField(msg, o.nothing);
    // The number of kept tables goes first, then a name and a text for each; an empty text stands
    // for a null table. The parent's reads below must follow the same order.
    putField(msg, std::to_string(o.kept.size()));
    for (const TableRef& t : o.kept) {
      putField(msg, t ? std::string(t.get()->getName().data(), t.get()->getName().size()) : std::string());
      putField(msg, t ? tableText(t.get()) : std::string());
    }
    writeBytes(fds[1], msg);
    ::close(fds[1]);
    // Leaves without exit handlers or static destructors, which belong to the parent's copy of the
    // process.
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::string reply;
  const auto deadline = Clock::now() + std::chrono::duration<double>(m_options.timeLimitSeconds);
  int status = 0;
  bool done = false, timedOut = false;
  // The pipe is read while waiting: it holds a limited amount, and a child with a long answer
  // would block in write() and look like a hang if the parent only waited for its exit.
  while (!done) {
    struct pollfd pfd {
      fds[0], POLLIN, 0
    };
    if (::poll(&pfd, 1, 5) > 0) {
      char buf[4096];
      const ssize_t r = ::read(fds[0], buf, sizeof buf);
      if (r > 0) reply.append(buf, static_cast<std::size_t>(r));
    }
    // WNOHANG makes this a mere question, so the loop can go back to the pipe and the deadline.
    // Once the child is reaped its status is final; on a timeout it is killed and then reaped,
    // leaving no zombie.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      done = true;
    } else if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      done = timedOut = true;
    }
  }
  for (;;) {  // what is left in the pipe
    // The child can write and exit between the last read and waitpid. The parent's own write end
    // is already closed, so read() reports the end of the data instead of waiting.
    char buf[4096];
    const ssize_t r = ::read(fds[0], buf, sizeof buf);
    if (r <= 0) break;
    reply.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fds[0]);
  if (timedOut) return failure("time limit exceeded (the call never returned)");
  // The causes are told apart from the most specific on: a signal, the memory watcher's exit code,
  // then any other bad end. The timeout is tested before them because its SIGKILL would read as a
  // crash.
  if (WIFSIGNALED(status)) return failure("crashed with signal " + std::to_string(WTERMSIG(status)));
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitMemory)
    return failure("memory limit of " + std::to_string(m_options.memoryLimitMb) + " MB exceeded");
  // An empty answer is a failure even with exit code 0, for instance when the called code ends the
  // process itself.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty())
    return failure("the child ended with exit code " + std::to_string(WEXITSTATUS(status)) +
                   " (a sanitizer report or an abort: see standard error)");
  Outcome o;
  std::size_t at = 0;
  std::string field;
  if (!getField(reply, at, field)) return failure("the child's answer is unreadable");
  o.verdict = static_cast<Verdict>(std::stoi(field));
  getField(reply, at, o.detail);
  getField(reply, at, o.outputs);
  getField(reply, at, o.nothing);
  if (getField(reply, at, field))
    for (std::size_t k = 0, n = std::stoul(field); k < n; ++k) {
      std::string name, text;
      getField(reply, at, name);
      getField(reply, at, text);
      // An empty text becomes an empty reference, so the list keeps the positions it had in the
      // child.
      o.kept.push_back(text.empty() ? TableRef() : tableFromText(name, text));
    }
  return o;
}

}  // namespace robustness
