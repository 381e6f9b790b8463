// Output interfaces: receivers of GUI messages, progress, system information
// and results, kept on a stack per session by the message manager.
#pragma once

#include "core_supervisor/CoreGuiMsgParams.h"

namespace CORE {

enum GUIMSG_LEVEL : int {
  GUIMSG_MUTE_LEVEL = -1,
  GUIMSG_ERROR_LEVEL = 0,
  GUIMSG_WARN_LEVEL = 1,
  GUIMSG_INFO_LEVEL = 2
};

struct CoreGuiMsg {
  CoreGuiMsg() : msgNo(0), defaultText(nullptr) {}
  CoreGuiMsg(unsigned long long no, const wchar_t* text) : msgNo(no), defaultText(text) {}
  unsigned long long msgNo;
  const wchar_t* defaultText;
};

class CoreMsgResult {
public:
  virtual ~CoreMsgResult() = default;
  virtual const wchar_t* getOptimizerName() const = 0;
  virtual CoreSizeType size() const = 0;
  virtual double getResult(CoreSizeType i) const = 0;
  virtual const wchar_t* getResultName(CoreSizeType i) const = 0;

protected:
  CoreMsgResult() = default;
};

class CoreOutputItf {
public:
  CoreOutputItf() = default;
  CoreOutputItf(const CoreOutputItf&) = delete;
  CoreOutputItf& operator=(const CoreOutputItf&) = delete;
  virtual ~CoreOutputItf() = default;
  virtual bool isStop() = 0;
  virtual bool sendMsg(const wchar_t* scope, const wchar_t* msgClass, const CoreGuiMsg& msg, GUIMSG_LEVEL level,
                       const CoreGuiMsgParams& params) = 0;
  virtual bool sendResult(const CoreMsgResult& result) = 0;
  virtual bool sendProgress(unsigned long long count) = 0;
  virtual bool sendSysInfo(unsigned long long count) = 0;
};

}  // namespace CORE
