// System log writer over the generated message catalogue.
#include "charrt/QzvSyslog.h"

#include <syslog.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charrt/QzvPrintfU16.h"
#include "charrt/QzvSingleByte.h"
#include "charrt/QzvWrapText.h"

namespace charrt {

namespace {

// Parameter names are matched unit for unit with syslEquals, so case matters.
const QZV_UTF16 syslKActiveParam[] = u"tamv/unix_syslog/active";
const QZV_UTF16 syslKFacilityParam[] = u"tamv/unix_syslog/facility";

struct syslFacility {
  const char16_t* name;
  int code;
};
// The codes already sit above the three priority bits: LOG_LOCAL0 is facility 16, stored as 16 * 8
// = 128. WriteSyslog can therefore OR a priority straight into them.
const syslFacility syslKFacilities[] = {
    {u"LOG_LOCAL0", 128}, {u"LOG_LOCAL1", 136}, {u"LOG_LOCAL2", 144}, {u"LOG_LOCAL3", 152}, {u"LOG_LOCAL4", 160},
    {u"LOG_LOCAL5", 168}, {u"LOG_LOCAL6", 176}, {u"LOG_LOCAL7", 184}, {u"LOG_AUTH", 32},    {u"LOG_AUTHPRIV", 80},
    {u"LOG_CRON", 72},    {u"LOG_DAEMON", 24},  {u"LOG_FTP", 88},     {u"LOG_KERN", 0},     {u"LOG_LPR", 48},
    {u"LOG_MAIL", 16},    {u"LOG_NEWS", 56},    {u"LOG_SYSLOG", 40},  {u"LOG_USER", 8},     {u"LOG_UUCP", 64},
};

// openlog keeps the pointer it is given instead of copying the text, so the identity needs static
// storage and must stay in place while the log is in use.
char g_syslSyslogName[256] = {0};
std::atomic<bool> g_syslActive{false};
std::atomic<int> g_syslFacility{LOG_LOCAL0};
std::atomic<bool> g_syslInitialized{false};
std::atomic<bool (*)()> g_syslInsideSigHandler{nullptr};
std::atomic<SyslSink> g_syslSink{nullptr};
bool g_syslFirstWrite = true;

// Predefined parameters a to z (62 units each); the writer's and the formatter's.
struct syslParams {
  QZV_UTF16 v[26][64];
  void clear() { std::memset(v, 0, sizeof v); }
};
// Two separate sets, so formatting a message for display does not use up parameters that are
// waiting for the next written one.
syslParams g_syslWriterParams{};
syslParams g_syslFormatParams{};

// Orders by plain unit value. The binary search in syslLookup depends on the catalogue being
// sorted in exactly this order.
int syslCmpU16(const QZV_UTF16* a, const QZV_UTF16* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

bool syslEquals(const QZV_UTF16* a, const char16_t* b) { return syslCmpU16(a, b) == 0; }

// Binary search over the half-open range [lo, hi); null for a null or unknown id.
const SYSLOG_SEVERITY* syslLookup(const QZV_UTF16* id) {
  if (!id) return nullptr;
  int lo = 0, hi = syslog_severity_count;  // the closing empty entry is never a match
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int c = syslCmpU16(syslog_severity[mid].syslid, id);
    if (c == 0) return &syslog_severity[mid];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

// Parameter check (and setting when set is true); 0 or -1.
int syslCheckParam(const QZV_UTF16* name, const QZV_UTF16* value, bool set) {
  if (!name || !value) return -1;
  if (syslEquals(name, syslKActiveParam)) {
    bool on = false;
    if (syslEquals(value, u"true") || syslEquals(value, u"TRUE") || syslEquals(value, u"1"))
      on = true;
    else if (syslEquals(value, u"false") || syslEquals(value, u"FALSE") || syslEquals(value, u"0"))
      on = false;
    else
      return -1;
    if (set) g_syslActive.store(on);
  } else if (syslEquals(name, syslKFacilityParam)) {
    const syslFacility* found = nullptr;
    for (const syslFacility& f : syslKFacilities)
      if (syslEquals(value, f.name)) {
        found = &f;
        break;
      }
    if (!found) return -1;
    if (set) g_syslFacility.store(found->code);
  } else {
    return -1;
  }
  // Comes after the stores so that openlog sees the new facility. While the switch is off nothing
  // is opened; turning it on later opens the log with the facility stored by then.
  if (g_syslActive.load()) openlog(g_syslSyslogName, LOG_PID, g_syslFacility.load());
  return 0;
}

// The && chain stops at the first difference, so an id shorter than three units is not read past
// its terminator.
bool syslStartsE0A(const QZV_UTF16* p) { return p[0] == u'E' && p[1] == u'0' && p[2] == u'A'; }

// Looks at no more than max units, so data that fills the whole limit needs no terminator.
std::size_t syslLenMax(const QZV_UTF16* s, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// The first letter of each "&" field picks the slot: "aFoo&bBar" puts "Foo" in slot a and "Bar" in
// slot b. Slots not named keep their text, so several E0A messages add up until the set is
// cleared.
void syslSetParams(const QZV_UTF16* pdata, syslParams& params) {
  std::u16string copy(pdata, syslLenMax(pdata, kSyslDataMax));
  std::size_t pos = 0;
  // pos may equal the size after a closing "&"; substr then gives an empty field, which is
  // skipped.
  while (pos <= copy.size()) {
    std::size_t amp = copy.find(u'&', pos);
    std::u16string field = copy.substr(pos, amp == std::u16string::npos ? std::u16string::npos : amp - pos);
    if (!field.empty() && field[0] >= u'a' && field[0] <= u'z') {
      QZV_UTF16* slot = params.v[field[0] - u'a'];
      // Data of 64 units leaves up to 63 after the letter; the cut at 62 keeps the slot and its
      // terminator within 64 units.
      std::size_t n = std::min<std::size_t>(field.size() - 1, 62);
      std::memcpy(slot, field.data() + 1, n * sizeof(QZV_UTF16));
      slot[n] = 0;
    }
    if (amp == std::u16string::npos) break;
    pos = amp + 1;
  }
}

// The insert table of one message; the texts live in this object.
struct syslInserts {
  // Each data unit becomes a string of its own, because inserts 1 to 64 address single units.
  QZV_UTF16 units[kSyslDataMax][2];
  std::u16string fields[kSyslInsertCount - 90];
  // The pointers lead into this object and into params, so the table is valid only while both live
  // and params is unchanged. A copied object would still point into the first one.
  const QZV_UTF16* table[kSyslInsertCount];
  syslInserts(const QZV_UTF16* pdata, const syslParams& params, int maxFields) {
    static const QZV_UTF16 kEmpty[1] = {0};
    // Entries that are not filled below stay empty strings, so the formatter finds no null here.
    for (const QZV_UTF16*& t : table) t = kEmpty;
    std::size_t n = syslLenMax(pdata, kSyslDataMax);
    for (std::size_t i = 0; i < kSyslDataMax; ++i) {
      units[i][0] = i < n ? pdata[i] : 0;
      units[i][1] = 0;
      table[i] = units[i];
    }
    // Table index is insert number minus one: index 64 is "%65" (a) and index 89 is "%90" (z).
    for (int i = 0; i < 26; ++i) table[64 + i] = params.v[i];
    std::u16string data(pdata, n);
    std::size_t pos = 0;
    int k = 0;
    // For "AB&C", inserts 1 to 4 are "A", "B", "&" and "C", 91 is "AB" and 92 is "C". With
    // maxFields 8 at most nine fields are set, 91 to 99. 64 units hold at most 65 fields, so the
    // array of 70 is enough.
    while (k < maxFields + 1 && k < static_cast<int>(sizeof fields / sizeof fields[0])) {
      std::size_t amp = data.find(u'&', pos);
      fields[k] = data.substr(pos, amp == std::u16string::npos ? std::u16string::npos : amp - pos);
      table[90 + k] = fields[k].c_str();
      ++k;
      if (amp == std::u16string::npos) break;
      pos = amp + 1;
    }
  }
};

bool syslIsTrailing(QZV_UTF16 u, bool allWhite) {
  return u == u'\r' || u == u'\n' || (allWhite && (u == u'\t' || u == u' '));
}

}  // namespace

// Copies the catalogue text and replaces each numbered insert. Output is cut at outlen - 1 units
// and always terminated; an unknown id gives an empty text and length 0.
int SimpleFormatMessage(const QZV_UTF16* id, QZV_UTF16* outbuf, std::size_t outlen, const QZV_UTF16* const* inserts) {
  if (!outbuf || outlen == 0) return 0;
  const SYSLOG_SEVERITY* e = syslLookup(id);
  if (!e) {
    outbuf[0] = 0;
    return 0;
  }
  std::size_t o = 0;
  const std::size_t cap = outlen - 1;
  for (const QZV_UTF16* p = e->format; *p && o < cap;) {
    if (*p != u'%') {
      outbuf[o++] = *p++;
      continue;
    }
    ++p;
    if (*p == u'%') {
      outbuf[o++] = u'%';
      ++p;
      continue;
    }
    if (*p < u'0' || *p > u'9') continue;  // a stray "%" is dropped
    long n = 0;
    while (*p >= u'0' && *p <= u'9') {
      // Stops growing once n reaches 100000, so a long digit run cannot overflow; the remaining
      // digits are still consumed.
      if (n < 100000) n = n * 10 + (*p - u'0');
      ++p;
    }
    // Tests for the end at each step, so a text that breaks off after the number is not overrun.
    for (int skip = 0; skip < 3 && *p; ++skip) ++p;  // "!s!"
    if (n >= 1 && n <= kSyslInsertCount && inserts && inserts[n - 1]) {
      for (const QZV_UTF16* s = inserts[n - 1]; *s && o < cap; ++s) outbuf[o++] = *s;
    }
  }
  outbuf[o] = 0;
  return static_cast<int>(o);
}

int getseverity(const QZV_UTF16* syslid) {
  const SYSLOG_SEVERITY* e = syslLookup(syslid);
  return e ? e->severity : 1;
}

const QZV_UTF16* getformat(const QZV_UTF16* syslid) {
  const SYSLOG_SEVERITY* e = syslLookup(syslid);
  return e ? e->format : nullptr;
}

// Has the signature qsort and bsearch expect, and gives the same order as syslLookup.
int severitycmp(const void* a, const void* b) {
  return syslCmpU16(static_cast<const SYSLOG_SEVERITY*>(a)->syslid, static_cast<const SYSLOG_SEVERITY*>(b)->syslid);
}

// The identity is built first because setting a parameter may already call openlog with it. The
// facility goes before the switch, so that activation opens the log with the right one.
int SyslInit(const QZV_UTF16* pSysname, const QZV_UTF16* pSysno, const QZV_UTF16* pFacility, const QZV_UTF16* pActive) {
  if (!pFacility || !pActive) return -1;
  // The identity in 256 units (so at most 255 of them), then as 7-bit text.
  QZV_UTF16 id[256] = {0};
  snprintfU16(id, sizeof id / sizeof id[0], u"QZV%s_%s", pSysname ? pSysname : u"###", pSysno ? pSysno : u"##");
  id[255] = 0;
  // "#" for a unit without a 7-bit form, counted in the A7 error counter
  const QZV_A7* seven = UcsToA7sVola(id);
  std::size_t k = 0;
  // A null conversion result leaves the identity empty; a long one is cut at 255 characters.
  for (; seven && seven[k] && k < sizeof g_syslSyslogName - 1; ++k) g_syslSyslogName[k] = seven[k];
  g_syslSyslogName[k] = 0;
  if (SyslSetParam(syslKFacilityParam, pFacility) != 0) return -1;
  if (SyslSetParam(syslKActiveParam, pActive) != 0) return -1;
  // Set last: after a first call that fails, WriteSyslog stays silent.
  g_syslInitialized.store(true);
  return 0;
}

int SyslSetParam(const QZV_UTF16* name, const QZV_UTF16* value) { return syslCheckParam(name, value, true); }
int SyslTestParam(const QZV_UTF16* name, const QZV_UTF16* value) { return syslCheckParam(name, value, false); }
void SyslSetSigActiveCB(bool (*function)()) { g_syslInsideSigHandler.store(function); }

void WriteSyslog(const QZV_UTF16* ptype, const QZV_UTF16* pdata, int priority) {
  if (!g_syslInitialized.load()) return;
  bool (*sig)() = g_syslInsideSigHandler.load();
  // syslog and the string allocations below may not be used inside a signal handler, so the
  // message is dropped there.
  if (sig && sig()) return;
  if (priority != LOG_ERR && priority != LOG_WARNING && priority != LOG_INFO) return;
  if (!ptype || !pdata || !g_syslActive.load()) return;
  if (g_syslFirstWrite) {
    g_syslWriterParams.clear();
    g_syslFirstWrite = false;
  }
  if (syslStartsE0A(ptype)) {
    syslSetParams(pdata, g_syslWriterParams);
    // Returns without clearing, since the parameters are meant for the next message.
    return;
  }
  syslInserts ins(pdata, g_syslWriterParams, kSyslInsertCount);
  QZV_UTF16 text[192];
  int n = SimpleFormatMessage(ptype, text, 192, ins.table);
  while (n > 0 && syslIsTrailing(text[n - 1], true)) --n;
  text[n] = 0;
  // An unknown id or a text of blanks only writes nothing, but the parameters are still cleared
  // below.
  if (n > 0) {
    std::string raw;
    for (int i = 0; i < 3; ++i) raw.push_back(static_cast<char>(ptype[i]));
    raw.push_back(' ');
    // Three id units, a blank and 188 text units limit the raw line to 192 characters.
    const int units = n < 188 ? n : 188;
    QZV_A7 seven[188];
    UcnToA7n(seven, text, units);  // "#" for a unit without a 7-bit form
    raw.append(seven, static_cast<std::size_t>(units));
    std::string line;
    bool white = false;
    // Each run of white space becomes one blank and other unprintable characters vanish without
    // ending the run: "A", blank, control character, blank, "B" gives "A B". The log entry thus
    // stays on one line.
    for (char c : raw) {
      auto uc = static_cast<unsigned char>(c);
      if (std::isspace(uc)) {
        if (!white) line.push_back(' ');
        white = true;
      } else if (std::isprint(uc)) {
        line.push_back(c);
        white = false;
      }
    }
    // For example LOG_ERR (3) with LOG_LOCAL0 (128) gives 131.
    int prio = priority | g_syslFacility.load();
    if (SyslSink sink = g_syslSink.load())
      sink(prio, line.c_str());
    else
      syslog(prio, "%s", line.c_str());
  }
  g_syslWriterParams.clear();
}

// Works without SyslInit and whatever the active switch says. Unlike WriteSyslog it trims only
// line ends, so closing blanks and tabs stay in the text and in the length.
int FormatSyslogMsg(const QZV_UTF16* ptype, const QZV_UTF16* pdata, std::size_t bufsize, const QZV_UTF16*,
                    QZV_UTF16* outbuf) {
  if (!outbuf || bufsize == 0) return 0;
  outbuf[0] = 0;
  if (!ptype || !pdata) return 0;
  if (syslStartsE0A(ptype)) {
    syslSetParams(pdata, g_syslFormatParams);
    return 0;
  }
  syslInserts ins(pdata, g_syslFormatParams, 8);
  int n = SimpleFormatMessage(ptype, outbuf, bufsize, ins.table);
  while (n > 0 && syslIsTrailing(outbuf[n - 1], false)) --n;
  outbuf[n] = 0;
  g_syslFormatParams.clear();
  return n;
}

const char* SyslName() { return g_syslSyslogName; }
int SyslFacility() { return g_syslFacility.load(); }
bool SyslActive() { return g_syslActive.load(); }
void SyslSetSink(SyslSink sink) { g_syslSink.store(sink); }

}  // namespace charrt
