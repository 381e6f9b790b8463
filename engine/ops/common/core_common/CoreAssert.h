// Engine assertions. A failed check is logged as an error-level message
// ("Release-Assertion failed: " or "Assertion failed: " + condition, with file
// and line in the header), counted per session ("nCoreRelAssertCounter",
// "nCoreAssertCounter") and the caller goes on.
#pragma once

#include "core_common/CoreTypes.h"

namespace CORE {

void _corerelassert(const CoreChar* cond, const CoreChar* filename, unsigned long lineno, bool bMemMgrUsageAllowed);
void _coreassert(const CoreChar* cond, const CoreChar* filename, unsigned long lineno, bool bMemMgrUsageAllowed);

class CoreAssertSettings {
public:
  // Accepted and without effect.
  static void setMessageBoxActive(bool active);
};

}  // namespace CORE

#define CORE_WIDEN2(x) L##x
#define CORE_WIDEN(x) CORE_WIDEN2(x)

// Release assertion: evaluates cond; when false, logs and counts it and goes on.
#define CORE_RELASSERT(cond)                                                                      \
  do {                                                                                            \
    if (!(cond)) ::CORE::_corerelassert(CORE_WIDEN(#cond), CORE_WIDEN(__FILE__), __LINE__, true); \
  } while (0)

// Debug assertion: the same under its own prefix and counter; no call sites in
// the product build.
#define CORE_ASSERT(cond)                                                                      \
  do {                                                                                         \
    if (!(cond)) ::CORE::_coreassert(CORE_WIDEN(#cond), CORE_WIDEN(__FILE__), __LINE__, true); \
  } while (0)
