// Error records, the host exception and its text formatting.
#include "qtk/exception.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "Diagnose/AssertError.h"
#include "qtk/throw.h"

namespace qtk {

// Builds host errors as exceptions that pair an error code with streamed arguments, and turns them
// into text on demand. Function-local records, keyed by number in a process-wide registry, supply
// the message template; an exception constructor takes such a code, and operator<< then collects
// values in order. format() merges template and arguments, and what() caches its result until
// another argument arrives. Subclasses choose the record and fill in its placeholders.
error_category::~error_category() = default;
const char* error_category::name() const noexcept { return "generic"; }

const error_category& generic_category() noexcept {
  static const error_category category;
  return category;
}

namespace impl {

namespace {
// Maps an error number to the record registered last under it and to how often that number was
// registered. Hold the mutex for every access to the map.
struct Registry {
  std::mutex mutex;
  std::map<std::int32_t, std::pair<const ErrorCodeImpl*, std::size_t>> records;
};
Registry& registry() {
  // Never deleted, so a lookup made during static destruction still finds a live mutex and map.
  static Registry* r = new Registry();  // lives past static destruction
  return *r;
}
}  // namespace

const void* ErrorCodeImpl::register_error(ErrorCodeImpl& record) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A new number starts as a null pointer with count 0. Registering a number again replaces the
  // pointer and raises the count, so two records sharing 1001 leave the second one findable and a
  // count of 2.
  auto& entry = r.records[record.number];
  entry.first = &record;
  ++entry.second;
  // The address stays valid after the lock is released, because std::map does not move its nodes
  // when others are inserted.
  return &entry;
}

// Returns null for a number nobody has registered yet.
const ErrorCodeImpl* ErrorCodeImpl::find_registered(std::int32_t number) noexcept {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.records.find(number);
  return it == r.records.end() ? nullptr : it->second.first;
}

std::size_t ErrorCodeImpl::registration_count(std::int32_t number) noexcept {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.records.find(number);
  return it == r.records.end() ? 0 : it->second.second;
}

ExcpStringHolder* ExcpStringHolder::create(std::string_view text) { return new ExcpStringHolder(text); }
// A null text becomes an empty one, since a string_view must not be built from a null pointer.
ExcpStringHolder* ExcpStringHolder::create(const char* text) {
  return new ExcpStringHolder(text ? std::string_view(text) : std::string_view());
}
void ExcpStringHolder::destroy(ExcpStringHolder* holder) noexcept { delete holder; }
void ExcpStringHolder::destroy() noexcept { delete this; }
ExcpStringHolder::~ExcpStringHolder() = default;

namespace {
// The registry keeps the address of rec, not a copy, so the record passed in must live as long as
// lookups can happen.
const ErrorCodeImpl& host_record(ErrorCodeImpl& rec) {
  rec.registry_link = ErrorCodeImpl::register_error(rec);
  return rec;
}
}  // namespace

const ErrorCodeImpl& err_bad_alloc() {
  // Two statics in this order: the record is built first, then the initializer of r registers it
  // exactly once, even when threads race on the first call. Until that first call, this function
  // has put nothing under 1001 in the registry. The record functions below work the same way.
  static ErrorCodeImpl rec{1001, "allocation of $SIZE$ bytes failed in allocator $ALLOCATOR$", &generic_category(),
                           "ERR_QTK_BAD_ALLOC", nullptr};
  static const ErrorCodeImpl& r = host_record(rec);
  return r;
}
const ErrorCodeImpl& err_logic_error() {
  static ErrorCodeImpl rec{1002, "$MESSAGE$", &generic_category(), "ERR_QTK_LOGIC_ERROR", nullptr};
  static const ErrorCodeImpl& r = host_record(rec);
  return r;
}
const ErrorCodeImpl& err_out_of_range() {
  static ErrorCodeImpl rec{1003, "$MESSAGE$", &generic_category(), "ERR_QTK_OUT_OF_RANGE", nullptr};
  static const ErrorCodeImpl& r = host_record(rec);
  return r;
}
const ErrorCodeImpl& err_invalid_argument() {
  static ErrorCodeImpl rec{1004, "$MESSAGE$", &generic_category(), "ERR_QTK_INVALID_ARGUMENT", nullptr};
  static const ErrorCodeImpl& r = host_record(rec);
  return r;
}
const ErrorCodeImpl& err_bad_cast() {
  static ErrorCodeImpl rec{1005, "$MESSAGE$", &generic_category(), "ERR_QTK_BAD_CAST", nullptr};
  static const ErrorCodeImpl& r = host_record(rec);
  return r;
}
const ErrorCodeImpl& err_assertion() {
  static ErrorCodeImpl rec{1006, "assertion failed", &generic_category(), "ERR_QTK_ASSERTION", nullptr};
  static const ErrorCodeImpl& r = host_record(rec);
  return r;
}

void throw_out_of_range(const char* file, int line, std::size_t index, std::size_t low, std::size_t high) {
  tThrow(out_of_range(file, line, index, low, high));
}
void throw_out_of_range(const char* file, int line, std::string_view message) {
  tThrow(out_of_range(file, line, message));
}
void throw_invalid_argument(const char* file, int line, std::string_view message) {
  tThrow(invalid_argument(file, line, message));
}

}  // namespace impl

