// Work handed to a thread pool, and the handle on which the caller waits.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "core_common/CoreCondition.h"

namespace CORE {

class CoreTask {
public:
  virtual ~CoreTask() = default;
  virtual void operator()() = 0;
};

// Shared between the pool and every copy of a handle. The event is set once
// the task has run (normally or by an exception) or was dropped by the pool.
struct TaskState {
  CoreCondition finished{false, L"TaskHandle"};
  std::atomic<bool> failed{false};
  std::atomic<bool> cancelled{false};
};

class TaskHandle {
public:
  TaskHandle() : m_finished(std::make_shared<TaskState>()) {}
  bool isFinished() const { return m_finished->finished.getState(); }
  void wait() const { m_finished->finished.waitNoReset(); }
  // The task ended with an exception (reported as an error message).
  bool hasFailed() const { return m_finished->failed.load(); }
  // The pool was destroyed before the task ran; the task never ran.
  bool isCancelled() const { return m_finished->cancelled.load(); }

private:
  friend class CoreThreadPool;
  std::shared_ptr<TaskState> m_finished;
};

using TaskHandleVector = std::vector<TaskHandle>;

}  // namespace CORE
