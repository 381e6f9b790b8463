// Framework exceptions; their key functions live here so that their type
// information exists once, in the host layer.
#include "ZFN/ZFNException.h"

#include <string>

namespace tulm {
namespace ZFNTech {

// The default constructor leaves the message empty, so what() returns "" rather than null.
ZFNBaseException2::ZFNBaseException2() = default;
// A null message becomes the empty string, because building a std::string from a null pointer is
// undefined.
ZFNBaseException2::ZFNBaseException2(const char* message) : m_message(message ? message : "") {}
ZFNBaseException2::ZFNBaseException2(const std::string& message) : m_message(message) {}
ZFNBaseException2::ZFNBaseException2(const ZFNBaseException2&) = default;
ZFNBaseException2& ZFNBaseException2::operator=(const ZFNBaseException2&) = default;
ZFNBaseException2::~ZFNBaseException2() = default;

// The pointer refers to the exception's own string, so it is valid only while this object lives
// and is not assigned to.
const char* ZFNBaseException2::what() const noexcept { return m_message.c_str(); }
// The base answers whatever key it gets with 0 or null; derived exceptions override these getters
// for the keys they know.
int ZFNBaseException2::getZFNBaseExceptionIntValue(int) const { return 0; }
const char* ZFNBaseException2::getZFNBaseExceptionStringValue(int) const { return nullptr; }
void* ZFNBaseException2::getZFNBaseExceptionPtrValue(int) const { return nullptr; }

ZFNException::ZFNException() = default;
ZFNException::~ZFNException() = default;

ZFNNonFatalException::ZFNNonFatalException() = default;
ZFNNonFatalException::~ZFNNonFatalException() = default;
// Key 1 gives 1, and other keys fall through to the base answer of 0.
int ZFNNonFatalException::getZFNBaseExceptionIntValue(int key) const {
  return key == 1 ? 1 : ZFNException::getZFNBaseExceptionIntValue(key);
}

ZFNAssertionException::ZFNAssertionException(const char* condition, const char* file, int line)
    : ZFNException(std::string("Framework assertion failed: ") + (condition ? condition : "") + " (" +
                   (file ? file : "") + ":" + std::to_string(line) + ")"),
      m_condition(condition ? condition : ""),
      m_file(file ? file : ""),
      m_line(line) {}
ZFNAssertionException::~ZFNAssertionException() = default;

// Does not return to its caller: control leaves through the exception.
void zfnAssertionFailed(const char* condition, const char* file, int line) {
  throw ZFNAssertionException(condition, file, line);
}

}  // namespace ZFNTech
}  // namespace tulm
