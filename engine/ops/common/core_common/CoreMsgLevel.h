// Message levels of the engine's message manager (shared by every engine subsystem).
#pragma once

namespace CORE {

enum MSGMGR_LEVEL {
  MSGMGR_NO_LEVEL = 0,
  MSGMGR_FATAL_LEVEL = 1,
  MSGMGR_ERROR_LEVEL = 2,
  MSGMGR_WARN_LEVEL = 3,
  MSGMGR_INFO_LEVEL = 4,
  MSGMGR_DEBUG_LEVEL = 5,
  MSGMGR_DEBUG1_LEVEL = 6,
  MSGMGR_DEBUG2_LEVEL = 7
};

}  // namespace CORE
