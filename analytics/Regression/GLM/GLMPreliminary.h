// The checks every GLM fit passes: before the fit, that the link suits the
// family and the response lies in the family's range; after the fit, that the
// fitted means lie in that range.
#pragma once

#include <string>

#include "Regression/GLM/GLMFitArgs.h"

namespace ZFN_KIB {

struct GLMPreliminary {
  enum Mode { INPUT = 1, FITTED = 2 };

  // True when the family accepts the link (a family code outside 1 .. 7
  // accepts every link).
  static bool admits(std::int32_t family, std::int32_t link);
  // The family and link check, then verifyResponse(response, INPUT).
  static void verifyInputArgs(const GLMFitArgs& args);
  // Raises ERR_KIB_GLM_INVALID_RESPONSE (VAL mode word, family name, tag)
  // for the first value outside the family's range.
  static void verifyResponse(const GLMFitArgs& args, const GLMVector& values, int mode);
  // Traces the text and raises ERR_KIB_GLM_PARAMETER_MISMATCH (family name,
  // link name).
  [[noreturn]] static void throwError(const GLMFitArgs& args, const std::string& text);
};

}  // namespace ZFN_KIB
