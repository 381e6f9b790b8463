// Filling an area object's ZFNBase, and the host's progress hook: the hook
// installs a callback that writes each progress record as a trace line on
// topic ZFN_HOST_PROGRESS (level 3) and keeps it for the test API.
#include <mutex>
#include <string>
#include <vector>

#include "Diagnose/TraceTopic.h"
#include "ZFN/ZFNBase.h"
#include "ZFN/ZFNProgressIndicator.h"
#include "zfnhost/Observe.h"
#include "zfnhost/TestHooks.h"

namespace zfnhost {
namespace detail {
const ZFNStateServices& stateServices();
void* stateStoreHost();
}  // namespace detail
// The six partition-runner slots (sql/PartitionRunner.cpp).
void installPartitionRunner(ZFNBase* base);
}  // namespace zfnhost

namespace {

rte::diag_topic g_progressTopic("ZFN_HOST_PROGRESS");
std::once_flag g_progressTopicOnce;
std::mutex g_progressMutex;
std::vector<std::string> g_progressLog;
zfnhost::ProgressSnapshot g_lastProgress;

void progressCallback(tulm::ZFNProgressIndicator* indicator, const char* functionName, const char* indicatorId,
                      const tulm::ZFNProgressRecord* record) {
  if (record == nullptr) return;
  std::string line;
  line += indicator ? indicator->component : "";
  line += " ";
  line += functionName ? functionName : "";
  line += " ";
  line += indicatorId ? indicatorId : "";
  line += " ";
  line += record->timestamp ? record->timestamp : "";
  line += " elapsed_us=" + std::to_string(record->elapsedMicros);
  line += " step=" + std::to_string(record->sequence) + "/" + std::to_string(record->total);
  line += " ";
  line += record->unit ? record->unit : "";
  line += " ";
  line += record->message ? record->message : "";
  {
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_progressLog.push_back(line);
    ++g_lastProgress.count;
    // Reports may arrive out of order: keep the furthest one.
    if (g_lastProgress.count == 1 || record->sequence >= g_lastProgress.sequence) {
      g_lastProgress.function = functionName ? functionName : "";
      g_lastProgress.sequence = record->sequence;
      g_lastProgress.total = record->total;
      g_lastProgress.message = record->message ? record->message : "";
    }
  }
  ZFN_TRACE_LINE(g_progressTopic, 3) << line;
}

void progressHook(void*, tulm::ZFNProgressIndicator* indicator) {
  if (indicator == nullptr) return;
  indicator->callback = &progressCallback;
  indicator->context = nullptr;
}

}  // namespace

namespace zfnhost {

void fillZFNBase(ZFNBase* base) {
  if (base == nullptr) return;
  std::call_once(g_progressTopicOnce, [] { g_progressTopic.init(-1); });
  base->m_zfnStateServices = &detail::stateServices();
  base->m_zfnHost = detail::stateStoreHost();
  base->m_zfnProgressHook = &progressHook;
  installPartitionRunner(base);
}

ProgressSnapshot latestProgress() {
  std::lock_guard<std::mutex> lock(g_progressMutex);
  return g_lastProgress;
}

void resetLatestProgress() {
  std::lock_guard<std::mutex> lock(g_progressMutex);
  g_lastProgress = ProgressSnapshot();
}

namespace test {
std::vector<std::string> progressLog() {
  std::lock_guard<std::mutex> lock(g_progressMutex);
  return g_progressLog;
}
void clearProgressLog() {
  std::lock_guard<std::mutex> lock(g_progressMutex);
  g_progressLog.clear();
  g_lastProgress = ProgressSnapshot();
}
}  // namespace test

}  // namespace zfnhost
