#include "kernels/doqKernelCommon.h"

#include "frame/doqDefines.h"

namespace businessFunctions {

void badValue(const std::string& col, const std::string& append) {
  DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", col), ErrArg("APPEND", append)});
}

}  // namespace businessFunctions
