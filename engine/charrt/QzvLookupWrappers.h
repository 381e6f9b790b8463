// UTF-16 versions of the C library's user, group, host and service look-ups,
// uname, the password prompt, directory reading and the XDR string codec.
// Records are the wrapper's own with UTF-16 texts in static buffers of fixed
// size; lists (aliases, addresses, members) are fixed arrays with a closing
// null entry. A text that does not convert or fill its buffer, or a list
// longer than its array, makes the look-up fail with null.
#pragma once

#include <dirent.h>
#include <grp.h>
#include <netdb.h>
#include <pwd.h>

#include <cstdint>

#include "charrt/QzvWrapText.h"

struct __rpc_xdr;

namespace charrt {

struct passwdU16 {
  QZV_UTF16* pw_name;
  QZV_UTF16* pw_passwd;
  std::uint32_t pw_uid;
  std::uint32_t pw_gid;
  QZV_UTF16* pw_gecos;
  QZV_UTF16* pw_dir;
  QZV_UTF16* pw_shell;
};

struct hostentU16 {
  QZV_UTF16* h_name;
  QZV_UTF16* h_aliases[MAX_ALIASES];
  std::int32_t h_addrtype;
  std::int32_t h_length;
  unsigned char* h_addr_list[MAX_ADDRESSES];
};

struct serventU16 {
  QZV_UTF16* s_name;
  QZV_UTF16* s_aliases[MAX_ALIASES];
  std::int32_t s_port;
  QZV_UTF16* s_proto;
};

struct groupU16 {
  QZV_UTF16* gr_name;
  QZV_UTF16* gr_passwd;
  std::uint64_t gr_gid;
  QZV_UTF16** gr_mem;
};

struct utsnameU {
  QZV_UC sysname[QZV_SYS_NMLN];
  QZV_UC nodename[QZV_SYS_NMLN];
  QZV_UC release[QZV_SYS_NMLN];
  QZV_UC version[QZV_SYS_NMLN];
  QZV_UC machine[QZV_SYS_NMLN];
};

struct direntU16 {
  ino_t d_ino;
  QZV_UTF16 d_name[MAX_PATH_LN];
};

passwdU16* getpwnamU16(const QZV_UTF16* name);
passwdU16* getpwuidU16(uid_t uid);
hostentU16* gethostbynameU16(const QZV_UTF16* wname);
hostentU16* gethostbyaddrU16(const void* addr, socklen_t len, int type);
hostentU16* gethostentU16();
serventU16* getservbynameU16(const QZV_UTF16* wname, const QZV_UTF16* wproto);
serventU16* getservbyportU16(int port, const QZV_UTF16* proto);
groupU16* getgrgidU16(gid_t gid);
int unameU(utsnameU* wname);
QZV_UTF16* getpassU16(const QZV_UTF16* promptU);
DIR* opendirU16(const QZV_UTF16* wdir_name);
direntU16* readdirU16(DIR* dirp);
int readdir_rU16(DIR* dirp, direntU16* entry, direntU16** result);
// XDR string whose text is UTF-16 on this side and UTF-8 on the wire; 1 or 0.
// Without the XDR library in the build: 0 with errno ENOSYS ("not available").
int xdr_stringU16(__rpc_xdr* xdrs, QZV_UTF16** sp, unsigned int maxsize);
bool xdrAvailable();

// The conversions of the C library's records into the shared static records.
hostentU16* convertToHostentU16(const struct hostent* c_rc);
passwdU16* convertToPasswdU16(const struct passwd* c_rc, bool byUid);
serventU16* convertToServentU16(const struct servent* c_rc, bool byPort);
groupU16* convertToGroupU16(const struct group* c_rc);

inline passwdU16* getpwnamU(const QZV_UTF16* n) { return getpwnamU16(n); }
inline passwdU16* getpwuidU(uid_t u) { return getpwuidU16(u); }
inline hostentU16* gethostbynameU(const QZV_UTF16* n) { return gethostbynameU16(n); }
inline hostentU16* gethostbyaddrU(const void* a, socklen_t l, int t) { return gethostbyaddrU16(a, l, t); }
inline hostentU16* gethostentU() { return gethostentU16(); }
inline serventU16* getservbynameU(const QZV_UTF16* n, const QZV_UTF16* p) { return getservbynameU16(n, p); }
inline serventU16* getservbyportU(int port, const QZV_UTF16* p) { return getservbyportU16(port, p); }
inline groupU16* getgrgidU(gid_t g) { return getgrgidU16(g); }
inline QZV_UTF16* getpassU(const QZV_UTF16* p) { return getpassU16(p); }
inline DIR* opendirU(const QZV_UTF16* d) { return opendirU16(d); }
inline direntU16* readdirU(DIR* d) { return readdirU16(d); }
inline int readdir_rU(DIR* d, direntU16* e, direntU16** r) { return readdir_rU16(d, e, r); }

}  // namespace charrt
