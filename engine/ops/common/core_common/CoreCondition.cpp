#include "core_common/CoreCondition.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core_common/CoreMutex.h"

namespace CORE {

struct CondWithMutex {
  std::mutex mutex;
  std::condition_variable cond;
  bool state = false;
};

CoreCondition::CoreCondition(bool initialState, const wchar_t* description)
    : mp_condition(new CondWithMutex), m_pDescription(coreHeapCopy(description)) {
  mp_condition->state = initialState;
}

CoreCondition::~CoreCondition() {
  delete mp_condition;
  delete[] m_pDescription;
}

void CoreCondition::signal() {
  // Woken while the mutex is held: a waiter that sees the state may destroy
  // the condition at once (a pool deletes a finished worker's), so nothing of
  // it may be touched after the mutex is released.
  std::lock_guard<std::mutex> g(mp_condition->mutex);
  mp_condition->state = true;
  mp_condition->cond.notify_all();
}

void CoreCondition::reset() {
  std::lock_guard<std::mutex> g(mp_condition->mutex);
  mp_condition->state = false;
}

bool CoreCondition::getState() const {
  std::lock_guard<std::mutex> g(mp_condition->mutex);
  return mp_condition->state;
}

bool CoreCondition::waitImpl(bool consume, bool timed, int nTimeOut) {
  std::unique_lock<std::mutex> g(mp_condition->mutex);
  if (!timed) {
    mp_condition->cond.wait(g, [this] { return mp_condition->state; });
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeOut > 0 ? nTimeOut : 0);
    if (!mp_condition->cond.wait_until(g, deadline, [this] { return mp_condition->state; })) return false;
  }
  if (consume) mp_condition->state = false;
  return true;
}

void CoreCondition::wait() { waitImpl(true, false, 0); }
void CoreCondition::waitNoReset() { waitImpl(false, false, 0); }
bool CoreCondition::wait(int nTimeOut) { return waitImpl(true, true, nTimeOut); }
bool CoreCondition::waitNoReset(int nTimeOut) { return waitImpl(false, true, nTimeOut); }

}  // namespace CORE
