// UTF-16 wrappers of the C library's command and process-image calls. They run
// commands and programs, so they stay inside the library: none is exported.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "charrt/QzvWrapText.h"

namespace charrt {

// system: a null command asks whether a shell exists.
int systemU16(const QZV_UTF16* wstring);
std::FILE* popenU16(const QZV_UTF16* wcommand, const QZV_UTF16* wtype);
// Remote execution would send the password in clear text: refused with
// errno ENOSYS and -1.
int rexecU16(QZV_UTF16** ahost, int rport, const QZV_UTF16* name, const QZV_UTF16* pass, const QZV_UTF16* cmd,
             int* fd2p);

// Process images: return only on failure, with -1. The variadic forms take a
// null-terminated argument list (at most 63 arguments); execle's form then
// takes the environment vector.
int vexeclU16(const QZV_UTF16* wpath, const QZV_UTF16* warg, va_list ap);
int vexecleU16(const QZV_UTF16* wpath, const QZV_UTF16* warg, va_list ap);
int vexeclpU16(const QZV_UTF16* wfile, const QZV_UTF16* warg, va_list ap);
int execlU16(const QZV_UTF16* wpath, const QZV_UTF16* warg, ...);
int execleU16(const QZV_UTF16* wpath, const QZV_UTF16* warg, ...);
int execlpU16(const QZV_UTF16* wfile, const QZV_UTF16* warg, ...);
int execvU16(const QZV_UTF16* wpath, QZV_UTF16* const argv[]);
int execveU16(const QZV_UTF16* wpath, QZV_UTF16* const argv[], QZV_UTF16* const wenv[]);
int execvpU16(const QZV_UTF16* wfile, QZV_UTF16* const argv[]);

inline int systemU(const QZV_UTF16* s) { return systemU16(s); }
inline std::FILE* popenU(const QZV_UTF16* c, const QZV_UTF16* t) { return popenU16(c, t); }
inline int rexecU(QZV_UTF16** h, int p, const QZV_UTF16* n, const QZV_UTF16* pw, const QZV_UTF16* c, int* fd2p) {
  return rexecU16(h, p, n, pw, c, fd2p);
}
// The U forms of the variadic calls (a variadic call cannot hand its list
// on, so they call the U16 forms' list implementations).
int execlU(const QZV_UTF16* wpath, const QZV_UTF16* warg, ...);
int execleU(const QZV_UTF16* wpath, const QZV_UTF16* warg, ...);
int execlpU(const QZV_UTF16* wfile, const QZV_UTF16* warg, ...);
inline int execvU(const QZV_UTF16* p, QZV_UTF16* const a[]) { return execvU16(p, a); }
inline int execveU(const QZV_UTF16* p, QZV_UTF16* const a[], QZV_UTF16* const e[]) { return execveU16(p, a, e); }
inline int execvpU(const QZV_UTF16* f, QZV_UTF16* const a[]) { return execvpU16(f, a); }

// Test hook: called instead of the exec call with the converted vectors
// (null: the real call).
using ExecHook = int (*)(const char* path, char* const argv[], char* const envp[]);
void execSetTestHook(ExecHook hook);

}  // namespace charrt
