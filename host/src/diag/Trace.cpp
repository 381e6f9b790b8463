// Trace topics: the registry of registered topics, their levels from the
// configuration text, and the one line sink (standard error or a file).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "Basis/Timer.h"
#include "Diagnose/TraceTopic.h"
#include "Execution/Context.h"
#include "../exec/HostSettings.h"
#include "zfnhost/TestHooks.h"
#include "zfnhost/Observe.h"

namespace zfnhost {
namespace detail {

// Parsed trace configuration: levels by topic name, and "*".
struct TraceConfig {
  std::map<std::string, int> levels;
  std::optional<int> all;
};

// "TOPIC:level,TOPIC=level,*:level". Items without a valid level are skipped.
TraceConfig parseTraceConfig(const std::string& text) {
  TraceConfig cfg;
  size_t pos = 0;
  // The <= lets an empty text or a trailing separator give one last empty item, which is skipped;
  // pos then passes the size and the loop ends.
  while (pos <= text.size()) {
    size_t end = text.find_first_of(",;", pos);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    size_t b = item.find_first_not_of(" \t\r\n");
    size_t e = item.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) continue;
    item = item.substr(b, e - b + 1);
    // Splits at the last separator, so a topic name may itself contain colons. An item that starts
    // with its only separator has no name and is dropped.
    size_t sep = item.find_last_of(":=");
    if (sep == std::string::npos || sep == 0) continue;
    std::string name = item.substr(0, sep);
    std::string value = item.substr(sep + 1);
    size_t ne = name.find_last_not_of(" \t");
    name = name.substr(0, ne + 1);
    size_t vb = value.find_first_not_of(" \t");
    if (vb == std::string::npos) continue;
    value = value.substr(vb);
    bool negative = false;
    if (!value.empty() && value[0] == '-') {
      negative = true;
      value = value.substr(1);
    }
    auto n = parseUnsigned(value);
    // Levels must fit the int8_t of a topic: 0 to 127, and -1 as the only value below zero. "-2"
    // and "128" are both skipped.
    if (!n || *n > 127 || (negative && *n > 1)) continue;
    int level = negative ? -static_cast<int>(*n) : static_cast<int>(*n);
    if (name == "*")
      cfg.all = level;
    else
      cfg.levels[name] = level;
    if (pos > text.size()) break;
  }
  return cfg;
}

}  // namespace detail
}  // namespace zfnhost

namespace rte {

// Registry of topics and the sink. Lives for the whole process (never
// destroyed, so topics may be taken down during exit in any order).
class TopicRegistry {
public:
  static TopicRegistry& instance() {
    static TopicRegistry* r = new TopicRegistry();
    return *r;
  }

  // The first use of the registry loads the environment, and later calls do nothing. Call it
  // without holding m_mutex, because the load takes that mutex itself.
  void ensureEnvironment() {
    std::call_once(m_envOnce, [this] { loadEnvironmentLocked(); });
  }

  // Takes m_mutex and then m_sinkMutex through the two calls below, one after the other, so the
  // caller must hold neither.
  void loadEnvironmentLocked() {
    std::string config = zfnhost::detail::envText("ZFN_TRACE").value_or("");
    std::string file = zfnhost::detail::envText("ZFN_TRACE_FILE").value_or("");
    applyConfig(config);
    setFile(file);
  }

  void applyConfig(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = zfnhost::detail::parseTraceConfig(text);
    // Re-levels the topics already registered. With -1 as the default, a topic that neither its
    // name nor "*" covers goes to 0.
    for (diag_topic* t = m_head; t != nullptr; t = t->m_next) t->setLevel(levelFor(t->m_name, -1));
  }

  void setFile(const std::string& path) {
    // The same mutex guards the output in write, so no thread can be writing to the file while it
    // is closed here.
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    if (m_file != nullptr) {
      std::fclose(m_file);
      m_file = nullptr;
    }
    if (!path.empty()) {
      m_file = std::fopen(path.c_str(), "a");
      // When the open fails m_file stays null, and write then uses standard error.
      if (m_file == nullptr)
        std::fprintf(stderr, "zfnhost: cannot open trace file '%s'; tracing to standard error\n", path.c_str());
    }
  }

  void add(diag_topic* t, int8_t defaultLevel) {
    // Must come before the lock: a first load calls applyConfig, which locks the same
    // non-recursive mutex.
    ensureEnvironment();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (t->m_registered) return;
    // New topics go to the head, so the list runs from newest to oldest. The links are the topics'
    // own m_next fields, so a topic has to be removed before its storage goes away.
    t->m_next = m_head;
    m_head = t;
    t->m_registered = true;
    ++m_count;
    t->setLevel(levelFor(t->m_name, defaultLevel));
  }

