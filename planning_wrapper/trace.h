// The plug-in's trace topic and its failed-check error.
#pragma once

#include <optional>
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

// Entry and exit lines at level 4 of the enclosing operation; costs one byte
// read while the topic is below that level.
#define ZAMOXI_TRACE_SCOPE(self)                          \
  std::optional<::Diagnose::TraceScope> zamoxiTraceScope; \
  if (TRACE_ZFN_ZAMOXI_WRAPPER.getLevel() >= 4)           \
  zamoxiTraceScope.emplace(TRACE_ZFN_ZAMOXI_WRAPPER, __PRETTY_FUNCTION__, __FILE__, __LINE__, (self))
