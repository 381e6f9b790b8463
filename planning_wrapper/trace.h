// The plug-in's trace topic and its failed-check error.
#pragma once

#include <new>
#include <string>

#include "Diagnose/TraceTopic.h"

extern rte::diag_topic TRACE_ZFN_ZAMOXI_WRAPPER;

namespace ZFNZAMOXIWrapper {

// Raises the host's logic error "<context>: condition not fulfilled in file
// <file> (line <line>): <check>" (no context: the message starts at
// "condition").
[[noreturn]] void raiseCheck(const char* file, int line, const char* check, const std::string& context);

}  // namespace ZFNZAMOXIWrapper

// Fails the check `text` with `context` (evaluated only on failure) unless
// `cond` holds.
#define ZAMOXI_REQUIRE(cond, text, context)                                             \
  do {                                                                                  \
    if (!(cond)) ::ZFNZAMOXIWrapper::raiseCheck(__FILE__, __LINE__, (text), (context)); \
  } while (0)

namespace ZFNZAMOXIWrapper {

// Whether the plug-in's topic is at level 4 or above.
inline bool traceAtLevelFour() { return TRACE_ZFN_ZAMOXI_WRAPPER.getLevel() >= 4; }

// A trace scope of the plug-in's topic made only while the topic is at level
// 4 or above; otherwise it costs one byte read and one pointer on the stack.
class LevelFourTraceScope {
public:
  LevelFourTraceScope(const char* signature, const char* file, int line, const void* self) {
    if (traceAtLevelFour())
      itsScope = new (itsStorage) Diagnose::TraceScope(TRACE_ZFN_ZAMOXI_WRAPPER, signature, file, line, self);
  }
  ~LevelFourTraceScope() {
    if (itsScope != nullptr) itsScope->~TraceScope();
  }
  LevelFourTraceScope(const LevelFourTraceScope&) = delete;
  LevelFourTraceScope& operator=(const LevelFourTraceScope&) = delete;

private:
  Diagnose::TraceScope* itsScope = nullptr;
  alignas(Diagnose::TraceScope) unsigned char itsStorage[sizeof(Diagnose::TraceScope)];
};

}  // namespace ZFNZAMOXIWrapper

// Entry and exit lines at level 4 of the enclosing operation; costs one byte
// read while the topic is below that level.
#define ZAMOXI_TRACE_SCOPE(self) \
  ::ZFNZAMOXIWrapper::LevelFourTraceScope zamoxiTraceScope(__PRETTY_FUNCTION__, __FILE__, __LINE__, (self))

// Returns `call` (an expression) from the enclosing per-cell operation, with
// the operation's entry and exit lines at level 4. Below that level the call
// runs with no scope object at all: a kernel takes this path once per cell.
// The call is written out twice (once inside the scope) rather than passed
// as a closure, so that the arguments it names stay in registers.
#define ZAMOXI_RETURN_TRACED(self, call)                                                                             \
  do {                                                                                                               \
    if (::ZFNZAMOXIWrapper::traceAtLevelFour()) [[unlikely]] {                                                       \
      const Diagnose::TraceScope zamoxiTraceScope(TRACE_ZFN_ZAMOXI_WRAPPER, __PRETTY_FUNCTION__, __FILE__, __LINE__, \
                                                  (self));                                                           \
      return call;                                                                                                   \
    }                                                                                                                \
    return call;                                                                                                     \
  } while (0)
