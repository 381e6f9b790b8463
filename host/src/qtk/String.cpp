// Text/number conversions and the host's standard output.
#include "qtk/string.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace qtk {

namespace {

string stream_text(double v) {
  std::ostringstream s;
  s << v;
  const std::string t = s.str();
  return string(std::string_view(t));
}

template <class T>
string int_text(T v) {
  const std::string t = std::to_string(v);
  return string(std::string_view(t));
}

// Copies the text so that the C conversions see a terminated string.
struct Terminated {
  explicit Terminated(std::string_view t) : text(t) {}
  std::string text;
  const char* c_str() const { return text.c_str(); }
};

template <class R>
R parse_integer(std::string_view text, std::size_t* pos, int base, const char* what,
                R (*conv)(const char*, char**, int), R lo, R hi, bool narrow) {
  Terminated t(text);
  char* end = nullptr;
  errno = 0;
  const R v = conv(t.c_str(), &end, base);
  if (end == t.c_str()) impl::throw_invalid_argument(__FILE__, __LINE__, std::string(what) + ": no conversion");
  if (errno == ERANGE || (narrow && (v < lo || v > hi)))
    impl::throw_out_of_range(__FILE__, __LINE__, std::string(what) + ": value out of range");
  if (pos) *pos = static_cast<std::size_t>(end - t.c_str());
  return v;
}

}  // namespace

string to_string(int v) { return int_text(v); }
string to_string(unsigned v) { return int_text(v); }
string to_string(long v) { return int_text(v); }
string to_string(unsigned long v) { return int_text(v); }
string to_string(long long v) { return int_text(v); }
string to_string(unsigned long long v) { return int_text(v); }
string to_string(double v) { return stream_text(v); }
string to_string(float v) { return stream_text(v); }

int stoi(std::string_view text, std::size_t* pos, int base) {
  return static_cast<int>(parse_integer<long>(text, pos, base, "stoi", &std::strtol, INT_MIN, INT_MAX, true));
}
long stol(std::string_view text, std::size_t* pos, int base) {
  return parse_integer<long>(text, pos, base, "stol", &std::strtol, LONG_MIN, LONG_MAX, false);
}
long long stoll(std::string_view text, std::size_t* pos, int base) {
  return parse_integer<long long>(text, pos, base, "stoll", &std::strtoll, LLONG_MIN, LLONG_MAX, false);
}
unsigned long stoul(std::string_view text, std::size_t* pos, int base) {
  return parse_integer<unsigned long>(text, pos, base, "stoul", &std::strtoul, 0, ULONG_MAX, false);
}
unsigned long long stoull(std::string_view text, std::size_t* pos, int base) {
  return parse_integer<unsigned long long>(text, pos, base, "stoull", &std::strtoull, 0, ULLONG_MAX, false);
}

double stod(std::string_view text, std::size_t* pos) {
  Terminated t(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) impl::throw_invalid_argument(__FILE__, __LINE__, "stod: no conversion");
  // Only an overflow is out of range; a result that underflows to a tiny or
  // zero value is returned as the C library gives it.
  if (errno == ERANGE && std::isinf(v)) impl::throw_out_of_range(__FILE__, __LINE__, "stod: value out of range");
  if (pos) *pos = static_cast<std::size_t>(end - t.c_str());
  return v;
}

float stof(std::string_view text, std::size_t* pos) {
  Terminated t(text);
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(t.c_str(), &end);
  if (end == t.c_str()) impl::throw_invalid_argument(__FILE__, __LINE__, "stof: no conversion");
  if (errno == ERANGE && std::isinf(v)) impl::throw_out_of_range(__FILE__, __LINE__, "stof: value out of range");
  if (pos) *pos = static_cast<std::size_t>(end - t.c_str());
  return v;
}

namespace {
std::atomic<std::ostream*> g_stdout{nullptr};
}

std::ostream& getStandardOutput() {
  std::ostream* s = g_stdout.load(std::memory_order_acquire);
  return s ? *s : std::cout;
}

void setStandardOutput(std::ostream* s) { g_stdout.store(s, std::memory_order_release); }

}  // namespace qtk
