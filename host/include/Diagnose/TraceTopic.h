// Trace topics and trace lines.
//
// A topic is an exported data object of a plug-in, constant-initialised from
// its name; its signed 8-bit level is -1 until the host registers it
// (init) and is read directly, without a call, before a line is built.
// Levels come from the configuration text in ZFN_TRACE ("TOPIC:level,..." or
// "TOPIC=level,...", "*" for every topic not named); a topic not configured
// gets level 0. Lines go to standard error, or to the file named by
// ZFN_TRACE_FILE (appended), one per TraceStream, each carrying the UTC time
// stamp, the topic name and the level.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "zfnhost/Export.h"

namespace rte {

class ZFNHOST_API diag_topic {
public:
  constexpr explicit diag_topic(const char* name) noexcept
      : m_level(-1), m_name(name), m_next(nullptr), m_registered(false) {}
  diag_topic(const diag_topic&) = delete;
  diag_topic& operator=(const diag_topic&) = delete;

  // Registers the topic with the host and sets its configured level. The
  // argument is the level to use when the configuration names none (-1: the
  // host's default).
  void init(int8_t defaultLevel);
  // Takes the topic down (at unload); the level returns to -1.
  void destroy();
  // True when the calling session wants lines of `level` on this topic.
  bool check_session_level(int8_t level) const;

  int8_t getLevel() const { return m_level.load(std::memory_order_relaxed); }
  const char* getName() const { return m_name; }
  // Sets the topic's level (the host's configuration does this).
  void setLevel(int8_t level) { m_level.store(level, std::memory_order_relaxed); }

  // The level byte, read directly by trace statements.
  std::atomic<int8_t> m_level;

private:
  friend class TopicRegistry;
  const char* m_name;
  diag_topic* m_next;
  bool m_registered;
};

}  // namespace rte

namespace Diagnose {

using TraceTopic = rte::diag_topic;

// One trace line. Stream texts, numbers and pointers into it; the destructor
// writes the line (trailing line breaks removed; an empty line is dropped).
// Construct it only after the level tests have passed, or pass force != 0.
class ZFNHOST_API TraceStream : public std::ostream {
public:
  TraceStream(const TraceTopic& topic, int8_t level, const char* file, int line, int force = 0, int reserved = 0);
  ~TraceStream() override;
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;

private:
  std::stringbuf m_buf;
  const TraceTopic& m_topic;
  int8_t m_level;
  const char* m_file;
  int m_line;
  bool m_enabled;
};

// True when a line of `level` on `topic` is to be written (topic level, then
// session level).
inline bool traceEnabled(const TraceTopic& topic, int8_t level) {
  return topic.getLevel() >= level && topic.check_session_level(level);
}

// Entry and exit lines of an operation at level 4: "Enter <signature>",
// "Arg this = <address>" (when given) and, on destruction, "Exit <signature>".
class ZFNHOST_API TraceScope {
public:
  TraceScope(const TraceTopic& topic, const char* signature, const char* file, int line, const void* self = nullptr);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

private:
  const TraceTopic& m_topic;
  const char* m_signature;
  const char* m_file;
  int m_line;
  bool m_active;
};

}  // namespace Diagnose

// A trace line on `topic` at `level`, built only when the levels let it pass:
//   ZFN_TRACE_LINE(TRACE_X, 3) << "text " << n;
#define ZFN_TRACE_LINE(topic, level)                 \
  if (!::Diagnose::traceEnabled((topic), (level))) { \
  } else                                             \
    ::Diagnose::TraceStream((topic), (level), __FILE__, __LINE__, 0, 0)

// Entry/exit lines of the enclosing function at level 4.
#define ZFN_TRACE_SCOPE(topic, self) \
  ::Diagnose::TraceScope zfnTraceScope((topic), __PRETTY_FUNCTION__, __FILE__, __LINE__, (self))
