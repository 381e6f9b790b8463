// The hook behind eigen_assert: a failed Eigen check becomes ERR_KIB_EIGEN.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <string>

#include "services/kibDefines.h"

namespace ZFN_KIB {

void kib_eigen_assert_fail(const char* condition, const char* function, const char* file, int line) {
  std::string text = "assertion failed: ";
  text += condition ? condition : "";
  text += " in function ";
  text += function ? function : "";
  text += " at ";
  text += file ? file : "";
  text += ":";
  text += std::to_string(line);
  KIB_TRACE(TRACE_KIB_EIGEN, 1) << "Eigen: " << text << std::endl;
  KIB_RAISE(ERR_KIB_EIGEN, "MSG", text);
}

}  // namespace ZFN_KIB
