// The running program as the host reports it.
#pragma once

#include <string>

#include "zfnhost/Export.h"

namespace System {

struct ZFNHOST_API Environment {
  // Name of the running executable (without its directory when `baseName`).
  // The stand-in never reports the host's index-server program.
  static std::string getExecutable(bool baseName);
};

}  // namespace System
