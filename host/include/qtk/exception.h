// Error records, the host exception qtk::exception with its message
// arguments, and the host's exception subclasses.
//
// Host choices for the text: the record's template with every $NAME$
// replaced by the argument streamed under NAME (repeated names filled in
// streaming order); a placeholder without an argument stays as written; a
// named argument whose name is not in the template is not shown; unnamed
// arguments are appended, each after a blank. Integers are written in decimal,
// doubles as a standard stream writes them (6 significant digits).
// qtk::exception is a root of its own (not a std::exception), so a plug-in's
// catch of std::exception never swallows a host error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "qtk/string.h"
#include "zfnhost/Export.h"

namespace qtk {

class ZFNHOST_API error_category {
public:
  virtual ~error_category();
  virtual const char* name() const noexcept;
};

// The one category every error record uses.
ZFNHOST_API const error_category& generic_category() noexcept;

namespace impl {

// An error record, filled once by its owner (aggregate, members in this
// order) and registered with register_error.
struct ZFNHOST_API ErrorCodeImpl {
  std::int32_t number;
  const char* message_template;
  const error_category* category;
  const char* name;
  const void* registry_link;

  // Registers the record with the host; the result is the registry link
  // (stored by the caller, never needed again).
  static const void* register_error(ErrorCodeImpl& record);
  // Test aids: the record registered under a number (last one), and how many
  // registrations that number has seen.
  static const ErrorCodeImpl* find_registered(std::int32_t number) noexcept;
  static std::size_t registration_count(std::int32_t number) noexcept;
};

// Owned copy of a text, for message arguments whose text would not outlive
// the raise. Free with destroy() (or delete).
class ZFNHOST_API ExcpStringHolder {
public:
  static ExcpStringHolder* create(std::string_view text);
  static ExcpStringHolder* create(const char* text);
  static void destroy(ExcpStringHolder* holder) noexcept;
  void destroy() noexcept;
  virtual ~ExcpStringHolder();
  const char* c_str() const noexcept { return m_text.c_str(); }
  std::string_view view() const noexcept { return m_text; }

private:
  explicit ExcpStringHolder(std::string_view text) : m_text(text) {}
  std::string m_text;
};

}  // namespace impl

// The record as accepted by the exception constructor.
class error_code {
public:
  error_code(const impl::ErrorCodeImpl& rec) noexcept : m_rec(&rec) {}  // NOLINT: implicit on purpose
  std::int32_t value() const noexcept { return m_rec->number; }
  const char* message_template() const noexcept { return m_rec->message_template; }
  const char* name() const noexcept { return m_rec->name; }
  const error_category& category() const noexcept { return *m_rec->category; }
  const impl::ErrorCodeImpl& record() const noexcept { return *m_rec; }

private:
  const impl::ErrorCodeImpl* m_rec;
};

// A named text argument. The exception copies the text when it is streamed;
// a holder passed here stays the caller's to destroy.
struct msgarg_text {
  msgarg_text(const char* n, const char* t) noexcept : name(n), text(t ? std::string_view(t) : std::string_view()) {}
  msgarg_text(const char* n, std::string_view t) noexcept : name(n), text(t) {}
  msgarg_text(const char* n, std::string_view t, impl::ExcpStringHolder* h) noexcept : name(n), text(t), holder(h) {}
  msgarg_text(const char* n, impl::ExcpStringHolder* h) noexcept
      : name(n), text(h ? h->view() : std::string_view()), holder(h) {}
  const char* name;
  std::string_view text;
  impl::ExcpStringHolder* holder = nullptr;
};

// A named number argument.
template <class T>
struct message_argument {
  message_argument(const char* n, T v) noexcept : name(n), value(v) {}
  const char* name;
  T value;
};

// The host exception: an error record, the raising file and line, and the
// message arguments streamed with <<.
class ZFNHOST_API exception {
public:
  exception(const char* file, int line, const error_code& code);
  exception(const exception& other);
  exception& operator=(const exception& other);
  virtual ~exception();

  exception& operator<<(const msgarg_text& arg);
  template <class T>
  exception& operator<<(const message_argument<T>& arg) {
    static_assert(std::is_arithmetic_v<T>, "message arguments are numbers or texts");
    if constexpr (std::is_floating_point_v<T>)
      add_double(arg.name, static_cast<double>(arg.value));
    else if constexpr (std::is_same_v<T, bool>)
      add_signed(arg.name, arg.value ? 1 : 0);
    else if constexpr (std::is_signed_v<T>)
      add_signed(arg.name, static_cast<long long>(arg.value));
    else
      add_unsigned(arg.name, static_cast<unsigned long long>(arg.value));
    return *this;
  }
  // Unnamed arguments (appended after a blank).
  exception& operator<<(std::string_view text);
  exception& operator<<(const char* text) { return *this << std::string_view(text ? text : ""); }
  template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
  exception& operator<<(T v) {
    return *this << message_argument<T>(nullptr, v);
  }

