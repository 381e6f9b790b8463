// Progress indicator of one plug-in call. The plug-in owns the object for the
// call and fills the three texts; the host's progress hook (see ZFNBase) may
// install a callback and a context. Field order is fixed by the plug-ins.
#pragma once

#include <cstdint>

#include "zfnhost/Export.h"

namespace tulm {

struct ZFNProgressIndicator;

// One progress report. Texts are NUL-terminated; message has at most 256
// characters.
struct ZFNProgressRecord {
  const char* timestamp;   // "YYYY-MM-DD HH:MM:SS.ffffff" (UTC)
  uint32_t elapsedMicros;  // since the call started
  int32_t sequence;        // sequence number of this report
  int32_t total;           // number of reports expected
  const char* unit;        // "n/a"
  const char* message;
};

// callback(indicator, function name, indicator id, record): may be called
// from any job thread, possibly out of sequence order.
typedef void (*ZFNProgressCallback)(ZFNProgressIndicator* indicator, const char* functionName, const char* indicatorId,
                                    const ZFNProgressRecord* record);

struct ZFNProgressIndicator {
  char component[257];           // "ZFNKIB"
  char functionName[257];        // the catalogue function
  char indicatorId[65];          // PROGRESS_INDICATOR_ID value; over-long texts become empty
  ZFNProgressCallback callback;  // set by the host hook, or null
  void* context;                 // the host's, or null
  bool active;                   // set to true by the plug-in
};

}  // namespace tulm
