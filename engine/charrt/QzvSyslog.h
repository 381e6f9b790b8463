// System log writer: numbered short messages from a fixed catalogue of 2,081
// texts, filled from up to 64 units of message data and written to the
// operating system's log with the configured facility.
#pragma once

#include <cstddef>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

// One catalogue entry: three-unit id, severity 1 to 4, text with inserts
// "%N!s!" (1-64 data units, 65-90 parameters a-z, 91 the data up to the first
// "&", 92 and up the later "&" fields) and "%%".
struct SYSLOG_SEVERITY {
  const QZV_UTF16* syslid;
  int severity;
  const QZV_UTF16* format;
};
// The catalogue (generated from data/syslog_messages.tsv): syslog_severity_count
// entries sorted by id, then one empty entry.
extern const int syslog_severity_count;
extern const SYSLOG_SEVERITY syslog_severity[];

inline constexpr int kSyslInsertCount = 160;  // entries of an insert table
inline constexpr int kSyslDataMax = 64;       // units of message data used

// Identity "QZV<name>_<no>" (null: "###", "##"), facility and active switch;
// 0 or -1.
int SyslInit(const QZV_UTF16* pSysname, const QZV_UTF16* pSysno, const QZV_UTF16* pFacility, const QZV_UTF16* pActive);
// "tamv/unix_syslog/active" ("true", "TRUE", "1" / "false", "FALSE", "0") and
// "tamv/unix_syslog/facility" ("LOG_LOCAL0" ... "LOG_UUCP"); 0 or -1.
int SyslSetParam(const QZV_UTF16* name, const QZV_UTF16* value);
int SyslTestParam(const QZV_UTF16* name, const QZV_UTF16* value);
void SyslSetSigActiveCB(bool (*function)());
// Writes one message (priorities 3, 4 and 6 only; silent refusals).
void WriteSyslog(const QZV_UTF16* ptype, const QZV_UTF16* pdata, int priority);
// Formats one message into outbuf (bufsize units); the length. eventsrc is not used.
int FormatSyslogMsg(const QZV_UTF16* ptype, const QZV_UTF16* pdata, std::size_t bufsize, const QZV_UTF16* eventsrc,
                    QZV_UTF16* outbuf);
// Fills the text of id into outbuf (outlen units) from inserts (kSyslInsertCount
// entries, null ones empty); the length.
int SimpleFormatMessage(const QZV_UTF16* id, QZV_UTF16* outbuf, std::size_t outlen, const QZV_UTF16* const* inserts);
int getseverity(const QZV_UTF16* syslid);
const QZV_UTF16* getformat(const QZV_UTF16* syslid);
int severitycmp(const void* a, const void* b);

// State, for tests and the trace: identity, facility, switches.
const char* SyslName();
int SyslFacility();
bool SyslActive();
// Replaces the call of syslog (null: syslog again); tests install a sink.
using SyslSink = void (*)(int priority, const char* line);
void SyslSetSink(SyslSink sink);

}  // namespace charrt
