// Stopwatches of the engine. Timer measures wall-clock and process CPU time
// between a start and a stop in whole milliseconds (real time from the
// current session's clock, so a timer is used on threads of one session; CPU
// time of the whole process, so parallel work can make it exceed the real
// time). LimitedTimer is a time budget in seconds that can be paused and
// resumed.
#pragma once

#include "core_common/CoreTypes.h"

namespace COREHelpers {

class Timer {
public:
  // A new timer runs at once.
  Timer();
  // Begins a new span from zero.
  void start();
  // Takes the stop stamps; no effect when already stopped.
  void stop();
  bool isRunning() const { return m_isRunning; }
  // Up to now while running, up to the stop otherwise.
  CORE::CoreInt getElapsedRealTimeMS() const;
  CORE::CoreInt getElapsedCPUTimeMS() const;
  // The same in seconds.
  CORE::CoreDouble getElapsedRealTime() const;
  CORE::CoreDouble getElapsedCPUTime() const;

private:
  bool m_isRunning;
  CORE::CoreInt m_realTimerStart;
  CORE::CoreInt m_realTimerStop;
  CORE::CoreInt m_cpuTimerStart;
  CORE::CoreInt m_cpuTimerStop;
};

class LimitedTimer {
public:
  // A budget of timeLimit seconds, running from now. A limit that is not
  // finite (CORE::COREDOUBLE_MAX, the largest double, NaN, below minus the
  // largest double) means no limit.
  explicit LimitedTimer(CORE::CoreDouble timeLimit);
  // A new budget from now.
  void start(CORE::CoreDouble timeLimit);
  // The same budget again from now.
  void start() { start(m_timeLimit); }
  void pause();
  // Folds the current span into the elapsed time and runs again.
  void resume();
  CORE::CoreDouble getElapsedTime() const;
  // Never negative for a finite limit; the limit itself when there is none.
  CORE::CoreDouble getRemainingTime() const;
  CORE::CoreDouble getTimeLimit() const { return m_timeLimit; }

private:
  CORE::CoreDouble m_elapsedTime;
  CORE::CoreDouble m_timeLimit;
  Timer m_timer;
};

}  // namespace COREHelpers
