// Process-wide concerns that the engine takes over when it runs as a program of
// its own (global mode standalone): the working directory, fatal signals and
// an exhausted free store. In library mode none of them is touched.
#pragma once

#include <string>

namespace CORE {

// Chooses the working directory ("../log/", SIDE_INFO with "/data/sideinfo..."
// replaced by "/log", or Z3RK_WORKDIR) and changes to it; newCWD receives the
// directory tried. True when the change succeeded.
bool initCWD(std::wstring& newCWD);
// One handler for SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM and SIGINT; SIGPIPE ignored.
void installSignalHandler();
// Takes the emergency reserve (two blocks of 512 KiB) and installs the engine's
// out-of-memory handler; uninstallNewHandler frees the reserve and removes it.
void installNewHandler();
void uninstallNewHandler();
void enableFloatingPointExceptionsOnWindows();

// The text the signal handler reports for a signal number.
const wchar_t* signalText(int signalNumber);
// Whether the emergency reserve is held.
bool holdsEmergencyReserve();

}  // namespace CORE
