// UTF-16 look-up wrappers: records against the C library's, the limits of
// alias, address and member lists on synthetic records, directory reading,
// uname and the XDR string codec over a memory stream.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "charrt/QzvLookupWrappers.h"
#include "charrt/QzvWrapText.h"

#if __has_include(<rpc/xdr.h>)
#include <rpc/xdr.h>
// Defined only where the RPC header exists. The XDR test uses it to choose between the full round
// trip and the check that the call reports ENOSYS.
#define LOOKUP_TEST_HAS_XDR 1
#endif

namespace lookup_wrappers_test {

using namespace charrt;

namespace {

// Silences the runtime trace (results and errno stay the same).
struct QuietReports {
  // The previous level is kept here and restored by the destructor, so silencing lasts exactly as
  // long as the object.
  NlsuiTraceLevel saved = u16_trace_level;
  QuietReports() { u16_trace_level = NlsuiTraceLevel::none; }
  ~QuietReports() { u16_trace_level = saved; }
};

// Builds the null-terminated pointer list that the C records expect. The pointers refer to the
// strings in store, so store must outlive the list, and the list has to be rebuilt after store
// changes.
std::vector<char*> names(std::vector<std::string>& store) {
  std::vector<char*> v;
  for (auto& s : store) v.push_back(s.data());
  v.push_back(nullptr);
  return v;
}

}  // namespace

TEST(LookupWrappers, UsersAndGroupsAgreeWithTheCLibrary) {
  struct passwd* c = getpwuid(getuid());
  ASSERT_NE(c, nullptr);
  // Copied at once, because the C library may reuse the record's static storage on the next user
  // look-up.
  std::string name = c->pw_name, dir = c->pw_dir;
  passwdU16* w = getpwuidU16(getuid());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(wrapToUtf8(w->pw_name), name);
  EXPECT_EQ(wrapToUtf8(w->pw_dir), dir);
  EXPECT_EQ(w->pw_uid, getuid());
  std::u16string wname = wrapFromUtf8(name.c_str());
  passwdU16* byName = getpwnamU16(wname.c_str());
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->pw_uid, getuid());
  EXPECT_EQ(getpwnamU16(u"zfn_no_such_user_54"), nullptr);
  EXPECT_EQ(getpwnamU16(nullptr), nullptr);
  groupU16* g = getgrgidU16(getgid());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(wrapToUtf8(g->gr_name), getgrgid(getgid())->gr_name);
  // A home directory of 4096 ASCII bytes converts; 4097 fail.
  QuietReports q;
  std::string home(4096, 'h');
  // A copy of the real record with only the home directory replaced, so the length of that field
  // alone decides the result.
  struct passwd fake = *c;
  fake.pw_dir = home.data();
  ASSERT_NE(convertToPasswdU16(&fake, true), nullptr);
  home.push_back('h');
  fake.pw_dir = home.data();
  EXPECT_EQ(convertToPasswdU16(&fake, true), nullptr);
}

