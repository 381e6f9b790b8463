// The library's trace topics: exported objects, constant-initialised from
// their names, registered with the host at load (in list order) and taken
// down at unload (in reverse order).
#include "services/kibDefines.h"

#define KIB_TRACE_TOPIC(SYMBOL, NAME)                                                 \
  extern "C" {                                                                        \
  __attribute__((visibility("default"))) constinit Diagnose::TraceTopic SYMBOL{NAME}; \
  }
#include "trace/kibTraceTopics.inc"
#undef KIB_TRACE_TOPIC

namespace ZFN_KIB {
namespace {

// Registers its topic on construction and takes it down on destruction.
class TraceInitializer {
public:
  explicit TraceInitializer(Diagnose::TraceTopic& topic) : m_topic(topic) { m_topic.init(-1); }
  ~TraceInitializer() { m_topic.destroy(); }
  TraceInitializer(const TraceInitializer&) = delete;
  TraceInitializer& operator=(const TraceInitializer&) = delete;

private:
  Diagnose::TraceTopic& m_topic;
};

// Objects of one unit are constructed in definition order and destroyed in
// reverse, which gives the registration order of the list.
#define KIB_TRACE_TOPIC(SYMBOL, NAME) const TraceInitializer init_##SYMBOL{SYMBOL};
#include "trace/kibTraceTopics.inc"
#undef KIB_TRACE_TOPIC

}  // namespace

const KibTraceTopicInfo* kibTraceTopics(std::size_t& count) {
  static const KibTraceTopicInfo topics[] = {
#define KIB_TRACE_TOPIC(SYMBOL, NAME) {#SYMBOL, &SYMBOL},
#include "trace/kibTraceTopics.inc"
#undef KIB_TRACE_TOPIC
  };
  count = sizeof(topics) / sizeof(topics[0]);
  return topics;
}

}  // namespace ZFN_KIB
