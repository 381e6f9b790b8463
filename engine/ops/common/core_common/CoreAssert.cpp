// Release and debug assertions: logged, counted per session, never thrown.
#include "core_common/CoreAssert.h"

#include <iostream>

#include "core_common/CoreRuntimeHooks.h"
#include "core_common/SessionCounter.h"

namespace CORE {

namespace {

// Writes the message through the runtime hook and then counts it under counterName. Without a
// current session or a writeAssertion hook it falls back to standard error and returns before
// counting.
void failed(const CoreChar* prefix, const CoreChar* counterName, const CoreChar* cond, const CoreChar* filename,
            unsigned long lineno, bool bMemMgrUsageAllowed) {
  const CoreRuntimeHooks& hooks = getCoreRuntimeHooks();
  if (!coreCurrentSession() || !hooks.writeAssertion) {
    std::wcerr << L"<!> NO SESSION AVAILABLE!\n"
               << prefix << (cond ? cond : L"") << L" @ " << (filename ? filename : L"") << L"(" << lineno << L")"
               << L"\n";
    std::wcerr.flush();
    return;
  }
  hooks.writeAssertion(prefix, cond ? cond : L"", filename ? filename : L"", lineno);
  // With bMemMgrUsageAllowed false the message is still written, but no CoreString is built here
  // and nothing is counted.
  if (bMemMgrUsageAllowed && hooks.sessionCounter) {
    if (SessionCounter* sc = hooks.sessionCounter()) sc->add(CoreString(counterName), 1);
  }
}

}  // namespace

// Here cond is the text to print, not a value to test: a call already means that the assertion
// failed.
void _corerelassert(const CoreChar* cond, const CoreChar* filename, unsigned long lineno, bool bMemMgrUsageAllowed) {
  failed(L"Release-Assertion failed: ", L"nCoreRelAssertCounter", cond, filename, lineno, bMemMgrUsageAllowed);
}

void _coreassert(const CoreChar* cond, const CoreChar* filename, unsigned long lineno, bool bMemMgrUsageAllowed) {
  failed(L"Assertion failed: ", L"nCoreAssertCounter", cond, filename, lineno, bMemMgrUsageAllowed);
}

// The argument is ignored, so the call has no effect.
void CoreAssertSettings::setMessageBoxActive(bool) {}

}  // namespace CORE
