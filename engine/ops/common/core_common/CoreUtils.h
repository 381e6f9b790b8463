// Text and number utilities, console colours, process priority and small
// file-to-text copies of the runtime.
#pragma once

#include <iosfwd>
#include <vector>

#include "core_common/CoreInt128.h"
#include "core_common/CoreMsgLevel.h"
#include "core_common/CoreString.h"

namespace CORE {

using CoreStringVector = std::vector<CoreString, CoreAllocator<CoreString>>;

bool string2Bool(const wchar_t* pcStr);
const wchar_t* bool2String(bool b);
CoreStringVector split(const CoreString& s, wchar_t separator);
wchar_t* CoreStrlwr(wchar_t* target, unsigned long targetSize, const wchar_t* source);
wchar_t* CoreStrcpy(wchar_t* target, unsigned long targetSize, const wchar_t* source);
// Copy of at most maxStringLen characters; with bUseMemMgr the block comes
// from the memory manager with its byte count in front (free it with
// CoreStrNFree), otherwise from new[] (delete[]).
wchar_t* CoreStrNAllocateAndCopy(const wchar_t* source, unsigned long maxStringLen, bool bUseMemMgr);
void CoreStrNFree(wchar_t* text);
wchar_t* Raw2Char(wchar_t* pcTarget, unsigned long nTargetSize, const unsigned char* pcSource,
                  unsigned long nSourceSize);
CoreInt64 QuantX3ToCI64(const wchar_t* str);
CoreInt128 QuantX3ToCI128(const wchar_t* str);
CoreInt32 reduceTo32Bit(long long i);
double roundSignificantBits(double x, unsigned long long nrOfSignificantBits);
CoreString& operator<<(CoreString& s, const double& value);
void ConvertFilename(CoreString& fileName);
void sleep(long long milliSeconds);

// Case-insensitive order (wcscasecmp) of profile maps and performance tables.
struct StringCaseLess {
  bool operator()(const CoreString& a, const CoreString& b) const;
  bool operator()(const wchar_t* a, const wchar_t* b) const;
};

// Coloured console text, written only while the session's message manager
// has console output on.
class ConsoleColor {
public:
  ConsoleColor() = default;
  void setTextColorRed() const;
  void setTextColorGreen() const;
  void setTextColorBlue() const;
  void setTextColorDefault() const;
};

enum ProcessPriority {
  PRIO_REALTIME = 0,
  PRIO_HIGH = 1,
  PRIO_ABOVE_NORMAL = 2,
  PRIO_NORMAL = 3,
  PRIO_BELOW_NORMAL = 4,
  PRIO_LOW = 5
};
ProcessPriority getProcessPriority();
ProcessPriority processPriorityOfNice(int nice);
bool setProcessPriority(ProcessPriority prio);

bool printFileIntoStream(const wchar_t* filename, std::wostream& out, const wchar_t* linePrefix);
bool printFileIntoTrace(const wchar_t* filename, const wchar_t* firstLine, const wchar_t* linePrefix,
                        MSGMGR_LEVEL msgLevl);
bool printFileIntoString(const wchar_t* filename, CoreString& s);

}  // namespace CORE
