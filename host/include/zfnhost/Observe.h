// What a command-line host may show about a loaded plug-in and a running
// call: the registered trace topics and the latest progress report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zfnhost/Export.h"

namespace zfnhost {

// Version text of the host layer.
ZFNHOST_API const char* hostLayerVersion();

// A registered trace topic and its level (-1 not registered, 0 off).
struct TraceTopicInfo {
  std::string name;
  int level = 0;
};
// Every registered topic, in registration order.
ZFNHOST_API std::vector<TraceTopicInfo> traceTopics();

// The furthest progress report a plug-in has handed to the host's progress
// hook (reports arrive through the callback the hook installs when the
// call's parameter table has a PROGRESS_INDICATOR_ID row).
struct ProgressSnapshot {
  uint64_t count = 0;    // reports received so far (0: none)
  int32_t sequence = 0;  // sequence number of the furthest report
  int32_t total = 0;     // number of reports expected
  std::string function;  // catalogue function that reported
  std::string message;
};
ZFNHOST_API ProgressSnapshot latestProgress();
// Forgets the reports of earlier calls (a host that makes several calls in
// one process calls it before each); the progress log of the test hooks is kept.
ZFNHOST_API void resetLatestProgress();

}  // namespace zfnhost
