// Guarded conversions and reporting front ends of the UTF-16 wrappers.
#include "charrt/QzvWrapText.h"

#include <cerrno>
#include <climits>

#include "charrt/QzvErrnoConverters.h"

namespace charrt {

namespace {

// A unit count as the trace's int length.
constexpr QZV_UTF16 kWtReplacement = static_cast<QZV_UTF16>(vobuReplacementCharacter);

// Clamps instead of narrowing: a count of 3000000000 becomes INT_MAX (2147483647), where a plain
// cast to int could turn negative.
int wtTraceLen(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

std::size_t nlsui_U2sToUtf8s_checked(char* dest, const QZV_UTF16* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName) {
  // The converter's counting mode decides whether the whole text fits; it is
  // never cut.
  const std::size_t need = U2sToUtf8s(nullptr, src, 0);
  // The count leaves out the terminator, so equality is already a failure: four bytes of text need
  // destLen 5. On this path nothing is written to dest.
  if (need >= destLen) {
    nlsui_array_short(lenName, funcId, destName, file, line);
    // Set after the report, so the caller sees this value even if reporting changes errno.
    errno = ENAMETOOLONG;
    return destLen;
  }
  return U2sToUtf8s(dest, src, destLen);
}

std::size_t nlsui_Utf8sToU2s_checked(QZV_UTF16* dest, const char* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName) {
  const std::size_t r = Utf8sToU2s(dest, src, destLen);
  // Must be tested before the length check: (size_t)-1 is the largest size_t, so malformed text
  // would otherwise be reported as a short array.
  if (r == static_cast<std::size_t>(-1)) {
    nlsui_utf8conv_error(dest, src, wtTraceLen(destLen), file, line, funcId);
    errno = EILSEQ;
    return r;
  }
  // A result equal to destLen means the units left no room for the terminator.
  if (r >= destLen) {
    nlsui_array_short(lenName, funcId, destName, file, line);
    errno = ENAMETOOLONG;
    return destLen;
  }
  return r;
}

void nlsui_set_trace(TRACE_FUNC_T p, NlsuiTraceLevel l) { u16_set_trace(p, l); }
void nlsui_set_trace_func(TRACE_FUNC_T p) { u16_set_trace_func(p); }
void nlsui_internalErrorMsg(const char* fileId, int line) { u16_internalErrorMsg(fileId, line); }
void nlsui_array_short(const char* constant, const char* function_name, const char* array_name, const char* file_name,
                       int line) {
  u16_array_short(constant, function_name, array_name, file_name, line);
}
void nlsui_utf8conv_error(QZV_UTF16* dest, const char* src, int len, const char* fileId, int line, const char* funcId) {
  u16_utf8conv_error(dest, src, len, fileId, line, funcId);
}
void nlsui_malloc_error(const char* function_name, const char* file_name, int line) {
  u16_malloc_error(function_name, file_name, line);
}

// Two passes, count then convert. The extra byte takes the terminator and the resize drops it:
// "ab" counts 2, gets 3 bytes and ends with size 2.
std::string wrapToUtf8(const QZV_UTF16* s) {
  if (!s) return {};
  const std::size_t n = U2sToUtf8s(nullptr, s, 0);
  std::string out(n + 1, '\0');
  out.resize(U2sToUtf8s(out.data(), s, out.size()));
  return out;
}

// Goes through c_str(), so the text ends at its first zero unit even if the string is longer.
std::string wrapToUtf8(const std::u16string& s) { return wrapToUtf8(s.c_str()); }

std::u16string wrapFromUtf8(const char* s) {
  if (!s) return {};
  std::size_t repl = 0;
  // The counts include the terminator.
  const std::size_t n = Utf8n_To_U16(nullptr, 0, s, kZeroTerminated, &repl, kWtReplacement);
  std::u16string out(n, u'\0');
  const std::size_t w = Utf8n_To_U16(out.data(), out.size(), s, kZeroTerminated, &repl, kWtReplacement);
  // Drops the counted terminator: "ab" gives w = 3 and size 2. The test for 0 keeps w - 1 from
  // wrapping to a huge size.
  out.resize(w > 0 ? w - 1 : 0);
  return out;
}

}  // namespace charrt
