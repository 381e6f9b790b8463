// Stopping a running call: SIGINT and SIGTERM, and the --timeout limit, raise
// the host's cancel flag of the call's transaction; the function then ends
// with its cancel error at its next poll. The scope lasts until the call's
// outputs are in place, so that a stop while they are written leaves them as
// they were (the writes poll stopped()). A second signal ends zfncall at
// once, as does a signal while no call runs (after removing the temporaries
// of the output files being written, if any).
#pragma once

#include <string>

namespace zfncall {

// Installs the SIGINT and SIGTERM handlers (once per process).
void installStopHandlers();

// While one lives, a signal or the end of `timeoutSeconds` (0: none) cancels
// the call running on the calling thread, or stops the writing of its
// outputs. A call (or a write) that has not ended `kStopGraceSeconds` after
// the cancel ends zfncall with exit code 1, the temporaries removed.
class CallStopScope {
public:
  // `shownTimeout` (when not 0) is the --timeout the reason names, when the
  // call's own share of it is less (its inputs took the rest).
  CallStopScope(std::string function, double timeoutSeconds, double shownTimeout = 0);
  ~CallStopScope();
  CallStopScope(const CallStopScope&) = delete;
  CallStopScope& operator=(const CallStopScope&) = delete;
  // What stopped the call: "" (nothing), "the --timeout of N s", "SIGINT", "SIGTERM".
  std::string reason() const;
  // Whether a signal came or the time is up (cheap: the writes poll it).
  bool stopped() const;

private:
  struct Watch;
  Watch* m_watch;
};

// While one lives (the reading of a call's inputs, which the host's cancel
// cannot reach), zfncall ends with exit code 1 when `timeoutSeconds` (0:
// none) have passed; no output has been written by then.
class InputDeadline {
public:
  InputDeadline(std::string function, double timeoutSeconds);
  ~InputDeadline();
  InputDeadline(const InputDeadline&) = delete;
  InputDeadline& operator=(const InputDeadline&) = delete;
  // What is left of the timeout for the call itself (0: no timeout).
  double remaining() const;

private:
  struct Watch;
  Watch* m_watch = nullptr;
  double m_seconds;
  double m_startSeconds;
};

// While one lives (the moves of a call's output files into place), SIGINT and
// SIGTERM wait, whichever thread the system gives them to: the first that
// comes meanwhile is raised again when it ends.
class HeldStops {
public:
  HeldStops();
  ~HeldStops();
  HeldStops(const HeldStops&) = delete;
  HeldStops& operator=(const HeldStops&) = delete;
};

// The temporaries of the output files being written (removed when a signal
// ends zfncall): one more, and none any longer.
void addFileBeingWritten(const std::string& path);
void clearFilesBeingWritten();

}  // namespace zfncall
