#include "core_common/CoreException.h"

namespace CORE {

std::wostream& operator<<(std::wostream& os, const CoreException& e) { return os << e.getMessage(); }

}  // namespace CORE
