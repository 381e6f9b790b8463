// UTF-16 wrappers of system, popen, remote execution and the exec family.
#include "charrt/QzvProcessWrappers.h"

#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace charrt {

namespace {

std::atomic<ExecHook> g_pwExecHook{nullptr};

// Owned UTF-8 copies of UTF-16 texts and the null-terminated vector over them.
struct PwVector {
  std::vector<std::unique_ptr<char[]>> texts;
  std::vector<char*> ptrs;
  bool add(const QZV_UTF16* w, const char* func) {
    const std::size_t n = strlenU16(w);
    std::size_t len = 3 * (n + 1) + 1;  // pairs take 4 bytes, never more than 3 per unit on average
    texts.emplace_back(new char[len]);
    if (nlsui_U2sToUtf8s_checked(texts.back().get(), w, len, __FILE__, __LINE__, func, "args[argno]", "clenMax") >= len)
      return false;
    ptrs.push_back(texts.back().get());
    return true;
  }
  char* const* data() {
    ptrs.push_back(nullptr);
    return ptrs.data();
  }
};

bool pwFromVector(PwVector& v, QZV_UTF16* const* w, const char* func) {
  for (; *w; ++w)
    if (!v.add(*w, func)) return false;
  return true;
}

bool pwFromList(PwVector& v, const QZV_UTF16* first, va_list* ap, const char* func) {
  for (const QZV_UTF16* a = first; a; a = va_arg(*ap, const QZV_UTF16*)) {
    if (v.ptrs.size() + 1 >= MAX_PARAM_NUMBER) {
      nlsui_array_short("MAX_PARAM_NUMBER", func, "args", __FILE__, __LINE__);
      return false;
    }
    if (!v.add(a, func)) return false;
  }
  return true;
}

enum class PwKind { v, ve, vp };

int pwExec(PwKind kind, const char* path, char* const* argv, char* const* envp) {
  if (ExecHook hook = g_pwExecHook.load()) {
    hook(path, argv, envp);
    return -1;
  }
  switch (kind) {
    case PwKind::v:
      ::execv(path, argv);
      break;
    case PwKind::ve:
      ::execve(path, argv, envp);
      break;
    case PwKind::vp:
      ::execvp(path, argv);
      break;
  }
  return -1;
}

}  // namespace

int systemU16(const QZV_UTF16* wstring) {
  if (!wstring) return std::system(nullptr);
  char c[MAX_COMMAND_LN];
  if (nlsui_U2sToUtf8s_checked(c, wstring, MAX_COMMAND_LN, __FILE__, __LINE__, "systemU16", "ccommand",
                               "MAX_COMMAND_LN") >= MAX_COMMAND_LN)
    return -1;
  return std::system(c);
}

std::FILE* popenU16(const QZV_UTF16* wcommand, const QZV_UTF16* wtype) {
  if (!wcommand || !wtype) {
    errno = EINVAL;
    return nullptr;
  }
  char c[MAX_COMMAND_LN];
  char t[MAX_MODE_LN];
  if (nlsui_U2sToUtf8s_checked(c, wcommand, MAX_COMMAND_LN, __FILE__, __LINE__, "popenU16", "ccommand",
                               "MAX_COMMAND_LN") >= MAX_COMMAND_LN ||
      nlsui_U2sToUtf8s_checked(t, wtype, MAX_MODE_LN, __FILE__, __LINE__, "popenU16", "ctype", "MAX_MODE_LN") >=
          MAX_MODE_LN)
    return nullptr;
  return ::popen(c, t);
}

int rexecU16(QZV_UTF16** ahost, int rport, const QZV_UTF16* name, const QZV_UTF16* pass, const QZV_UTF16* cmd,
             int* fd2p) {
  // The caller gives the host in a writable buffer of MAX_HOSTNAME_LN units.
  if (!ahost || !*ahost) {
    errno = EINVAL;
    return -1;
  }
  char c[MAX_COMMAND_LN];
  char h[MAX_HOSTNAME_LN];
  char n[MAX_USER_NAME_LN];
  char p[MAX_PASSWD_LN];
  const auto narrow = [](char* dest, const QZV_UTF16* src, std::size_t len, const char* destName, const char* lenName) {
    return wrapFailed(nlsui_U2sToUtf8s_checked(dest, src, len, __FILE__, __LINE__, "rexecU16", destName, lenName), len);
  };
  if ((cmd && narrow(c, cmd, MAX_COMMAND_LN, "ccmd", "MAX_COMMAND_LN")) ||
      narrow(h, *ahost, MAX_HOSTNAME_LN, "chost", "MAX_HOSTNAME_LN") ||
      (name && narrow(n, name, MAX_USER_NAME_LN, "cname", "MAX_USER_NAME_LN")) ||
      (pass && narrow(p, pass, MAX_PASSWD_LN, "cpass", "MAX_PASSWD_LN")))
    return -1;
  char* host = h;
  const int rc = ::rexec(&host, rport, name ? n : nullptr, pass ? p : nullptr, cmd ? c : nullptr, fd2p);
  if (!host) {
    *ahost = nullptr;
    return rc;
  }
  // rexec gives the host's official name in place of the one passed.
  if (wrapFailed(nlsui_Utf8sToU2s_checked(*ahost, host, MAX_HOSTNAME_LN, __FILE__, __LINE__, "rexecU16", "*ahost",
                                          "MAX_HOSTNAME_LN"),
                 MAX_HOSTNAME_LN))
    return -1;
  return rc;
}

