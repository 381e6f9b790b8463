// Exceptions of the function framework. Plug-ins derive their own non-fatal
// exceptions from ZFNNonFatalException; the calling side catches the root
// ZFNBaseException2. Virtual slot order: destructor, what, then the three
// value getters.
#pragma once

#include <string>

#include "zfnhost/Export.h"

namespace tulm {
namespace ZFNTech {

class ZFNHOST_API ZFNBaseException2 {
public:
  ZFNBaseException2();
  explicit ZFNBaseException2(const char* message);
  explicit ZFNBaseException2(const std::string& message);
  ZFNBaseException2(const ZFNBaseException2&);
  ZFNBaseException2& operator=(const ZFNBaseException2&);
  virtual ~ZFNBaseException2();

  virtual const char* what() const noexcept;
  // Keyed values of the exception; the root answers 0, null and null.
  virtual int getZFNBaseExceptionIntValue(int key) const;
  virtual const char* getZFNBaseExceptionStringValue(int key) const;
  virtual void* getZFNBaseExceptionPtrValue(int key) const;

protected:
  std::string m_message;
};

class ZFNHOST_API ZFNException : public ZFNBaseException2 {
public:
  using ZFNBaseException2::ZFNBaseException2;
  ZFNException();
  ~ZFNException() override;
};

// A failure of one call that leaves the library usable. Int key 1 answers 1
// (the "non-fatal" mark the caller reads).
class ZFNHOST_API ZFNNonFatalException : public ZFNException {
public:
  using ZFNException::ZFNException;
  ZFNNonFatalException();
  ~ZFNNonFatalException() override;
  int getZFNBaseExceptionIntValue(int key) const override;
};

// The framework's assertion error: a failed framework check (for example a
// state handle that must be valid). Carries the condition text, the source
// file and line.
class ZFNHOST_API ZFNAssertionException : public ZFNException {
public:
  ZFNAssertionException(const char* condition, const char* file, int line);
  ~ZFNAssertionException() override;
  const char* condition() const { return m_condition.c_str(); }
  const char* file() const { return m_file.c_str(); }
  int line() const { return m_line; }

private:
  std::string m_condition;
  std::string m_file;
  int m_line;
};

// Raises ZFNAssertionException with the condition's text (out of line, so the
// check itself stays small).
[[noreturn]] ZFNHOST_API void zfnAssertionFailed(const char* condition, const char* file, int line);

}  // namespace ZFNTech
}  // namespace tulm

// Framework assertion: raises the framework's assertion error with the
// condition text when the condition is false.
#define ZFN_ASSERT(cond)                                                         \
  do {                                                                           \
    if (!(cond)) ::tulm::ZFNTech::zfnAssertionFailed(#cond, __FILE__, __LINE__); \
  } while (0)
