/*
 * Holds the plug-in's single trace topic, constant-initialized so that load-time constructors
 * elsewhere can use it, and throws failed checks.
 */
#include "trace.h"

#include "qtk/exception.h"

__attribute__((visibility("default"))) constinit rte::diag_topic TRACE_ZFN_ZAMOXI_WRAPPER{"ZAMOXI_WRAPPER"};

namespace ZFNZAMOXIWrapper {

void raiseCheck(const char* file, int line, const char* check, const std::string& context) {
  throw qtk::logic_error(file, line, check, context);
}

}  // namespace ZFNZAMOXIWrapper
