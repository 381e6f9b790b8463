// Shared definitions of the analytics library: the 247 exported error records
// (ZFN_KIB__ERR_KIB_<NAME>), the raise helper KIB_RAISE, the conversion of
// foreign exceptions into records, the 107 exported trace topics
// (TRACE_KIB_<AREA>) with the KIB_TRACE line macro, and the library allocator
// with its named sub-allocators.
//
// Raising an error (the record, then name/value pairs, one per placeholder of
// the template in template order; "ERROR_CODE" is streamed first by the
// helper itself):
//
//   KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", table->getName());
//   KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", text, "PARA", name, "APPEND", "");
//
// Values may be texts (const char*, std::string, qtk strings, string_view),
// integers (streamed as 32-bit int) or floating point (double). An argument
// with the name "" is streamed unnamed (appended to the text).
//
// Tracing (the line is built only when topic and session levels let it pass):
//
//   KIB_TRACE(TRACE_KIB_KMEANS, 3) << "KMEANS: begin " << n;
//
// Levels: 1 errors, 2 warnings, 3 progress, 5 details.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <Diagnose/TraceTopic.h>
#include <qtk/allocator.h>
#include <qtk/exception.h>
#include <zfnhost/Export.h>

// ---- error records ------------------------------------------------------
#define KIB_ERROR_RECORD(NUMBER, NAME, TEMPLATE) ZFN_EXPORT qtk::impl::ErrorCodeImpl& ZFN_KIB__##NAME();
#include "errors/kibErrorRecords.inc"
#undef KIB_ERROR_RECORD

// ---- trace topics -------------------------------------------------------
#define KIB_TRACE_TOPIC(SYMBOL, NAME) extern "C" __attribute__((visibility("default"))) Diagnose::TraceTopic SYMBOL;
#include "trace/kibTraceTopics.inc"
#undef KIB_TRACE_TOPIC

#define KIB_TRACE(topic, level) ZFN_TRACE_LINE(topic, level)

namespace ZFN_KIB {

// ---- allocator ----------------------------------------------------------

// The library allocator "KIBAllocator" (created once, on first use).
qtk::allocator& getGlobalKIBAllocator();

// A named child of the library allocator (or of another allocator), held for
// the duration of a call or a driver; released when the object goes away.
class KIBSubAllocator {
public:
  explicit KIBSubAllocator(const char* name);
  KIBSubAllocator(qtk::allocator& parent, const char* name);
  qtk::allocator& get() const { return *m_handle; }
  operator qtk::allocator&() const { return *m_handle; }  // NOLINT: implicit on purpose
  const qtk::refcounted_handle<qtk::allocator>& handle() const { return m_handle; }

private:
  qtk::refcounted_handle<qtk::allocator> m_handle;
};

// ---- trace topic list (for tests and diagnostics) ---------------------------
struct KibTraceTopicInfo {
  const char* symbol;
  Diagnose::TraceTopic* topic;
};
const KibTraceTopicInfo* kibTraceTopics(std::size_t& count);

// ---- error record list (for tests and diagnostics) --------------------------
struct KibErrorRecordInfo {
  qtk::impl::ErrorCodeImpl& (*record)();
  std::int32_t number;
  const char* name;
  const char* messageTemplate;
};
const KibErrorRecordInfo* kibErrorRecords(std::size_t& count);

// ---- raising --------------------------------------------------------------
namespace impl_kib {

// One message argument of a raise.
struct KibMsgArg {
  enum Kind { Text, Int, Double } kind = Text;
  const char* name = "";
  std::string_view text;
  int i = 0;
  double d = 0.0;
};

[[noreturn]] void raiseRecord(const char* file, int line, const qtk::impl::ErrorCodeImpl& record, const KibMsgArg* args,
                              std::size_t count, bool withErrorCode);

// The placeholders of a message template that the arguments give no value
// (a placeholder the template holds twice needs two arguments of its name),
// in template order, comma-separated; empty when every one has its value.
std::string unfilledPlaceholders(const char* messageTemplate, const KibMsgArg* args, std::size_t count,
                                 bool withErrorCode);

// Test hook: called by every raise whose arguments leave a placeholder of the
// record's message without a value (the raise itself goes on as it is).
// Returns the observer it replaces; nullptr switches the check off.
using KibUnfilledRaiseObserver = void (*)(const char* file, int line, const char* record, const char* unfilled);
KibUnfilledRaiseObserver setUnfilledRaiseObserver(KibUnfilledRaiseObserver observer);

template <class V>
KibMsgArg makeArg(const char* name, const V& value) {
  KibMsgArg a;
  a.name = name;
  using T = std::decay_t<V>;
  if constexpr (std::is_same_v<T, bool>) {
    a.kind = KibMsgArg::Int;
    a.i = value ? 1 : 0;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    a.kind = KibMsgArg::Int;
    a.i = static_cast<int>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = KibMsgArg::Double;
    a.d = static_cast<double>(value);
  } else if constexpr (std::is_pointer_v<T> || std::is_array_v<std::remove_reference_t<V>>) {
    const char* p = value;
    a.text = p ? std::string_view(p) : std::string_view();
  } else {
    a.text = std::string_view(value.data(), value.size());
  }
  return a;
}

inline void collectArgs(KibMsgArg*) {}

template <class V, class... Rest>
void collectArgs(KibMsgArg* out, const char* name, const V& value, const Rest&... rest) {
  *out = makeArg(name, value);
  collectArgs(out + 1, rest...);
}

template <class... A>
[[noreturn]] void raise(const char* file, int line, const qtk::impl::ErrorCodeImpl& record, bool withErrorCode,
                        const A&... nameValuePairs) {
  static_assert(sizeof...(A) % 2 == 0, "KIB_RAISE takes name/value pairs");
  KibMsgArg args[sizeof...(A) / 2 + 1];
  collectArgs(args, nameValuePairs...);
  raiseRecord(file, line, record, args, sizeof...(A) / 2, withErrorCode);
}

// Inside a catch block: rethrows a qtk::exception as it is, and turns every
// other exception into a raised record (std::bad_alloc -> ERR_KIB_MEMORY_ERROR,
// Boost failures -> ERR_KIB_BOOST, other standard and JSON exceptions ->
// ERR_KIB_FUNCTION_ERROR, each with the failure's message). Never returns.
[[noreturn]] void rethrowAsHostException();

}  // namespace impl_kib

// The formatted text of a host exception, as the host shows it.
std::string kibExceptionText(const qtk::exception& e);

}  // namespace ZFN_KIB

// Raises the record NAME (without the ZFN_KIB__ prefix) with "ERROR_CODE" and
// the given name/value pairs.
#define KIB_RAISE(NAME, ...) \
  ::ZFN_KIB::impl_kib::raise(__FILE__, __LINE__, ZFN_KIB__##NAME(), true __VA_OPT__(, ) __VA_ARGS__)
