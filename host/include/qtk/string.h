// Byte strings and string streams on the host allocator, and the text/number
// conversions of the host library.
//
// Host choices: texts are UTF-8 bytes compared by unsigned byte value; no
// normalisation or case folding. Streams keep the standard defaults (general
// notation, 6 significant digits). getStandardOutput() is std::cout unless a
// test redirects it with setStandardOutput().
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <sstream>
#include <string>
#include <string_view>

#include "qtk/allocator.h"
#include "qtk/throw.h"

namespace qtk {

// std::basic_string over a qtk allocator (the adaptor allocator by default).
// at() and substr() raise qtk::out_of_range instead of std::out_of_range.
template <class C, class Tr = std::char_traits<C>>
class basic_string : public std::basic_string<C, Tr, stl_allocator<C>> {
  using base = std::basic_string<C, Tr, stl_allocator<C>>;

public:
  using base::base;
  using typename base::size_type;
  using base::operator=;
  static constexpr size_type npos = base::npos;

  basic_string() noexcept(noexcept(base())) = default;
  basic_string(const basic_string&) = default;
  basic_string(basic_string&&) noexcept = default;
  basic_string& operator=(const basic_string&) = default;
  basic_string& operator=(basic_string&&) = default;
  basic_string(const base& b) : base(b) {}                 // NOLINT: implicit on purpose
  basic_string(base&& b) noexcept : base(std::move(b)) {}  // NOLINT
  basic_string(std::basic_string_view<C, Tr> sv, const stl_allocator<C>& a = stl_allocator<C>())  // NOLINT
      : base(sv.data(), sv.size(), a) {}

  C& at(size_type i) {
    if (i >= this->size()) impl::throw_out_of_range(__FILE__, __LINE__, i, 0, this->size());
    return (*this)[i];
  }
  const C& at(size_type i) const {
    if (i >= this->size()) impl::throw_out_of_range(__FILE__, __LINE__, i, 0, this->size());
    return (*this)[i];
  }
  basic_string substr(size_type pos = 0, size_type count = npos) const {
    if (pos > this->size()) impl::throw_out_of_range(__FILE__, __LINE__, pos, 0, this->size() + 1);
    return basic_string(std::basic_string_view<C, Tr>(*this).substr(pos, count), this->get_allocator());
  }
  std::basic_string<C, Tr> std_string() const { return std::basic_string<C, Tr>(this->data(), this->size()); }
};

using string = basic_string<char>;

// Comparison with standard strings of any allocator (by bytes).
template <class C, class Tr, class A>
bool operator==(const basic_string<C, Tr>& a, const std::basic_string<C, Tr, A>& b) noexcept {
  return std::basic_string_view<C, Tr>(a) == std::basic_string_view<C, Tr>(b);
}

// std::basic_stringstream over a qtk allocator; str() gives a qtk string.
template <class C, class Tr = std::char_traits<C>>
class basic_stringstream : public std::basic_stringstream<C, Tr, stl_allocator<C>> {
  using base = std::basic_stringstream<C, Tr, stl_allocator<C>>;
  using base_string = std::basic_string<C, Tr, stl_allocator<C>>;

public:
  basic_stringstream() : base(std::ios_base::in | std::ios_base::out, stl_allocator<C>()) {}
  explicit basic_stringstream(allocator& a) : base(std::ios_base::in | std::ios_base::out, stl_allocator<C>(a)) {}
  explicit basic_stringstream(std::basic_string_view<C, Tr> text, allocator& a = allocator::adaptor_allocator())
      : base(base_string(text.data(), text.size(), stl_allocator<C>(a)), std::ios_base::in | std::ios_base::out) {}

  basic_string<C, Tr> str() const { return basic_string<C, Tr>(base::str()); }
  void str(std::basic_string_view<C, Tr> text) {
    base::str(base_string(text.data(), text.size(), this->rdbuf()->get_allocator()));
  }
};

using stringstream = basic_stringstream<char>;

// Reads the whole text of a string stream back into `out`.
template <class Stream, class Str>
void getstring(const Stream& s, Str& out) {
  const auto t = s.str();
  out.assign(t.data(), t.size());
}
template <class C, class Tr>
basic_string<C, Tr> getstring(const basic_stringstream<C, Tr>& s) {
  return s.str();
}

// Number to text in a standard stream's default format (integers in
// decimal, doubles in general notation with 6 significant digits).
ZFNHOST_API string to_string(int v);
ZFNHOST_API string to_string(unsigned v);
ZFNHOST_API string to_string(long v);
ZFNHOST_API string to_string(unsigned long v);
ZFNHOST_API string to_string(long long v);
ZFNHOST_API string to_string(unsigned long long v);
ZFNHOST_API string to_string(double v);
ZFNHOST_API string to_string(float v);

// Text to number: leading white space skipped, the longest numeric prefix
// taken and the rest ignored ("12.7" gives 12 for stoi). `pos` receives the
// count of characters used. No number raises qtk::invalid_argument, a value
// outside the result type raises qtk::out_of_range.
ZFNHOST_API int stoi(std::string_view text, std::size_t* pos = nullptr, int base = 10);
ZFNHOST_API long stol(std::string_view text, std::size_t* pos = nullptr, int base = 10);
ZFNHOST_API long long stoll(std::string_view text, std::size_t* pos = nullptr, int base = 10);
ZFNHOST_API unsigned long stoul(std::string_view text, std::size_t* pos = nullptr, int base = 10);
ZFNHOST_API unsigned long long stoull(std::string_view text, std::size_t* pos = nullptr, int base = 10);
ZFNHOST_API double stod(std::string_view text, std::size_t* pos = nullptr);
ZFNHOST_API float stof(std::string_view text, std::size_t* pos = nullptr);

// The host's standard output stream (std::cout unless redirected).
ZFNHOST_API std::ostream& getStandardOutput();
// Test aid: redirects getStandardOutput() to `s` (null restores std::cout).
ZFNHOST_API void setStandardOutput(std::ostream* s);

}  // namespace qtk

namespace qtk_adp {
using qtk::basic_string;
using qtk::basic_stringstream;
using qtk::string;
using qtk::stringstream;
using qtk::to_string;
}  // namespace qtk_adp

template <class C, class Tr>
struct std::hash<qtk::basic_string<C, Tr>> {
  std::size_t operator()(const qtk::basic_string<C, Tr>& s) const noexcept {
    return std::hash<std::basic_string_view<C, Tr>>()(std::basic_string_view<C, Tr>(s));
  }
};
