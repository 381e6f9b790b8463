/*
 * Holds small helpers for text, numbers, the console, the process priority and the printing of
 * text files. Problems are reported through coreWriteMessage under one unit name, and a function
 * whose report returns then answers null or false. The file printers share readLines, which turns
 * a UTF-8 file into wide lines; printFileIntoTrace builds on printFileIntoStream. Text that
 * CoreStrNAllocateAndCopy takes from the memory manager has to go back through CoreStrNFree.
 */
#include "core_common/CoreUtils.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core_common/CoreConverter.h"
#include "core_common/CoreFileUtils.h"
#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreUtfConverter.h"

namespace CORE {

namespace {
constexpr const char* kUnit = "core_common/core_utils";

// Callers pass a fixed line number, so the number in the message does not move when code above it
// is edited.
void fatal(unsigned long line, const std::wstring& text) {
  coreWriteMessage(MSGMGR_FATAL_LEVEL, kUnit, line, text.c_str());
}

// Prepares raw bytes for a message. They need not end in 0, so the part up to the first 0, or n
// bytes at most, is copied into a string that supplies the terminator the converter needs.
std::wstring utf8Shown(const unsigned char* p, unsigned long n) {
  unsigned long len = 0;
  while (len < n && p[len]) ++len;
  CoreUTF8StringNoMemMgr bytes(p, len);
  return CoreUTF8ToUTF32NoMemMgr(bytes.c_str());
}
}  // namespace

// Only these exact spellings count: "tRUE" or " 1" gives false. The argument must not be null.
bool string2Bool(const wchar_t* s) {
  static const wchar_t* const kTrue[] = {L"X",  L"x",  L"1",  L"true", L"True", L"TRUE",
                                         L"on", L"On", L"ON", L"yes",  L"Yes",  L"YES"};
  for (const wchar_t* t : kTrue)
    if (std::wcscmp(s, t) == 0) return true;
  return false;
}

const wchar_t* bool2String(bool b) { return b ? L"true" : L"false"; }

// Empty pieces are dropped: "a,,b," split at the comma gives "a" and "b".
CoreStringVector split(const CoreString& s, wchar_t separator) {
  CoreStringVector out;
  if (s.empty()) return out;
  CoreSizeType pos = 0;
  for (;;) {
    const CoreSizeType sep = s.find(separator, pos);
    if (sep == CoreString::npos) {
      if (pos < s.size()) out.push_back(s.substr(pos));
      break;
    }
    if (sep > pos) out.push_back(s.substr(pos, sep - pos));
    pos = sep + 1;
    if (pos >= s.size()) break;
  }
  return out;
}

wchar_t* CoreStrlwr(wchar_t* target, unsigned long targetSize, const wchar_t* source) {
  if (!target) {
    fatal(514, std::wstring(L"CoreStrlwr: No target buffer for lower case conversion of \"") + (source ? source : L"") +
                   L"\"");
    return nullptr;
  }
  // An empty source also gives null, without a message and with the target untouched, so null does
  // not always mean an error was reported.
  if (!source || !*source) return nullptr;
  const std::size_t len = std::wcslen(source);
  // The strict comparison keeps room for the terminator: 3 characters need a target of 4. Only A
  // to Z are changed.
  if (len < targetSize) {
    for (std::size_t i = 0; i < len; ++i) {
      const wchar_t c = source[i];
      target[i] = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    target[len] = 0;
    return target;
  }
  std::wostringstream os;
  os << L"CoreStrlwr: Buffer overflow in lower case conversion of \"" << source << L"\"; target buffer size = "
     << targetSize;
  fatal(524, os.str());
  return nullptr;
}

wchar_t* CoreStrcpy(wchar_t* target, unsigned long targetSize, const wchar_t* source) {
  return CoreStrcpyExcpt(target, targetSize, source);
}

wchar_t* CoreStrNAllocateAndCopy(const wchar_t* source, unsigned long maxStringLen, bool bUseMemMgr) {
  if (maxStringLen == 0 || !source) return nullptr;
  const std::size_t limit = maxStringLen < 4294967294UL ? maxStringLen : 4294967294UL;
  const std::size_t n = ::wcsnlen(source, limit);
  wchar_t* text;
  if (bUseMemMgr) {
    // The block is an 8-byte size followed by the text at 4 bytes per character: "abc" takes (3 +
    // 1) * 4 + 8 = 24 bytes.
    const CoreSizeType bytes = (n + 1) * 4 + 8;
    char* block = static_cast<char*>(CoreMemoryManager::get().occupy(bytes));
    std::memcpy(block, &bytes, 8);
    text = reinterpret_cast<wchar_t*>(block + 8);
  } else {
    // This variant has no size in front, so it must be freed with delete[] and never with
    // CoreStrNFree.
    text = new wchar_t[n + 1];
  }
  CoreStrcpyCut(text, n + 1, source);
  return text;
}

// Accepts only text allocated with bUseMemMgr set: it steps back 8 bytes to the start of the block
// and reads there the size that release needs.
void CoreStrNFree(wchar_t* text) {
  if (!text) return;
  char* block = reinterpret_cast<char*>(text) - 8;
  CoreSizeType bytes;
  std::memcpy(&bytes, block, 8);
  CoreMemoryManager::release(block, bytes);
}

wchar_t* Raw2Char(wchar_t* pcTarget, unsigned long nTargetSize, const unsigned char* pcSource,
                  unsigned long nSourceSize) {
  if (!pcTarget) {
    fatal(576, L"Raw2Char: No target buffer for conversion of \"" + utf8Shown(pcSource, nSourceSize) + L"\"");
    return nullptr;
  }
  if (nSourceSize == 0) return nullptr;
  // Two digits per byte plus a terminator: 3 bytes need a target of at least 7 characters.
  if (2 * static_cast<unsigned long long>(nSourceSize) < nTargetSize) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    // Zeroing the whole target also supplies the terminator after the last digit.
    std::wmemset(pcTarget, 0, nTargetSize);
    for (unsigned long i = 0; i < nSourceSize; ++i) {
      pcTarget[2 * i] = kDigits[pcSource[i] >> 4];
      pcTarget[2 * i + 1] = kDigits[pcSource[i] & 15];
    }
    // Returns the position behind the last digit, not the start, so a caller can go on writing
    // there.
    return pcTarget + 2 * nSourceSize;
  }
  std::wostringstream os;
  os << L"Raw2Char: Buffer overflow in conversion of \"" << utf8Shown(pcSource, nSourceSize)
     << L"\"; target buffer size = " << nTargetSize;
  fatal(583, os.str());
  return nullptr;
}

// Turns a decimal text into thousandths: "12.345" becomes 12000 + 345 = 12345. The last three
// characters are taken as the decimals without a check, so the text must end in exactly three
// digits after the point.
CoreInt64 QuantX3ToCI64(const wchar_t* str) {
  const std::size_t n = std::wcslen(str);
  const CoreInt64 frac = n >= 3 ? 100 * (str[n - 3] - L'0') + 10 * (str[n - 2] - L'0') + (str[n - 1] - L'0') : 0;
  const CoreInt64 whole = atoCI64(str) * 1000;
  // The sign is read from the text because a whole part of 0 has lost it: "-0.500" gives 0 - 500 =
  // -500.
  return str[0] == L'-' ? whole - frac : whole + frac;
}

CoreInt128 QuantX3ToCI128(const wchar_t* str) {
  const std::size_t n = std::wcslen(str);
  const CoreInt64 frac = n >= 3 ? 100 * (str[n - 3] - L'0') + 10 * (str[n - 2] - L'0') + (str[n - 1] - L'0') : 0;
  CoreInt128 whole = atoCI128(str);
  whole *= CoreInt64(1000);
  return str[0] == L'-' ? whole - CoreInt128(frac) : whole + CoreInt128(frac);
}

// Limits the value instead of wrapping. The lower bound is -2147483647, so the result is never
// COREINT32_UNDEFINED, which lies one below it.
CoreInt32 reduceTo32Bit(long long i) {
  if (i < COREINT32_MIN) return COREINT32_MIN;
  if (i > COREINT32_MAX) return COREINT32_MAX;
  return static_cast<CoreInt32>(i);
}

double roundSignificantBits(double x, unsigned long long n) {
  // The limit constants and the undefined value pass through unchanged, since rounding would turn
  // them into ordinary numbers. More than 52 bits also leaves x as it is.
  if (n > 52 || x == 0 || x == COREDOUBLE_MIN || x == COREDOUBLE_MAX || x == COREDOUBLE_UNDEFINED) return x;
  // Negative values are rounded as their mirror image, so halves move away from zero on both
  // sides.
  if (x < 0) return -roundSignificantBits(-x, n);
  int e = 0;
  const double m = std::frexp(x, &e);
  if (e - static_cast<long long>(n) < -1021) return x;
  // For x = 5 and n = 2, frexp gives 0.625 and e = 3; floor(0.625 * 4 + 0.5) = 3, times 2^(3 - 2),
  // gives 6.
  return std::floor(m * std::ldexp(1.0, static_cast<int>(n)) + 0.5) * std::ldexp(1.0, e - static_cast<int>(n));
}

CoreString& operator<<(CoreString& s, const double& value) {
  CoreChar buf[64];
  if (CDtoaNoZeros(value, buf, 64, 17)) s += buf;
  return s;
}

void ConvertFilename(CoreString& fileName) { back2fwdSlashes(fileName); }

void sleep(long long milliSeconds) {
  if (milliSeconds < 0) return;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(milliSeconds / 1000);
  // The remainder keeps the nanoseconds below one second, as nanosleep requires: 1500 ms becomes 1
  // s and 500000000 ns.
  ts.tv_nsec = static_cast<long>((milliSeconds % 1000) * 1000000);
  ::nanosleep(&ts, nullptr);
}

// As the order of a sorted container, this makes names that differ only in case the same key.
bool StringCaseLess::operator()(const CoreString& a, const CoreString& b) const {
  return ::wcscasecmp(a.c_str(), b.c_str()) < 0;
}
bool StringCaseLess::operator()(const wchar_t* a, const wchar_t* b) const { return ::wcscasecmp(a, b) < 0; }

// ------------------------------------------------------------------ console and process

namespace {
// The escape sequence as bytes on standard output, as the console's messages
// are written: a write through the wide standard output would make stdout a
// wide stream, after which every byte written to it would be dropped.
void colour(const char* seq) {
  const CoreRuntimeHooks& h = getCoreRuntimeHooks();
  // With no hook set, or when the hook answers false, no escape sequence is written.
  if (!h.consoleOutput || !h.consoleOutput()) return;
  std::fputs(seq, stdout);
  std::fflush(stdout);
}
}  // namespace

void ConsoleColor::setTextColorRed() const { colour("\x1b[31m"); }
void ConsoleColor::setTextColorGreen() const { colour("\x1b[32m"); }
void ConsoleColor::setTextColorBlue() const { colour("\x1b[34m"); }
void ConsoleColor::setTextColorDefault() const { colour("\x1b[39m"); }

// Values between the levels fall into a band: 3 is below normal, 6 is low. The six nice values
// that setProcessPriority uses map back to the levels named in its texts.
ProcessPriority processPriorityOfNice(int nice) {
  if (nice < -19) return PRIO_REALTIME;
  if (nice <= -10) return PRIO_HIGH;
  if (nice <= -5) return PRIO_ABOVE_NORMAL;
  if (nice <= 0) return PRIO_NORMAL;
  if (nice <= 5) return PRIO_BELOW_NORMAL;
  return PRIO_LOW;
}

ProcessPriority getProcessPriority() {
  errno = 0;
  return processPriorityOfNice(::getpriority(PRIO_PROCESS, 0));
}

bool setProcessPriority(ProcessPriority prio) {
  struct Row {
    int nice;
    unsigned long line;
    const wchar_t* text;
  };
  // The table is indexed by the number of the priority, so its rows must stay in the order of the
  // ProcessPriority values.
  static const Row kRows[6] = {{-20, 484, L"setting process priority to 'realtime' (-20)"},
                               {-10, 487, L"setting process priority to 'high' (-10)"},
                               {-5, 490, L"setting process priority to 'above normal' (-5)"},
                               {0, 493, L"setting process priority to 'normal' (0)"},
                               {5, 496, L"setting process priority to 'below normal' (5)"},
                               {10, 499, L"setting process priority to 'low' (10)"}};
  const int p = static_cast<int>(prio);
  if (p < 0 || p > 5) {
    std::wostringstream os;
    os << L"<setProcessPriority> unknown process priority " << p;
    coreWriteMessage(MSGMGR_WARN_LEVEL, kUnit, 502, os.str().c_str());
    return false;
  }
  // The message announces the attempt and appears even if the system then refuses. Lowering the
  // nice value usually needs extra rights, so a false result is to be expected there.
  coreWriteMessage(MSGMGR_INFO_LEVEL, kUnit, kRows[p].line, kRows[p].text);
  return ::setpriority(PRIO_PROCESS, 0, kRows[p].nice) == 0;
}

// ------------------------------------------------------------------ files into text

namespace {
// Hands each line to onLine converted and without its line feed. The result tells only whether the
// file could be opened, so an empty file gives true.
template <class F>
bool readLines(const wchar_t* filename, F&& onLine) {
  CoreFilepath fp(filename);
  std::ifstream in(static_cast<const char*>(fp));
  if (!in.is_open()) return false;
  std::string line;
  while (std::getline(in, line) && !in.eof()) onLine(CoreUTF8ToUTF32NoMemMgr(line.c_str()));
  return true;
}
}  // namespace

bool printFileIntoStream(const wchar_t* filename, std::wostream& out, const wchar_t* linePrefix) {
  return readLines(filename, [&](const std::wstring& l) { out << linePrefix << l << L'\n'; });
}

bool printFileIntoString(const wchar_t* filename, CoreString& s) {
  // Cleared before the file is opened, so a failed open leaves s empty rather than with its old
  // text.
  s.clear();
  return readLines(filename, [&](const std::wstring& l) {
    s.append(l.c_str(), l.size());
    s += L'\n';
  });
}

bool printFileIntoTrace(const wchar_t* filename, const wchar_t* firstLine, const wchar_t* linePrefix,
                        MSGMGR_LEVEL msgLevl) {
  std::wostringstream os;
  if (firstLine) os << firstLine << L'\n';
  const bool ok = printFileIntoStream(filename, os, linePrefix);
  // The end of the message writes the last line's line feed: the text ends
  // with the file's last line, with no empty line after it.
  std::wstring text = os.str();
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  // The message is written even when the file could not be opened, then holding at most firstLine;
  // the warning follows it.
  coreWriteMessage(msgLevl, kUnit, 920, text.c_str());
  if (!ok) {
    std::wstring w = std::wstring(L"printFileIntoTrace(): couldn't open file '") + filename + L"'";
    coreWriteMessage(MSGMGR_WARN_LEVEL, kUnit, 927, w.c_str());
  }
  return ok;
}

}  // namespace CORE
