#include "core_common/CoreCodeCvt.h"

#include "charrt/QzvUtfConverters.h"

namespace CORE {

namespace {
const charrt::QZV_U4 kReplacement = charrt::vobuReplacementCharacter;

std::codecvt_base::result mapResult(int rc) {
  if (rc == 0) return std::codecvt_base::ok;
  if (rc == 32 || rc == 512) return std::codecvt_base::partial;
  return std::codecvt_base::error;
}
}  // namespace

std::codecvt_base::result CoreUTF8CodeCvt::do_out(state_type&, const wchar_t* from, const wchar_t* from_end,
                                                  const wchar_t*& from_next, char* to, char* to_end,
                                                  char*& to_next) const {
  const wchar_t* s = from;
  auto* t = reinterpret_cast<charrt::QZV_UTF8*>(to);
  const int rc = charrt::U4nToUtf8n(&s, from_end, &t, reinterpret_cast<const charrt::QZV_UTF8*>(to_end));
  from_next = s;
  to_next = reinterpret_cast<char*>(t);
  return mapResult(rc);
}

std::codecvt_base::result CoreUTF8CodeCvt::do_unshift(state_type&, char* to, char*, char*& to_next) const {
  to_next = to;
  return noconv;
}

std::codecvt_base::result CoreUTF8CodeCvt::do_in(state_type&, const char* from, const char* from_end,
                                                 const char*& from_next, wchar_t* to, wchar_t* to_end,
                                                 wchar_t*& to_next) const {
  const auto* s = reinterpret_cast<const charrt::QZV_UTF8*>(from);
  wchar_t* t = to;
  const int rc = charrt::Utf8nToU4nSubst(&s, reinterpret_cast<const charrt::QZV_UTF8*>(from_end), &t, to_end,
                                         &kReplacement, nullptr);
  from_next = reinterpret_cast<const char*>(s);
  to_next = t;
  return mapResult(rc);
}

int CoreUTF8CodeCvt::do_length(state_type&, const char* from, const char* from_end, std::size_t max) const {
  const std::size_t n = static_cast<std::size_t>(from_end - from);
  return static_cast<int>(n < max ? n : max);
}

std::codecvt_base::result CoreASCIICodeCvt::do_out(state_type&, const wchar_t* from, const wchar_t* from_end,
                                                   const wchar_t*& from_next, char* to, char* to_end,
                                                   char*& to_next) const {
  while (from < from_end && to < to_end) {
    const wchar_t c = *from++;
    *to++ = (c >= 0 && c < 128) ? static_cast<char>(c) : '?';
  }
  from_next = from;
  to_next = to;
  return ok;
}

std::codecvt_base::result CoreASCIICodeCvt::do_unshift(state_type&, char*, char*, char*&) const { return noconv; }

std::codecvt_base::result CoreASCIICodeCvt::do_in(state_type&, const char*, const char*, const char*&, wchar_t*,
                                                  wchar_t*, wchar_t*&) const {
  return noconv;
}

int CoreASCIICodeCvt::do_length(state_type&, const char*, const char*, std::size_t) const { return 1; }

}  // namespace CORE
