// The calling session: its user. The stand-in has one session whose user is
// the process's login name (or "SYSTEM").
#pragma once

#include "zfnhost/Export.h"

namespace session {

class ZFNHOST_API SessionContext {
public:
  const char* getUserNamePtr() const;
};

struct ZFNHOST_API SessionContextFunctions {
  static SessionContext* getCurrentSessionContext();
};

}  // namespace session
