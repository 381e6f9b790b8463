/*
 * Measures elapsed time by subtracting clock stamps, and builds a pausable time budget on top.
 * Timer keeps a start and a stop stamp for each of its two clocks, and reads the clock itself
 * while running. LimitedTimer adds up finished spans and counts the current one from its Timer,
 * using real time only.
 */
#include "core_helpers/CoreTimer.h"

#include <algorithm>
#include <limits>

#include "core_common/CoreTime.h"

namespace COREHelpers {

using CORE::CoreDouble;
using CORE::CoreInt;

Timer::Timer() : m_isRunning(true), m_realTimerStart(0), m_realTimerStop(0), m_cpuTimerStart(0), m_cpuTimerStop(0) {
  start();
}

void Timer::start() {
  m_isRunning = true;
  m_realTimerStart = CORE::getRealTimeMS();
  m_cpuTimerStart = CORE::getCPUTimeMS();
}

void Timer::stop() {
  // A second stop keeps the first stamps, so the measured span does not grow.
  if (!m_isRunning) return;
  m_isRunning = false;
  m_realTimerStop = CORE::getRealTimeMS();
  m_cpuTimerStop = CORE::getCPUTimeMS();
}

CoreInt Timer::getElapsedRealTimeMS() const {
  // The stop stamp may be left from an earlier span, so it is used only when stopped.
  return (m_isRunning ? CORE::getRealTimeMS() : m_realTimerStop) - m_realTimerStart;
}

CoreInt Timer::getElapsedCPUTimeMS() const {
  return (m_isRunning ? CORE::getCPUTimeMS() : m_cpuTimerStop) - m_cpuTimerStart;
}

CoreDouble Timer::getElapsedRealTime() const { return static_cast<CoreDouble>(getElapsedRealTimeMS()) / 1000.0; }
CoreDouble Timer::getElapsedCPUTime() const { return static_cast<CoreDouble>(getElapsedCPUTimeMS()) / 1000.0; }

LimitedTimer::LimitedTimer(CoreDouble timeLimit) : m_elapsedTime(0.0), m_timeLimit(timeLimit) {}

void LimitedTimer::start(CoreDouble timeLimit) {
  m_timeLimit = timeLimit;
  m_elapsedTime = 0.0;
  m_timer.start();
}

void LimitedTimer::pause() { m_timer.stop(); }

void LimitedTimer::resume() {
  // The span must be added before start resets it. After 2 s of running and a pause of any length,
  // 2.0 is added, because the stopped timer excludes the pause.
  m_elapsedTime += m_timer.getElapsedRealTime();
  m_timer.start();
}

CoreDouble LimitedTimer::getElapsedTime() const { return m_elapsedTime + m_timer.getElapsedRealTime(); }

CoreDouble LimitedTimer::getRemainingTime() const {
  const CoreDouble largest = std::numeric_limits<CoreDouble>::max();
  if (m_timeLimit == largest) return m_timeLimit;
  // NaN fails both comparisons and falls through to be returned unchanged. A finite limit of 5
  // with 7 s elapsed gives 0.0, not -2.
  if (m_timeLimit > -largest && m_timeLimit < CORE::COREDOUBLE_MAX)
    return std::max(m_timeLimit - getElapsedTime(), 0.0);
  return m_timeLimit;
}

}  // namespace COREHelpers
