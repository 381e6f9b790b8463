// A stand-in monitoring agent for the tests of the agent binding: it records
// every call with its arguments, and lets a test run the registered resource
// callback on a thread of the agent's own. Built twice as "wexap.so": complete,
// and without WEXAP_checkActiveParameter (WEXAP_STUB_INCOMPLETE).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WexapStubCall {
  std::string entry;                  // the entry point's name without "WEXAP_"
  std::vector<std::u16string> texts;  // text arguments, in order (pairs as name, value)
  std::vector<long long> numbers;     // number arguments, in order
};

struct WexapStubLog {
  std::vector<WexapStubCall> calls;
  int initResult = 0;  // what ProcInit and ProcInitWithParam answer
};

// Called by the stub's WEXAP_initializeResource (phase "resource") and by its
// callback thread after the callback returned (phase "after").
using WexapStubProbe = void (*)(const char* phase);

extern "C" {
WexapStubLog* wexapStubLog();
void wexapStubSetProbe(WexapStubProbe probe);
// Runs the registered callback of a sequence number on a new thread and joins it;
// false when none is registered.
bool wexapStubRunCallbackOnThread(std::uint32_t sequence);
}