  // Throws a copy of this object as its most derived host class.
  [[noreturn]] virtual void raise_self() const;

  // The formatted text on allocator `a`. withArguments false gives the bare
  // template; withLocation true appends " (file:line)".
  basic_string<char> what(allocator& a, bool withArguments, bool withLocation) const;
  // The formatted text with arguments, valid while the exception lives.
  virtual const char* what() const noexcept;

  std::int32_t error_no() const noexcept { return m_code.value(); }
  const error_code& get_error_code() const noexcept { return m_code; }
  const char* file() const noexcept { return m_file; }
  int line() const noexcept { return m_line; }
  // Text of the first argument streamed under `name`, or null.
  const char* argument(std::string_view name) const noexcept;
  std::size_t argument_count() const noexcept { return m_args.size(); }

protected:
  void add_signed(const char* name, long long v);
  void add_unsigned(const char* name, unsigned long long v);
  void add_double(const char* name, double v);
  void add_text(const char* name, std::string_view v);
  std::string format(bool withArguments, bool withLocation) const;

private:
  struct Argument {
    std::string name;
    std::string value;
    bool named;
  };
  const char* m_file;
  int m_line;
  error_code m_code;
  std::vector<Argument> m_args;
  mutable std::string m_what;
};

// Throws the object as its own type: as E when that is its class, else as
// its most derived host exception class (raise_self), so a reference to a
// base never slices a host subclass.
template <class E>
[[noreturn]] void tThrow(const E& e) {
  if constexpr (std::is_polymorphic_v<E> && std::is_base_of_v<exception, E>) {
    if (typeid(e) != typeid(E)) e.raise_self();
  }
  throw e;
}

// Allocation failure of a qtk::allocator. Text "allocation of $SIZE$ bytes
// failed in allocator $ALLOCATOR$".
class ZFNHOST_API bad_alloc : public exception {
public:
  bad_alloc(const char* file, int line, std::size_t bytes = 0, const char* allocatorName = nullptr);
  ~bad_alloc() override;
  [[noreturn]] void raise_self() const override;
};

// Failed check: the text is "condition not fulfilled in file <file> (line
// <line>): <check>".
class ZFNHOST_API logic_error : public exception {
public:
  logic_error(const char* file, int line, const char* check);
  ~logic_error() override;
  [[noreturn]] void raise_self() const override;
};

// Index or key outside a container, or a number outside its type. Text: the
// message, or "index <i> out of range [<low>, <high>)".
class ZFNHOST_API out_of_range : public exception {
public:
  out_of_range(const char* file, int line, std::string_view message);
  out_of_range(const char* file, int line, std::size_t index, std::size_t low, std::size_t high);
  ~out_of_range() override;
  [[noreturn]] void raise_self() const override;
};

// A text that holds no number, or another argument that cannot be used.
class ZFNHOST_API invalid_argument : public exception {
public:
  invalid_argument(const char* file, int line, std::string_view message);
  ~invalid_argument() override;
  [[noreturn]] void raise_self() const override;
};

// A failed checked down-cast.
class ZFNHOST_API bad_cast : public exception {
public:
  bad_cast(const char* file, int line, std::string_view message);
  ~bad_cast() override;
  [[noreturn]] void raise_self() const override;
};

// Records of the host's own exceptions (numbers 1001 to 1006).
namespace impl {
ZFNHOST_API const ErrorCodeImpl& err_bad_alloc();
ZFNHOST_API const ErrorCodeImpl& err_logic_error();
ZFNHOST_API const ErrorCodeImpl& err_out_of_range();
ZFNHOST_API const ErrorCodeImpl& err_invalid_argument();
ZFNHOST_API const ErrorCodeImpl& err_bad_cast();
ZFNHOST_API const ErrorCodeImpl& err_assertion();
}  // namespace impl

// Down-cast that raises qtk::bad_cast on a wrong class.
template <class To, class From>
To& checked_cast(From& from) {
  if (auto* p = dynamic_cast<To*>(&from)) return *p;
  tThrow(bad_cast(__FILE__, __LINE__, "object is not of the expected class"));
}

}  // namespace qtk
