// The output interface of a calling application, as the session's message
// manager asks it for a stop (the application's cancel): isStop() answers
// `stop` and counts the questions; messages, results and progress are taken.
#pragma once

#include "core_supervisor/CoreOutputItf.h"

class StopOutputItf : public CORE::CoreOutputItf {
public:
  bool stop = false;
  int asked = 0;
  bool isStop() override {
    ++asked;
    return stop;
  }
  bool sendMsg(const wchar_t*, const wchar_t*, const CORE::CoreGuiMsg&, CORE::GUIMSG_LEVEL,
               const CORE::CoreGuiMsgParams&) override {
    return true;
  }
  bool sendResult(const CORE::CoreMsgResult&) override { return true; }
  bool sendProgress(unsigned long long) override { return true; }
  bool sendSysInfo(unsigned long long) override { return true; }
};
