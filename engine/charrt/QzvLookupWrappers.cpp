// UTF-16 look-up wrappers over static records.
#include "charrt/QzvLookupWrappers.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(ZFN_HAVE_TIRPC)
#include <rpc/xdr.h>
#endif

namespace charrt {

namespace {

// A text field: null stays null, otherwise converted into its buffer.
bool luText(QZV_UTF16*& field, const char* src, QZV_UTF16* buf, std::size_t len, const char* func, const char* destName,
            const char* lenName) {
  if (!src) {
    field = nullptr;
    return true;
  }
  // On failure field keeps its earlier pointer although buf may have changed, so callers return
  // null instead of the half-filled record.
  if (wrapFailed(nlsui_Utf8sToU2s_checked(buf, src, len, __FILE__, __LINE__, func, destName, lenName), len))
    return false;
  field = buf;
  return true;
}

// A record together with the buffers its text pointers refer to. A result stays valid until the
// next look-up that uses the same record, and nothing here guards it against other threads.
struct LuPasswd {
  passwdU16 rec{};
  QZV_UTF16 name[MAX_PWNAME_LN], passwd[MAX_PWPASSWD_LN], gecos[MAX_PWGECOS_LN], dir[MAX_PWDIR_LN],
      shell[MAX_PWSHELL_LN];
};
// Two records, so a look-up by user id does not overwrite the result of one by name.
LuPasswd g_luPwNam, g_luPwUid;

struct LuHost {
  hostentU16 rec{};
  QZV_UTF16 name[MAX_HOSTNAME_LN];
  QZV_UTF16 aliases[MAX_ALIASES][MAX_HOSTNAME_LN];
  unsigned char addrs[MAX_ADDRESSES][MAX_IPADDR_LN];
};
// Shared by the look-ups by name and by address and by gethostentU16: each overwrites the result
// of the one before.
LuHost g_luHost;

struct LuServ {
  serventU16 rec{};
  QZV_UTF16 name[MAX_SERVNAME_LN];
  QZV_UTF16 aliases[MAX_ALIASES][MAX_SERVNAME_LN];
  QZV_UTF16 proto[MAX_SERVPROTONAME_LN];
};
LuServ g_luServName, g_luServPort;

struct LuGroup {
  groupU16 rec{};
  QZV_UTF16 name[MAX_GRNAME_LN], passwd[MAX_GRPASSWD_LN];
  // The pointer array behind gr_mem; its entries point into the rows of mem, and a null entry ends
  // the list.
  QZV_UTF16* memAddr[MAX_GRMEMBERS];
  QZV_UTF16 mem[MAX_GRMEMBERS][MAX_GRMEM_LN];
};
LuGroup g_luGroup;

QZV_UTF16 g_luPass[MAX_PASSWD_LN];
direntU16 g_luDirent;

// A UTF-16 argument into a UTF-8 buffer; false when it does not fit.
template <std::size_t N>
bool luArg(char (&buf)[N], const QZV_UTF16* src, const char*& out, const char* func, const char* destName,
           const char* lenName) {
  // Null passes through as a success with out null, so each caller decides whether a missing
  // argument is an error.
  if (!src) {
    out = nullptr;
    return true;
  }
  if (nlsui_U2sToUtf8s_checked(buf, src, N, __FILE__, __LINE__, func, destName, lenName) >= N) return false;
  out = buf;
  return true;
}

}  // namespace

// Null from the C library passes straight through, leaving errno as the look-up set it. byUid
// selects the record and the function name given in error reports. One field that does not convert
// fails the whole look-up.
passwdU16* convertToPasswdU16(const struct passwd* c, bool byUid) {
  if (!c) return nullptr;
  LuPasswd& s = byUid ? g_luPwUid : g_luPwNam;
  const char* f = byUid ? "getpwuidU16" : "getpwnamU16";
  if (!luText(s.rec.pw_name, c->pw_name, s.name, MAX_PWNAME_LN, f, "pw_name_buf", "MAX_PWNAME_LN") ||
      !luText(s.rec.pw_passwd, c->pw_passwd, s.passwd, MAX_PWPASSWD_LN, f, "pw_passwd_buf", "MAX_PWPASSWD_LN"))
    return nullptr;
  s.rec.pw_uid = c->pw_uid;
  s.rec.pw_gid = c->pw_gid;
  if (!luText(s.rec.pw_gecos, c->pw_gecos, s.gecos, MAX_PWGECOS_LN, f, "pw_gecos_buf", "MAX_PWGECOS_LN") ||
      !luText(s.rec.pw_dir, c->pw_dir, s.dir, MAX_PWDIR_LN, f, "pw_dir_buf", "MAX_PWDIR_LN") ||
      !luText(s.rec.pw_shell, c->pw_shell, s.shell, MAX_PWSHELL_LN, f, "pw_shell_buf", "MAX_PWSHELL_LN"))
    return nullptr;
  return &s.rec;
}

passwdU16* getpwnamU16(const QZV_UTF16* name) {
  // Tested here because luArg accepts null and would pass it on to getpwnam.
  if (!name) {
    errno = EINVAL;
    return nullptr;
  }
  char buf[MAX_PWNAME_LN];
  const char* c = nullptr;
  if (!luArg(buf, name, c, "getpwnamU16", "cname", "MAX_PWNAME_LN")) return nullptr;
  return convertToPasswdU16(::getpwnam(c), false);
}

passwdU16* getpwuidU16(uid_t uid) { return convertToPasswdU16(::getpwuid(uid), true); }

// Copies the C library's static record into g_luHost. Names are converted, addresses copied as raw
// bytes. Error reports carry the name gethostbynameU16 for all three callers.
hostentU16* convertToHostentU16(const struct hostent* c) {
  if (!c) return nullptr;
  const char* f = "gethostbynameU16";
  LuHost& s = g_luHost;
  if (!luText(s.rec.h_name, c->h_name, s.name, MAX_HOSTNAME_LN, f, "h_name_buf", "MAX_HOSTNAME_LN")) return nullptr;
  std::size_t i = 0;
  // Each entry is taken before the array's bound is checked, so a last entry
  // that does not convert is reported as such.
  for (; c->h_aliases && c->h_aliases[i]; ++i) {
    if (!luText(s.rec.h_aliases[i], c->h_aliases[i], s.aliases[i], MAX_HOSTNAME_LN, f,
                "&h_aliases_buf[i*MAX_HOSTNAME_LN]", "MAX_HOSTNAME_LN"))
      return nullptr;
    // Index MAX_ALIASES - 1 is kept for the closing null, so a list that has an entry there is
    // refused. With a bound of 4, three aliases pass and a fourth fails.
    if (i == MAX_ALIASES - 1) {
      nlsui_array_short("MAX_ALIASES", f, "h_aliases_buf", __FILE__, __LINE__);
      return nullptr;
    }
  }
  s.rec.h_aliases[i] = nullptr;
  // One length applies to all addresses of the record, so it is checked once before any copy. The
  // sign comes first, because the cast would hide a negative value.
  if (c->h_length < 0 || static_cast<std::size_t>(c->h_length) > MAX_IPADDR_LN) {
    nlsui_array_short("MAX_IPADDR_LN", f, "h_length", __FILE__, __LINE__);
    return nullptr;
  }
  i = 0;
  for (; c->h_addr_list && c->h_addr_list[i]; ++i) {
    // Binary data in network byte order (4 bytes for IPv4), hence no text conversion.
    std::memcpy(s.addrs[i], c->h_addr_list[i], static_cast<std::size_t>(c->h_length));
    s.rec.h_addr_list[i] = s.addrs[i];
    // Same rule as for the aliases: the last index is needed for the closing null.
    if (i == MAX_ADDRESSES - 1) {
      nlsui_array_short("MAX_ADDRESSES", f, "h_addr_list_buf", __FILE__, __LINE__);
      return nullptr;
    }
  }
  s.rec.h_addr_list[i] = nullptr;
  s.rec.h_addrtype = c->h_addrtype;
  s.rec.h_length = c->h_length;
  return &s.rec;
}

// Null can mean a null or unconvertible name as well as a failed look-up; the resolver reports the
// latter through h_errno, not errno.
hostentU16* gethostbynameU16(const QZV_UTF16* wname) {
  char buf[MAX_HOSTNAME_LN];
  const char* c = nullptr;
  if (!luArg(buf, wname, c, "gethostbynameU16", "cname", "MAX_HOSTNAME_LN")) return nullptr;
  if (!c) {
    errno = EINVAL;
    return nullptr;
  }
  return convertToHostentU16(::gethostbyname(c));
}

// addr is a binary address of len bytes, not text, so the arguments go through unconverted.
hostentU16* gethostbyaddrU16(const void* addr, socklen_t len, int type) {
  return convertToHostentU16(::gethostbyaddr(addr, len, type));
}

// Steps through the host database; copy what is needed before asking for the next entry.
hostentU16* gethostentU16() { return convertToHostentU16(::gethostent()); }

// Works like convertToHostentU16, but with a separate record for each kind of look-up, so a result
// by name outlives a later look-up by port.
serventU16* convertToServentU16(const struct servent* c, bool byPort) {
  if (!c) return nullptr;
  LuServ& s = byPort ? g_luServPort : g_luServName;
  const char* f = byPort ? "getservbyportU16" : "getservbynameU16";
  if (!luText(s.rec.s_name, c->s_name, s.name, MAX_SERVNAME_LN, f, "s_name_buf", "MAX_SERVNAME_LN")) return nullptr;
  std::size_t i = 0;
  for (; c->s_aliases && c->s_aliases[i]; ++i) {
    if (!luText(s.rec.s_aliases[i], c->s_aliases[i], s.aliases[i], MAX_SERVNAME_LN, f,
                "&s_aliases_buf[i * MAX_SERVNAME_LN]", "MAX_SERVNAME_LN"))
      return nullptr;
    if (i == MAX_ALIASES - 1) {
      nlsui_array_short("MAX_ALIASES", f, "s_aliases_buf", __FILE__, __LINE__);
      return nullptr;
    }
  }
  s.rec.s_aliases[i] = nullptr;
  if (!luText(s.rec.s_proto, c->s_proto, s.proto, MAX_SERVPROTONAME_LN, f, "s_proto_buf", "MAX_SERVPROTONAME_LN"))
    return nullptr;
  // Kept in network byte order as the C library delivers it: port 80 reads as 20,480 on a
  // little-endian machine until ntohs is applied.
  s.rec.s_port = c->s_port;
  return &s.rec;
}

serventU16* getservbynameU16(const QZV_UTF16* wname, const QZV_UTF16* wproto) {
  char nb[MAX_SERVNAME_LN], pb[MAX_SERVPROTONAME_LN];
  const char *n = nullptr, *p = nullptr;
  if (!luArg(nb, wname, n, "getservbynameU16", "cname", "MAX_SERVNAME_LN") ||
      !luArg(pb, wproto, p, "getservbynameU16", "cproto", "MAX_SERVPROTONAME_LN"))
    return nullptr;
  // Only the name is required. A null protocol goes on to getservbyname, where it matches any
  // protocol.
  if (!n) {
    errno = EINVAL;
    return nullptr;
  }
  return convertToServentU16(::getservbyname(n, p), false);
}

// port must be in network byte order, such as htons(80). A null protocol matches any.
serventU16* getservbyportU16(int port, const QZV_UTF16* proto) {
  char pb[MAX_SERVPROTONAME_LN];
  const char* p = nullptr;
  if (!luArg(pb, proto, p, "getservbyportU16", "cproto", "MAX_SERVPROTONAME_LN")) return nullptr;
  return convertToServentU16(::getservbyport(port, p), true);
}

groupU16* convertToGroupU16(const struct group* c) {
  if (!c) return nullptr;
  LuGroup& s = g_luGroup;
  const char* f = "getgrgidU16";
  if (!luText(s.rec.gr_name, c->gr_name, s.name, MAX_GRNAME_LN, f, "gr_name_buf", "MAX_GRNAME_LN") ||
      !luText(s.rec.gr_passwd, c->gr_passwd, s.passwd, MAX_GRPASSWD_LN, f, "gr_passwd_buf", "MAX_GRPASSWD_LN"))
    return nullptr;
  s.rec.gr_mem = s.memAddr;
  // The loop is left with success only at the closing null, which needs a slot of its own. Thus at
  // most MAX_GRMEMBERS - 1 members fit; a longer list runs out of the loop into the error below.
  for (std::size_t i = 0; i < MAX_GRMEMBERS; ++i) {
    if (!c->gr_mem || !c->gr_mem[i]) {
      s.memAddr[i] = nullptr;
      s.rec.gr_gid = c->gr_gid;
      return &s.rec;
    }
    if (!luText(s.memAddr[i], c->gr_mem[i], s.mem[i], MAX_GRMEM_LN, f, "&gr_mem_buf[i * MAX_GRMEM_LN]", "MAX_GRMEM_LN"))
      return nullptr;
  }
  nlsui_array_short("MAX_GRMEMBERS", f, "gr_mem_buf", __FILE__, __LINE__);
  return nullptr;
}

groupU16* getgrgidU16(gid_t gid) { return convertToGroupU16(::getgrgid(gid)); }

int unameU(utsnameU* wname) {
  if (!wname) {
    errno = EFAULT;
    return -1;
  }
  struct utsname u;
  if (::uname(&u) != 0) return -1;
  // The three arrays are matched by index, so their order must stay the same. A failed conversion
  // returns -1 with the earlier fields already written.
  const char* src[5] = {u.sysname, u.nodename, u.release, u.version, u.machine};
  QZV_UC* dst[5] = {wname->sysname, wname->nodename, wname->release, wname->version, wname->machine};
  const char* names[5] = {"wname->sysname", "wname->nodename", "wname->release", "wname->version", "wname->machine"};
  for (int i = 0; i < 5; ++i)
    if (wrapFailed(nlsui_Utf8sToU2s_checked(dst[i], src[i], QZV_SYS_NMLN, __FILE__, __LINE__, "unameU16", names[i],
                                            "QZV_SYS_NMLN"),
                   QZV_SYS_NMLN))
      return -1;
  return 0;
}

QZV_UTF16* getpassU16(const QZV_UTF16* promptU) {
  char buf[MAX_PROMPT_LN];
  const char* p = nullptr;
  if (!luArg(buf, promptU, p, "getpassU16", "promptC", "MAX_PROMPT_LN")) return nullptr;
  // A null prompt is shown as an empty one. getpass returns its own static buffer, so the answer
  // is converted into g_luPass, which the next call overwrites.
  const char* answer = ::getpass(p ? p : "");
  if (!answer) return nullptr;
  bool ok = !wrapFailed(nlsui_Utf8sToU2s_checked(g_luPass, answer, MAX_PASSWD_LN, __FILE__, __LINE__, "getpassU16",
                                                 "passU", "MAX_PASSWD_LN"),
                        MAX_PASSWD_LN);
  return ok ? g_luPass : nullptr;
}

DIR* opendirU16(const QZV_UTF16* wdir_name) {
  char buf[MAX_PATH_LN];
  const char* p = nullptr;
  if (!luArg(buf, wdir_name, p, "opendirU16", "cdir_name", "MAX_PATH_LN")) return nullptr;
  if (!p) {
    // luArg lets null through, so it is turned away here before it reaches opendir.
    errno = ENOENT;
    return nullptr;
  }
  return ::opendir(p);
}

direntU16* readdirU16(DIR* dirp) {
  if (!dirp) {
    errno = EBADF;
    return nullptr;
  }
  struct dirent64* d = ::readdir64(dirp);
  // Null stands for the end of the directory as well as for an error. To tell them apart, a caller
  // sets errno to 0 before the call and looks at it afterwards.
  if (!d) return nullptr;
  // Only the inode number and the name are carried over. The entry is shared by all streams, so
  // reading another directory overwrites it too.
  g_luDirent.d_ino = static_cast<ino_t>(d->d_ino);
  if (wrapFailed(nlsui_Utf8sToU2s_checked(g_luDirent.d_name, d->d_name, MAX_PATH_LN, __FILE__, __LINE__, "readdirU16",
                                          "w_rc.d_name", "MAX_PATH_LN"),
                 MAX_PATH_LN))
    return nullptr;
  return &g_luDirent;
}

int readdir_rU16(DIR* dirp, direntU16* entry, direntU16** result) {
  if (!dirp || !entry) return EBADF;
  // readdir on a stream of the caller's own is safe (the C library's
  // readdir_r is deprecated for that reason).
  errno = 0;
  struct dirent64* d = ::readdir64(dirp);
  if (!d) {
    // errno was cleared before the read, so a nonzero value means a real error, returned with
    // *result untouched. Zero means the end: *result becomes null and the call succeeds.
    if (errno != 0) return errno;
    if (result) *result = nullptr;
    return 0;
  }
  entry->d_ino = static_cast<ino_t>(d->d_ino);
  if (wrapFailed(nlsui_Utf8sToU2s_checked(entry->d_name, d->d_name, MAX_PATH_LN, __FILE__, __LINE__, "readdir_rU16",
                                          "entry->d_name", "MAX_PATH_LN"),
                 MAX_PATH_LN))
    return errno;
  if (result) *result = entry;
  return 0;
}

// Fixed at build time; lets a caller find out beforehand whether xdr_stringU16 can work.
bool xdrAvailable() {
#if defined(ZFN_HAVE_TIRPC)
  return true;
#else
  return false;
#endif
}

int xdr_stringU16(__rpc_xdr* xdrs, QZV_UTF16** sp, unsigned int maxsize) {
#if defined(ZFN_HAVE_TIRPC)
  if (!xdrs || !sp) return 0;
  if (xdrs->x_op == XDR_ENCODE) {
    if (!*sp) return 0;
    std::size_t n = 0;
    while ((*sp)[n]) ++n;
    // One UTF-16 unit takes at most 3 bytes in UTF-8, and the check uses this worst case: ten
    // units need a maxsize of at least 30, even for plain ASCII.
    if (3 * n > maxsize) return 0;
    // For 5 units len is 16 and the buffer 17 bytes, enough for 15 bytes of text and the
    // terminator.
    std::size_t len = 3 * n + 1;
    char* chbuffer = static_cast<char*>(std::malloc(len + 1));  // a pair takes 4 bytes: fits in 6
    if (!chbuffer) return 0;
    if (nlsui_U2sToUtf8s_checked(chbuffer, *sp, len + 1, __FILE__, __LINE__, "xdr_stringU16", "chbuffer", "str_sz1+1") >
        len) {
      std::free(chbuffer);
      return 0;
    }
    int r = ::xdr_string(xdrs, &chbuffer, maxsize);
    // Encoding only reads the buffer, so it is released here whether or not the transfer worked.
    std::free(chbuffer);
    return r ? 1 : 0;
  }
  if (xdrs->x_op == XDR_DECODE) {
    // Starting from null makes xdr_string allocate the text itself; xdr_free releases it below on
    // success and failure alike.
    char* text = nullptr;
    if (!::xdr_string(xdrs, &text, maxsize)) return 0;
    // The byte count is enough as a unit count, because UTF-8 never takes fewer bytes than UTF-16
    // takes units: a 4-byte character becomes two units.
    std::size_t n = std::strlen(text) + 1;
    int ok = 1;
    // With *sp null, a new buffer is allocated, stored only after a successful conversion, and
    // then freed by the caller. Otherwise *sp must have room for the decoded text and its
    // terminator, up to maxsize + 1 units.
    if (!*sp) {
      auto* w = static_cast<QZV_UTF16*>(std::malloc(n * sizeof(QZV_UTF16)));
      if (!w || wrapFailed(nlsui_Utf8sToU2s_checked(w, text, n, __FILE__, __LINE__, "xdr_stringU16", "wch_buffer",
                                                    "str_sz2+1"),
                           n)) {
        std::free(w);
        ok = 0;
      } else {
        *sp = w;
      }
    } else if (wrapFailed(
                   nlsui_Utf8sToU2s_checked(*sp, text, n, __FILE__, __LINE__, "xdr_stringU16", "*sp", "str_sz2+1"),
                   n)) {
      ok = 0;
    }
    ::xdr_free(reinterpret_cast<xdrproc_t>(::xdr_string), reinterpret_cast<char*>(&text));
    return ok;
  }
  return 0;
#else
  (void)xdrs;
  (void)sp;
  (void)maxsize;
  if (u16TraceAbove(NlsuiTraceLevel::none))
    u16_traceMsg("xdr_stringU16: not available (built without the XDR library libtirpc)", __FILE__, __LINE__, 1);
  // The return value 0 is the same as for a failed transfer; ENOSYS marks the missing support.
  errno = ENOSYS;
  return 0;
#endif
}

}  // namespace charrt
