// Runs the cases of the sweep on a loaded plug-in and judges how each call
// ended: success, or the library's error (a framework or host exception) with the inputs
// unchanged (a call that succeeds leaves them unchanged too, the MASSIVE_
// forms included: they read each group's rows from the caller's tables into
// tables of their own). Anything else fails: another exception type, an allocation
// failure, a changed input, an output written after the error was raised
// (by a job still running once the call returned; what a function wrote
// into its outputs before it raised is the host's to drop), another table
// left in an output cell,
// a call over the time limit (in-process: the watchdog ends the program,
// naming the case), a crash (in-process: the program dies, and the case is
// named on standard error).
//
// In-process is what CTest runs. With `isolate`, every call runs in a child
// process of its own under a memory limit and a time limit; a crash, a hang
// or a runaway allocation is then reported as that case's failure and the
// sweep goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RobustnessCases.h"
#include "RobustnessPlan.h"
#include "zfnhost/PluginLoader.h"

namespace robustness {

enum class Verdict {
  Ok,            // the call succeeded
  LibraryError,  // the call raised the library's error, cleanly
  NotAvailable,  // the entry answers "not available in this build"
  Failure,       // anything else
};

struct Outcome {
  Verdict verdict = Verdict::Ok;
  std::string detail;  // the error message, or what went wrong
  double seconds = 0;
  bool inputsChanged = false;  // an input table or column differs after the call
  // After a success: with PreparedCall::fingerprintOutputs what the outputs
  // hold (answerFingerprint of each, in order), with keepOutputs the output
  // tables themselves.
  std::string outputs;
  std::vector<TableRef> kept;
  // After a success: resultOfNothing of the outputs (empty when they answer
  // something).
  std::string nothing;
};

struct RunnerOptions {
  double timeLimitSeconds = 10;
  bool isolate = false;                // one child process per call
  std::uint64_t memoryLimitMb = 4096;  // per child (isolate)
};

// The outputs a call starts with, and the inputs it must leave as they were.
struct PreparedCall {
  std::string caseName;
  CallInputs inputs;
  // Output layouts by parameter index (empty layout where not an output).
  std::vector<zfnhost::Layout> outputs;
  // Hand the output tables back in the outcome (a trainer's models), and
  // what the outputs hold after a success (for a second run to compare).
  bool keepOutputs = false;
  bool fingerprintOutputs = false;
  // Compare the outputs' rows as sets (answerFingerprint).
  bool rowsInAnyOrder = false;
  // Seconds after which the call's transaction is cancelled (0: never); the
  // call must then return within a second.
  double cancelAfterSeconds = 0;
};

class Runner {
public:
  Runner(const zfnhost::Plugin& plugin, RunnerOptions options);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Calls the entry with the prepared arguments and judges the outcome.
  Outcome run(const EntryPlan& plan, const PreparedCall& call);

  const zfnhost::Plugin& plugin() const { return m_plugin; }

private:
  Outcome runHere(const EntryPlan& plan, const PreparedCall& call);
  Outcome runInChild(const EntryPlan& plan, const PreparedCall& call);

  const zfnhost::Plugin& m_plugin;
  RunnerOptions m_options;
};

// Outputs of a plan: its output layouts by parameter index.
std::vector<zfnhost::Layout> outputLayouts(const EntryPlan& plan);

// The name of the case running now, written on standard error when the
// process dies (sanitizer report, signal) or the watchdog fires.
void setCurrentCase(const std::string& text);
// Installs the death report and, in-process, the watchdog thread.
void installCrashReport();

const char* verdictName(Verdict v);

}  // namespace robustness
