// The host's assertion error: an error record, the failed expression and
// optional message arguments (such as "COL").
//
// Host choice: the text is the record's formatted text followed by
// " assertion failed: <expression>" (an unnamed argument).
#pragma once

#include <string>

#include "qtk/exception.h"
#include "zfnhost/Export.h"

namespace Diagnose {

class ZFNHOST_API AssertError : public qtk::exception {
public:
  AssertError(const char* file, int line, const qtk::error_code& code, const char* expression);
  ~AssertError() override;
  [[noreturn]] void raise_self() const override;
  const char* expression() const noexcept { return m_expression.c_str(); }

private:
  std::string m_expression;
};

}  // namespace Diagnose
