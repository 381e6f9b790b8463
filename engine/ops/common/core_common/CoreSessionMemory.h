// The session layer's view of the engine memory manager (which heap a thread
// uses, collection and accounting per session).
#pragma once

#include <cstddef>

namespace CORE {

class CoreSession;

struct SessionMemory {
  static void init();
  static void clear();
  static void setThreadSession(CoreSession* s);
  static void garbageCollectAll();
  static void garbageCollectSession(CoreSession& s);
  static std::size_t allocatedBytes(CoreSession& s);
  static void report(CoreSession& s);
  // Frees what the session still holds; refused while threads are bound to it.
  static void clearSession(CoreSession& s);
};

}  // namespace CORE
