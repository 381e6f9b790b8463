// ZFNKIBNonFatalException: the exception by which a failure of one catalogue
// call reaches the host with the library's message text.
#pragma once

#include <string_view>

#include "ZFN/ZFNException.h"
#include "qtk/string.h"

namespace ZFN_KIB {

class ZFNKIBNonFatalException : public tulm::ZFNTech::ZFNNonFatalException {
public:
  // Copies the text onto the host's adaptor allocator, whatever allocator the
  // caller made it with.
  explicit ZFNKIBNonFatalException(const qtk::string& message);
  explicit ZFNKIBNonFatalException(std::string_view message);
  ZFNKIBNonFatalException(const ZFNKIBNonFatalException& other);
  ZFNKIBNonFatalException& operator=(const ZFNKIBNonFatalException&) = delete;
  ~ZFNKIBNonFatalException() override;

  // The message's characters, valid while the exception lives.
  const char* what() const noexcept override;

private:
  qtk::string m_text;
};

}  // namespace ZFN_KIB