TEST(LookupWrappers, ListLimitsOnSyntheticRecords) {
  QuietReports q;
  std::vector<std::string> al;
  // 63 aliases are the most that convert, which leaves the 64th slot for the terminating null
  // checked below.
  for (int i = 0; i < 63; ++i) al.push_back("alias" + std::to_string(i));
  std::vector<char*> aliases = names(al);
  unsigned char addr[17][4] = {};
  std::vector<char*> addrs;
  // The 63 pointers reuse 17 address rows. Only the number of list entries matters for the limit,
  // not whether they differ.
  for (int i = 0; i < 63; ++i) addrs.push_back(reinterpret_cast<char*>(addr[i % 17]));
  addrs.push_back(nullptr);
  std::string hname = "h\xC3\xA9st";
  struct hostent h = {};
  h.h_name = hname.data();
  h.h_aliases = aliases.data();
  h.h_addrtype = AF_INET;
  h.h_length = 4;
  h.h_addr_list = addrs.data();
  hostentU16* w = convertToHostentU16(&h);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(w->h_name), u"h\u00e9st");
  EXPECT_EQ(std::u16string(w->h_aliases[62]), u"alias62");
  EXPECT_EQ(w->h_aliases[63], nullptr);
  EXPECT_EQ(w->h_addr_list[63], nullptr);
  al.push_back("alias63");
  // Adding an entry can move the strings in memory, so the pointer list is built anew before the
  // record uses it.
  aliases = names(al);
  h.h_aliases = aliases.data();
  EXPECT_EQ(convertToHostentU16(&h), nullptr);
  // Back to 63 aliases, so that the next failure can come only from the address list.
  al.pop_back();
  aliases = names(al);
  h.h_aliases = aliases.data();
  addrs.insert(addrs.begin(), reinterpret_cast<char*>(addr[0]));
  h.h_addr_list = addrs.data();
  EXPECT_EQ(convertToHostentU16(&h), nullptr);  // 64 addresses
  addrs.erase(addrs.begin());
  h.h_addr_list = addrs.data();
  unsigned char six[16] = {0x20, 0x01};
  char* sixList[] = {reinterpret_cast<char*>(six), nullptr};
  h.h_addr_list = sixList;
  // 16 bytes, the size of an IPv6 address, are the longest accepted address. The address type is
  // still AF_INET here, so this limit does not depend on it.
  h.h_length = 16;
  ASSERT_NE(convertToHostentU16(&h), nullptr);
  h.h_length = 17;
  EXPECT_EQ(convertToHostentU16(&h), nullptr);
  // Services: a 31-character name converts, 32 do not; 64 aliases fail.
  std::string sname(31, 's'), proto = "tcp";
  std::vector<std::string> sal = {"x"};
  std::vector<char*> saliases = names(sal);
  struct servent s = {};
  s.s_name = sname.data();
  s.s_aliases = saliases.data();
  s.s_port = 4242;
  s.s_proto = proto.data();
  serventU16* ws = convertToServentU16(&s, false);
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws->s_port, 4242);
  EXPECT_EQ(std::u16string(ws->s_proto), u"tcp");
  // 31 characters and the terminator fill 32 units, and one more character no longer fits.
  sname.push_back('s');
  s.s_name = sname.data();
  EXPECT_EQ(convertToServentU16(&s, false), nullptr);
  // Groups: 1023 members convert, 1024 fail.
  std::vector<std::string> mem;
  for (int i = 0; i < 1023; ++i) mem.push_back("m" + std::to_string(i));
  std::vector<char*> members = names(mem);
  std::string gname = "grp", gpass = "x";
  struct group gr = {};
  gr.gr_name = gname.data();
  gr.gr_passwd = gpass.data();
  gr.gr_gid = 77;
  gr.gr_mem = members.data();
  groupU16* wg = convertToGroupU16(&gr);
  ASSERT_NE(wg, nullptr);
  EXPECT_EQ(wg->gr_gid, 77u);
  // The last of 1023 members sits at index 1022, and the null at 1023 ends the list.
  EXPECT_EQ(std::u16string(wg->gr_mem[1022]), u"m1022");
  EXPECT_EQ(wg->gr_mem[1023], nullptr);
  mem.push_back("m1023");
  members = names(mem);
  gr.gr_mem = members.data();
  EXPECT_EQ(convertToGroupU16(&gr), nullptr);
  // Malformed UTF-8 fails the look-up.
  std::string bad = "\xE2\x28\xA1";
  h.h_name = bad.data();
  // The address length goes back to a valid value, so the name is the only thing wrong with the
  // record.
  h.h_length = 4;
  EXPECT_EQ(convertToHostentU16(&h), nullptr);
}

namespace {
std::string g_report;
// Appends by the given length, so a message is collected whole even if it arrives in several
// calls.
void captureReport(const char* text, int len) { g_report.append(text, static_cast<std::size_t>(len)); }
}  // namespace

