// Named event with a set/reset state. wait() consumes the state,
// waitNoReset() leaves it set; both have a form with a limit in milliseconds.
#pragma once

namespace CORE {

struct CondWithMutex;

class CoreCondition {
public:
  CoreCondition(bool initialState, const wchar_t* description);
  ~CoreCondition();
  CoreCondition(const CoreCondition&) = delete;
  CoreCondition& operator=(const CoreCondition&) = delete;

  void signal();
  void reset();
  bool getState() const;
  void wait();
  void waitNoReset();
  bool wait(int nTimeOut);
  bool waitNoReset(int nTimeOut);
  const wchar_t* getDescription() const { return m_pDescription; }

private:
  bool waitImpl(bool consume, bool timed, int nTimeOut);
  CondWithMutex* mp_condition;
  wchar_t* m_pDescription;
};

}  // namespace CORE
