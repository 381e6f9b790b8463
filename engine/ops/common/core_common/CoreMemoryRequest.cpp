/*
 * Compares a request with one reading of available memory and reserves nothing, so a later
 * allocation can still fail.
 */
#include "core_common/CoreMemoryRequest.h"

#include "core_common/CoreProcessMemory.h"

namespace CORE {

// Testing the remainder avoids the overflow that adding 1048575 first could cause; 1048577 gives 1
// + 1 = 2.
CoreUInt64 mebibytesOf(CoreUInt64 bytes) { return bytes / 1048576 + (bytes % 1048576 != 0 ? 1 : 0); }

void requireMemory(CoreUInt64 bytes, const std::string& what) {
  const CoreUInt64 available = COREHelpers::getProcessMemoryAvailable();
  if (bytes <= available) return;
  // Need rounds up and availability down, so even a one-byte shortfall prints a larger need.
  throw CoreMemoryRefusal(what + " needs about " + std::to_string(mebibytesOf(bytes)) + " MiB, " +
                          std::to_string(available / 1048576) + " MiB are available");
}

}  // namespace CORE