namespace {
// Path and argument list of execl and execle; false (errno set) on failure.
bool pwPathAndList(const QZV_UTF16* wpath, const QZV_UTF16* warg, va_list* ap, char (&path)[MAX_PATH_LN],
                   PwVector& args, const char* func) {
  if (!wpath || !warg) {
    errno = ENOENT;
    return false;
  }
  if (nlsui_U2sToUtf8s_checked(path, wpath, MAX_PATH_LN, __FILE__, __LINE__, func, "cpath", "MAX_PATH_LN") >=
      MAX_PATH_LN)
    return false;
  return pwFromList(args, warg, ap, func);
}
}  // namespace

int vexeclU16(const QZV_UTF16* wpath, const QZV_UTF16* warg, va_list ap) {
  char path[MAX_PATH_LN];
  PwVector args;
  va_list cp;
  va_copy(cp, ap);
  bool ok = pwPathAndList(wpath, warg, &cp, path, args, "vexeclU16");
  va_end(cp);
  if (!ok) return -1;
  return pwExec(PwKind::v, path, args.data(), nullptr);
}

int vexecleU16(const QZV_UTF16* wpath, const QZV_UTF16* warg, va_list ap) {
  char path[MAX_PATH_LN];
  PwVector args;
  va_list cp;
  va_copy(cp, ap);
  bool ok = pwPathAndList(wpath, warg, &cp, path, args, "vexecleU16");
  QZV_UTF16* const* wenv = ok ? va_arg(cp, QZV_UTF16* const*) : nullptr;
  va_end(cp);
  if (!ok) return -1;
  if (!wenv) {
    errno = EINVAL;
    return -1;
  }
  PwVector env;
  if (!pwFromVector(env, wenv, "vexecleU16")) return -1;
  return pwExec(PwKind::ve, path, args.data(), env.data());
}

int vexeclpU16(const QZV_UTF16* wfile, const QZV_UTF16* warg, va_list ap) {
  char file[MAX_PATH_LN];
  const char* fp = nullptr;
  if (wfile) {
    if (nlsui_U2sToUtf8s_checked(file, wfile, MAX_PATH_LN, __FILE__, __LINE__, "vexeclpU16", "cfile", "MAX_PATH_LN") >=
        MAX_PATH_LN)
      return -1;
    fp = file;
  }
  PwVector args;
  va_list cp;
  va_copy(cp, ap);
  bool ok = !warg || pwFromList(args, warg, &cp, "vexeclpU16");
  va_end(cp);
  if (!ok) return -1;
  if (!fp) {
    errno = ENOENT;
    return -1;
  }
  return pwExec(PwKind::vp, fp, args.data(), nullptr);
}

#define PW_VARIADIC(fn, vfn)                               \
  int fn(const QZV_UTF16* w, const QZV_UTF16* warg, ...) { \
    va_list ap;                                            \
    va_start(ap, warg);                                    \
    int r = vfn(w, warg, ap);                              \
    va_end(ap);                                            \
    return r;                                              \
  }
PW_VARIADIC(execlU16, vexeclU16)
PW_VARIADIC(execleU16, vexecleU16)
PW_VARIADIC(execlpU16, vexeclpU16)
PW_VARIADIC(execlU, vexeclU16)
PW_VARIADIC(execleU, vexecleU16)
PW_VARIADIC(execlpU, vexeclpU16)

namespace {
int pwExecVector(PwKind kind, const QZV_UTF16* wpath, QZV_UTF16* const argv[], QZV_UTF16* const wenv[],
                 const char* func) {
  if (!wpath || !argv || (kind == PwKind::ve && !wenv)) {
    errno = kind == PwKind::ve && wpath && argv ? EINVAL : ENOENT;
    return -1;
  }
  char path[MAX_PATH_LN];
  if (nlsui_U2sToUtf8s_checked(path, wpath, MAX_PATH_LN, __FILE__, __LINE__, func, "cpath", "MAX_PATH_LN") >=
      MAX_PATH_LN)
    return -1;
  PwVector args, env;
  if (!pwFromVector(args, argv, func)) return -1;
  if (kind == PwKind::ve && !pwFromVector(env, wenv, func)) return -1;
  return pwExec(kind, path, args.data(), kind == PwKind::ve ? env.data() : nullptr);
}
}  // namespace

int execvU16(const QZV_UTF16* wpath, QZV_UTF16* const argv[]) {
  return pwExecVector(PwKind::v, wpath, argv, nullptr, "execvU16");
}
int execveU16(const QZV_UTF16* wpath, QZV_UTF16* const argv[], QZV_UTF16* const wenv[]) {
  return pwExecVector(PwKind::ve, wpath, argv, wenv, "execveU16");
}
int execvpU16(const QZV_UTF16* wfile, QZV_UTF16* const argv[]) {
  return pwExecVector(PwKind::vp, wfile, argv, nullptr, "execvpU16");
}

void execSetTestHook(ExecHook hook) { g_pwExecHook.store(hook); }

}  // namespace charrt