// ---- qtk::exception ----

exception::exception(const char* file, int line, const error_code& code)
    : m_file(file ? file : ""), m_line(line), m_code(code) {}

// raise_self() throws a copy, so copying must carry the code, the location and the arguments
// along.
exception::exception(const exception& other) = default;
exception& exception::operator=(const exception& other) = default;
exception::~exception() = default;
// A throw expression uses the static type of its operand, so each subclass needs its own
// raise_self(); with this one a bad_alloc would be cut down to a plain exception.
void exception::raise_self() const { throw *this; }

void exception::add_text(const char* name, std::string_view v) {
  // The separate flag tells an argument without a name from one whose name is the empty string.
  m_args.push_back(Argument{name ? std::string(name) : std::string(), std::string(v), name != nullptr});
  // An empty m_what means not formatted yet, so the next what() includes the new argument.
  // Pointers from earlier what() calls must not be used after this.
  m_what.clear();
}

void exception::add_signed(const char* name, long long v) { add_text(name, std::to_string(v)); }
void exception::add_unsigned(const char* name, unsigned long long v) { add_text(name, std::to_string(v)); }
void exception::add_double(const char* name, double v) {
  // Default stream formatting keeps six significant digits: 1234567.0 becomes 1.23457e+06.
  std::ostringstream s;
  s << v;
  add_text(name, s.str());
}

exception& exception::operator<<(const msgarg_text& arg) {
  add_text(arg.name, arg.text);
  return *this;
}

exception& exception::operator<<(std::string_view text) {
  add_text(nullptr, text);
  return *this;
}

namespace {
bool is_placeholder_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
}  // namespace

// Fills the template in a single pass: "allocation of $SIZE$ bytes" with SIZE 64 gives "allocation
// of 64 bytes". Inserted values are not scanned again, so a value containing $NAME$ stays literal.
// Named arguments without a matching placeholder do not appear in the text.
std::string exception::format(bool withArguments, bool withLocation) const {
  const char* tmpl = m_code.message_template() ? m_code.message_template() : "";
  std::string out;
  if (!withArguments) {
    out = tmpl;
  } else {
    std::vector<bool> used(m_args.size(), false);
    const std::string_view t(tmpl);
    std::size_t i = 0;
    while (i < t.size()) {
      if (t[i] == '$') {
        std::size_t j = i + 1;
        while (j < t.size() && is_placeholder_char(t[j])) ++j;
        // Needs a closing $ and at least one character between. Otherwise only the opening $ is
        // copied and scanning resumes right behind it, so in "$5 $SIZE$" the second placeholder is
        // still found.
        if (j < t.size() && t[j] == '$' && j > i + 1) {
          const std::string_view name = t.substr(i + 1, j - i - 1);
          // The next argument of that name not used yet, in streaming order.
          std::size_t k = 0;
          // Each argument serves one placeholder: with X given as a and then b, "$X$ $X$ $X$"
          // becomes "a b $X$".
          for (; k < m_args.size(); ++k)
            if (!used[k] && m_args[k].named && m_args[k].name == name) break;
          if (k < m_args.size()) {
            used[k] = true;
            out += m_args[k].value;
          } else {
            out.append(t.substr(i, j - i + 1));  // no argument: stays as written
          }
          i = j + 1;
          continue;
        }
      }
      out += t[i];
      ++i;
    }
    // Unnamed arguments have no placeholder, so they follow the template in streaming order, each
    // after a space.
    for (const Argument& a : m_args) {
      if (!a.named) {
        out += ' ';
        out += a.value;
      }
    }
  }
  if (withLocation) {
    out += " (";
    out += m_file;
    out += ':';
    out += std::to_string(m_line);
    out += ')';
  }
  return out;
}