// A full list whose last entry does not convert fails on that entry: the
// entry is converted before the list's bound is checked, so the report and
// errno are the conversion's (a long name: ENAMETOOLONG, bad UTF-8: EILSEQ).
TEST(LookupWrappers, LastEntryOfAFullListIsConvertedFirst) {
  const NlsuiTraceLevel level = u16_trace_level;
  u16_set_trace_func(&captureReport);
  // Reports have to be switched on here, since the test reads their text.
  u16_trace_level = NlsuiTraceLevel::medium;
  struct Case {
    const char* what;
    int entries;           // list length, the last one as given below
    std::string last;      // the last entry
    const char* array;     // the array the report names
    const char* constant;  // and its bound
    // -1 means that errno is not checked for this case.
    int err;
  };
  const std::string longHost(300, 'a'), longServ(40, 's'), badUtf8 = "\xE2\x28\xA1";
  const std::vector<Case> cases = {
      {"host aliases, long last", 64, longHost, "&h_aliases_buf[i*MAX_HOSTNAME_LN]", "MAX_HOSTNAME_LN", ENAMETOOLONG},
      {"host aliases, fine last", 64, "alias63", "h_aliases_buf", "MAX_ALIASES", -1},
      {"service aliases, long last", 64, longServ, "&s_aliases_buf[i * MAX_SERVNAME_LN]", "MAX_SERVNAME_LN",
       ENAMETOOLONG},
      {"service aliases, bad last", 64, badUtf8, "", "", EILSEQ},
      {"group members, long last", 1024, std::string(80, 'm'), "&gr_mem_buf[i * MAX_GRMEM_LN]", "MAX_GRMEM_LN",
       ENAMETOOLONG},
      {"group members, fine last", 1024, "m1023", "gr_mem_buf", "MAX_GRMEMBERS", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> store;
    // Adds one entry fewer than the list length, 63 or 1023, which is as many as fit. The last
    // entry is thus the first one past the bound.
    for (int i = 0; i + 1 < c.entries; ++i) store.push_back("e" + std::to_string(i));
    store.push_back(c.last);
    std::vector<char*> list = names(store);
    std::string name = "n", proto = "tcp";
    g_report.clear();
    // Cleared for each case, so a value left by the previous one cannot satisfy the check.
    errno = 0;
    const std::string kind(c.what);
    bool failed = false;
    // The start of the description selects the record type: host, service, or otherwise group.
    if (kind.rfind("host", 0) == 0) {
      unsigned char a[4] = {127, 0, 0, 1};
      char* addrs[] = {reinterpret_cast<char*>(a), nullptr};
      struct hostent h = {};
      h.h_name = name.data();
      h.h_aliases = list.data();
      h.h_addrtype = AF_INET;
      h.h_length = 4;
      h.h_addr_list = addrs;
      failed = convertToHostentU16(&h) == nullptr;
    } else if (kind.rfind("service", 0) == 0) {
      struct servent sv = {};
      sv.s_name = name.data();
      sv.s_aliases = list.data();
      sv.s_proto = proto.data();
      failed = convertToServentU16(&sv, true) == nullptr;
    } else {
      struct group gr = {};
      gr.gr_name = name.data();
      // The protocol string only serves as a valid password field here.
      gr.gr_passwd = proto.data();
      gr.gr_mem = list.data();
      failed = convertToGroupU16(&gr) == nullptr;
    }
    EXPECT_TRUE(failed);
    // The malformed UTF-8 case names no array, so it is judged by errno alone. For the long host
    // alias the name has 33 characters, and the cut to 32 drops its closing bracket.
    if (*c.array) {
      // the report's format keeps 32 characters of the array's name
      EXPECT_NE(
          g_report.find("Array " + std::string(c.array).substr(0, 32) + " length " + c.constant + " is too small."),
          std::string::npos)
          << g_report;
    }
    if (c.err != -1) {
      EXPECT_EQ(errno, c.err);
      // Neither list bound may appear in the report. If one did, the bound would have been checked
      // before the last entry was converted.
      for (const char* bound : {"MAX_ALIASES", "MAX_GRMEMBERS"}) {
        EXPECT_EQ(g_report.find(std::string("length ") + bound), std::string::npos) << g_report;
      }
    }
  }
  // Puts back the stderr trace function and the saved level for later tests. Nothing in the loop
  // returns early, so this point is reached even when checks fail.
  u16_set_trace_func(&u16_trace_to_stderr);
  u16_trace_level = level;
}

TEST(LookupWrappers, HostsServicesUnameAndDirectories) {
  hostentU16* h = gethostbynameU16(u"localhost");
  // Whether the name resolves depends on the machine, so a null result is accepted. The service
  // look-up below is treated likewise.
  if (h) {
    EXPECT_NE(h->h_name, nullptr);
    EXPECT_NE(h->h_addr_list[0], nullptr);
  }
  // The port is passed in network byte order, as the C function expects.
  serventU16* s = getservbyportU16(htons(22), u"tcp");
  if (s) {
    EXPECT_EQ(std::u16string(s->s_proto), u"tcp");
  }
  utsnameU u;
  ASSERT_EQ(unameU(&u), 0);
  struct utsname c;
  ASSERT_EQ(uname(&c), 0);
  EXPECT_EQ(wrapToUtf8(u.sysname), c.sysname);
  EXPECT_EQ(wrapToUtf8(u.machine), c.machine);
  char t[] = "/tmp/zfn_lookup_XXXXXX";
  ASSERT_NE(mkdtemp(t), nullptr);
  std::string dir = t;
  // The file name is six bytes of UTF-8, a two-byte and a four-byte character. It comes back as
  // three UTF-16 units, the last two being a surrogate pair.
  std::string f = dir + "/\xC3\xA9\xF0\x9F\x98\x80";
  std::FILE* fp = std::fopen(f.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  std::fclose(fp);
  std::u16string wdir = wrapFromUtf8(dir.c_str());
  DIR* d = opendirU16(wdir.c_str());
  ASSERT_NE(d, nullptr);
  // A set is used because the order of directory entries is not defined.
  std::set<std::u16string> seen;
  while (direntU16* e = readdirU16(d)) seen.insert(e->d_name);
  closedir(d);
  EXPECT_EQ(seen, (std::set<std::u16string>{u".", u"..", u"\u00e9\xD83D\xDE00"}));
  d = opendirU16(wdir.c_str());
  direntU16 entry;
  direntU16* result = nullptr;
  int n = 0;
  while (readdir_rU16(d, &entry, &result) == 0 && result) ++n;
  closedir(d);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(opendirU16(u"/nonexistent/zfn54"), nullptr);
  // The directory must be empty before rmdir can remove it.
  std::remove(f.c_str());
  rmdir(t);
}

TEST(LookupWrappers, XdrStringRoundTrip) {
#if defined(LOOKUP_TEST_HAS_XDR)
  ASSERT_TRUE(xdrAvailable());
  char wire[256];
  XDR enc;
  xdrmem_create(&enc, wire, sizeof wire, XDR_ENCODE);
  std::u16string ten = u"0123456789";
  QZV_UTF16* p = ten.data();
  // The bound is checked against the worst case, 10 units * 3 = 30 bytes, although these digits
  // need only 10. The refused call writes nothing, so the stream position stays 0.
  EXPECT_EQ(xdr_stringU16(&enc, &p, 29), 0);  // three bytes a unit exceed 29
  EXPECT_EQ(xdr_getpos(&enc), 0u);
  EXPECT_EQ(xdr_stringU16(&enc, &p, 30), 1);
  std::u16string pair = u"\u00e9\xD83D\xDE00";
  QZV_UTF16* q = pair.data();
  EXPECT_EQ(xdr_stringU16(&enc, &q, 30), 1);
  unsigned int used = xdr_getpos(&enc);
  xdr_destroy(&enc);
  // The wire carries UTF-8: length 6 (C3 A9 F0 9F 98 80) for the second text.
  EXPECT_EQ(used, 4u + 12u + 4u + 8u);
  XDR dec;
  xdrmem_create(&dec, wire, used, XDR_DECODE);
  // A null pointer asks the decoder to allocate the text, which the caller then frees. With a
  // non-null pointer it writes into the given buffer, as for the second text, whose three units
  // and terminator fit into eight.
  QZV_UTF16* got = nullptr;
  EXPECT_EQ(xdr_stringU16(&dec, &got, 30), 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::u16string(got), ten);
  std::free(got);
  QZV_UTF16 into[8];
  QZV_UTF16* intoP = into;
  EXPECT_EQ(xdr_stringU16(&dec, &intoP, 30), 1);
  EXPECT_EQ(std::u16string(into), pair);
  EXPECT_EQ(xdr_stringU16(&dec, &got, 30), 0);  // stream used up
  xdr_destroy(&dec);
  XDR fr;
  xdrmem_create(&fr, wire, used, XDR_FREE);
  // The call returns 0 on a stream opened with XDR_FREE, so it cannot be used to release a decoded
  // text.
  EXPECT_EQ(xdr_stringU16(&fr, &p, 30), 0);
  xdr_destroy(&fr);
#else
  errno = 0;
  EXPECT_EQ(xdr_stringU16(nullptr, nullptr, 1), 0);
  EXPECT_EQ(errno, ENOSYS);
#endif
}

}  // namespace lookup_wrappers_test