  void remove(diag_topic* t) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!t->m_registered) return;
    // Walks the links rather than the nodes, so that removing the head needs no case of its own.
    for (diag_topic** p = &m_head; *p != nullptr; p = &(*p)->m_next) {
      if (*p == t) {
        *p = t->m_next;
        break;
      }
    }
    t->m_next = nullptr;
    t->m_registered = false;
    --m_count;
    t->setLevel(-1);
  }

  size_t count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }

  // Registered topics in registration order, with their levels.
  std::vector<zfnhost::TraceTopicInfo> topics() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<zfnhost::TraceTopicInfo> out;
    for (diag_topic* t = m_head; t != nullptr; t = t->m_next)
      out.push_back({t->m_name ? t->m_name : "", t->getLevel()});
    // The list is newest first, so reversing it gives the order of registration.
    std::reverse(out.begin(), out.end());
    return out;
  }

  void write(const char* topic, int level, const char* file, int line, const std::string& text) {
    char ts[48];
    Basis::Timer::formatTimestamp(zfnhost::detail::nowMicros(), ts, sizeof ts, 0);
    // Keeps only the part after the last '/': "src/diag/A.cpp" is printed as "A.cpp".
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    base = base ? base + 1 : (file ? file : "");
    std::ostringstream prefix;
    prefix << ts << ' ' << topic << ':' << level << ' ' << base << ':' << line << ' ';
    std::string p = prefix.str();
    std::string out;
    size_t pos = 0;
    // Each non-empty line of the text gets its own prefix, and empty lines are dropped: "a\n\nb"
    // becomes two prefixed lines.
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      if (nl > pos) {
        out += p;
        out.append(text, pos, nl - pos);
        out += '\n';
      }
      pos = nl + 1;
    }
    if (out.empty()) return;
    // The text is built before the lock and written in one call under it, so the lines of one
    // message stay together when several threads trace.
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    FILE* f = m_file ? m_file : stderr;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fflush(f);
  }

private:
  // A level given for the name wins over "*", and "*" over the default; a negative default becomes
  // 0. The casts lose nothing, since parseTraceConfig admits only -1 to 127. The caller holds
  // m_mutex.
  int8_t levelFor(const char* name, int8_t defaultLevel) const {
    auto it = m_config.levels.find(name ? name : "");
    if (it != m_config.levels.end()) return static_cast<int8_t>(it->second);
    if (m_config.all) return static_cast<int8_t>(*m_config.all);
    return defaultLevel >= 0 ? defaultLevel : 0;
  }

  std::once_flag m_envOnce;
  std::mutex m_mutex;
  std::mutex m_sinkMutex;
  diag_topic* m_head = nullptr;
  size_t m_count = 0;
  zfnhost::detail::TraceConfig m_config;
  FILE* m_file = nullptr;
};

void diag_topic::init(int8_t defaultLevel) { TopicRegistry::instance().add(this, defaultLevel); }
void diag_topic::destroy() { TopicRegistry::instance().remove(this); }

bool diag_topic::check_session_level(int8_t level) const {
  Execution::Context* ctx = Execution::Context::self();
  int8_t session = ctx ? ctx->getSessionTraceLevel() : -1;
  // A negative session level, also assumed when the thread has no context, sets no limit. With a
  // session level of 3, levels up to 3 pass and 4 does not.
  return session < 0 || level <= session;
}

}  // namespace rte

namespace Diagnose {

TraceStream::TraceStream(const TraceTopic& topic, int8_t level, const char* file, int line, int force, int)
    : std::ostream(nullptr),
      m_topic(topic),
      m_level(level),
      m_file(file),
      m_line(line),
      m_enabled(force != 0 || traceEnabled(topic, level)) {
  // The base class is built before m_buf exists, so the buffer is attached only here. rdbuf also
  // clears the stream state, so badbit has to be set after it.
  rdbuf(&m_buf);
  if (!m_enabled) setstate(std::ios_base::badbit);  // nothing is formatted
}

TraceStream::~TraceStream() {
  if (!m_enabled) return;
  // An exception leaving a destructor would end the process.
  try {
    rte::TopicRegistry::instance().write(m_topic.getName(), m_level, m_file, m_line, m_buf.str());
  } catch (...) {
    // A trace line never ends a call.
  }
}

TraceScope::TraceScope(const TraceTopic& topic, const char* signature, const char* file, int line, const void* self)
    : m_topic(topic), m_signature(signature), m_file(file), m_line(line), m_active(traceEnabled(topic, 4)) {
  if (!m_active) return;
  // The line is written when s is destroyed at the end of the constructor, before the traced
  // scope's own work begins.
  TraceStream s(topic, 4, file, line);
  s << "Enter " << (signature ? signature : "");
  // The line break makes write print the address as a second line with its own prefix.
  if (self != nullptr) s << "\nArg this = " << self;
}

TraceScope::~TraceScope() {
  // m_active was fixed on entry, so a scope that began without tracing writes no "Exit" even if
  // the topic has been switched on since.
  if (!m_active) return;
  TraceStream s(m_topic, 4, m_file, m_line);
  s << "Exit " << (m_signature ? m_signature : "");
}

}  // namespace Diagnose

namespace zfnhost {
namespace detail {
void loadTraceEnvironment() {
  auto& r = rte::TopicRegistry::instance();
  // Uses up the once flag first; otherwise a topic registered later could load the environment
  // again over settings made in between.
  r.ensureEnvironment();
  r.loadEnvironmentLocked();
}
}  // namespace detail

namespace test {
void setTraceConfig(const std::string& config) {
  auto& r = rte::TopicRegistry::instance();
  // Loads the environment before the explicit setting, so that a later first use cannot replace
  // it. setTraceFile does the same.
  r.ensureEnvironment();
  r.applyConfig(config);
}
void setTraceFile(const std::string& path) {
  auto& r = rte::TopicRegistry::instance();
  r.ensureEnvironment();
  r.setFile(path);
}
void setSessionTraceLevel(int level) {
  Execution::Context::createSelf().setSessionTraceLevel(
      static_cast<int8_t>(level < -1 ? -1 : (level > 127 ? 127 : level)));
}
size_t registeredTopicCount() { return rte::TopicRegistry::instance().count(); }
}  // namespace test

std::vector<TraceTopicInfo> traceTopics() { return rte::TopicRegistry::instance().topics(); }
}  // namespace zfnhost