basic_string<char> exception::what(allocator& a, bool withArguments, bool withLocation) const {
  const std::string s = format(withArguments, withLocation);
  return basic_string<char>(std::string_view(s), stl_allocator<char>(a));
}

// The returned pointer belongs to this exception. Formatting may run out of memory, and since
// nothing may leave a noexcept function, the fallback is the raw template with its placeholders
// unfilled.
const char* exception::what() const noexcept {
  try {
    if (m_what.empty()) m_what = format(true, false);
    return m_what.c_str();
  } catch (...) {
    return m_code.message_template() ? m_code.message_template() : "";
  }
}

// Gives the first argument of that name, even if several were streamed, or null if there is none.
// The pointer refers to storage inside m_args, so don't keep it across further streaming.
const char* exception::argument(std::string_view name) const noexcept {
  for (const Argument& a : m_args)
    if (a.named && a.name == name) return a.value.c_str();
  return nullptr;
}

// ---- subclasses ----

bad_alloc::bad_alloc(const char* file, int line, std::size_t bytes, const char* allocatorName)
    : exception(file, line, impl::err_bad_alloc()) {
  *this << message_argument<unsigned long long>("SIZE", bytes)
        << msgarg_text("ALLOCATOR", allocatorName ? allocatorName : "?");
}
bad_alloc::~bad_alloc() = default;
void bad_alloc::raise_self() const { throw *this; }

logic_error::logic_error(const char* file, int line, const char* check)
    : exception(file, line, impl::err_logic_error()) {
  std::string msg = "condition not fulfilled in file ";
  // A null file shows as "?" here, while the base class stores an empty string for it.
  msg += file ? file : "?";
  msg += " (line ";
  msg += std::to_string(line);
  msg += "): ";
  msg += check ? check : "";
  *this << msgarg_text("MESSAGE", std::string_view(msg));
}
logic_error::~logic_error() = default;
void logic_error::raise_self() const { throw *this; }

out_of_range::out_of_range(const char* file, int line, std::string_view message)
    : exception(file, line, impl::err_out_of_range()) {
  *this << msgarg_text("MESSAGE", message);
}
out_of_range::out_of_range(const char* file, int line, std::size_t index, std::size_t low, std::size_t high)
    : exception(file, line, impl::err_out_of_range()) {
  // The upper bound is exclusive: index 5 with bounds 0 and 5 reads "index 5 out of range [0, 5)".
  const std::string msg =
      "index " + std::to_string(index) + " out of range [" + std::to_string(low) + ", " + std::to_string(high) + ")";
  *this << msgarg_text("MESSAGE", std::string_view(msg));
}
out_of_range::~out_of_range() = default;
void out_of_range::raise_self() const { throw *this; }

invalid_argument::invalid_argument(const char* file, int line, std::string_view message)
    : exception(file, line, impl::err_invalid_argument()) {
  *this << msgarg_text("MESSAGE", message);
}
invalid_argument::~invalid_argument() = default;
void invalid_argument::raise_self() const { throw *this; }

bad_cast::bad_cast(const char* file, int line, std::string_view message) : exception(file, line, impl::err_bad_cast()) {
  *this << msgarg_text("MESSAGE", message);
}
bad_cast::~bad_cast() = default;
void bad_cast::raise_self() const { throw *this; }

}  // namespace qtk

namespace Diagnose {

// The expression is streamed without a name, so it is appended after whatever template the
// caller's code carries.
AssertError::AssertError(const char* file, int line, const qtk::error_code& code, const char* expression)
    : qtk::exception(file, line, code), m_expression(expression ? expression : "") {
  *this << std::string_view("assertion failed: " + m_expression);
}
AssertError::~AssertError() = default;
void AssertError::raise_self() const { throw *this; }

}  // namespace Diagnose
