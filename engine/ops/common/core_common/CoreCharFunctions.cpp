// Wide-character functions and environment.
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <iostream>
#include <locale>
#include <mutex>
#include <vector>

#include "core_common/CoreRuntimeHooks.h"
#include "core_common/CoreString.h"
#include "core_common/CoreUtfConverter.h"

namespace CORE {

namespace {
constexpr const char* kUnit = "core_common/core_char_functions";

const std::ctype<wchar_t>& wideFacet() { return std::use_facet<std::ctype<wchar_t>>(std::wcout.getloc()); }
}  // namespace

CoreAsciiString coreCharNarrow(const CoreChar* in) {
  if (!in) return CoreAsciiString();
  const CoreSizeType len = std::wcslen(in);
  CoreMemoryManager* mm = &CoreMemoryManager::get();
  char* buf = static_cast<char*>(mm->occupy(len + 1));
  wideFacet().narrow(in, in + len + 1, '?', buf);
  CoreAsciiString r(buf);
  mm->freeMem(buf, len + 1);
  return r;
}

CoreString coreCharWiden(const char* in) {
  if (!in) return CoreString();
  const CoreSizeType len = std::strlen(in);
  CoreMemoryManager* mm = &CoreMemoryManager::get();
  CoreChar* buf = static_cast<CoreChar*>(mm->occupy((len + 1) * sizeof(CoreChar)));
  wideFacet().widen(in, in + len + 1, buf);
  CoreString r(buf);
  mm->freeMem(buf, (len + 1) * sizeof(CoreChar));
  return r;
}

CoreStringNoMemMgr coreCharWidenNoMemMgr(const char* in) {
  if (!in) return CoreStringNoMemMgr();
  const std::size_t len = std::strlen(in);
  CoreChar* buf = new CoreChar[len + 1];
  wideFacet().widen(in, in + len + 1, buf);
  CoreStringNoMemMgr r(buf);
  delete[] buf;
  return r;
}

CoreStringNoMemMgr CoreGetEnvNoMemMgr(const CoreChar* varname) {
  if (!varname) return CoreStringNoMemMgr();
  CoreUTF8StringNoMemMgr name = CoreUTF32ToUTF8NoMemMgr(varname);
  const char* v = std::getenv(reinterpret_cast<const char*>(name.c_str()));
  if (!v) return CoreStringNoMemMgr();
  return CoreUTF8ToUTF32NoMemMgr(reinterpret_cast<const CoreUTF8*>(v));
}

CoreString CoreGetEnv(const CoreChar* varname) {
  CoreStringNoMemMgr v = CoreGetEnvNoMemMgr(varname);
  return CoreString(v.c_str(), v.size());
}

bool CoreSetEnv(const CoreChar* varname, const CoreChar* value, bool bOverwrite) {
  CoreString newValue;
  if (!bOverwrite) newValue = CoreGetEnv(varname);
  if (value) newValue += value;
  CoreString setting(varname ? varname : L"");
  setting += L'=';
  setting += newValue;
  CoreUTF8String utf8 = CoreUTF32ToUTF8(setting.c_str());
  // The environment keeps this array for the rest of the process; the list
  // below keeps it reachable for leak checkers as well.
  static std::mutex keptLock;
  static std::vector<char*>* kept = new std::vector<char*>;
  char* text = new char[utf8.size() + 1];
  std::memcpy(text, utf8.c_str(), utf8.size() + 1);
  {
    std::lock_guard<std::mutex> g(keptLock);
    kept->push_back(text);
  }
  return putenv(text) == 0;
}

CoreChar* CoreStrcpyExcpt(CoreChar* target, CoreSizeType targetSize, const CoreChar* source) {
  if (!target) coreWriteMessage(MSGMGR_FATAL_LEVEL, kUnit, __LINE__, L"CoreStrcpyExp: no target buffer for copying");
  if (!source) coreWriteMessage(MSGMGR_FATAL_LEVEL, kUnit, __LINE__, L"CoreStrcpyExp: no input for copying");
  for (CoreSizeType i = 0; i < targetSize; ++i) {
    target[i] = source[i];
    if (source[i] == 0) return target;
  }
  coreWriteMessage(MSGMGR_FATAL_LEVEL, kUnit, __LINE__, L"CoreStrcpyExp: buffer overflow while copying");
  return target;
}

CoreChar* CoreStrcpyCut(CoreChar* target, CoreSizeType targetSize, const CoreChar* source) {
  if (!target) coreWriteMessage(MSGMGR_FATAL_LEVEL, kUnit, __LINE__, L"CoreStrCpyCut: no target buffer for copying");
  if (targetSize == 0)
    coreWriteMessage(MSGMGR_FATAL_LEVEL, kUnit, __LINE__, L"CoreStrcpyCut: targetSize to small for 0-termination");
  CoreSizeType i = 0;
  if (targetSize > 1 && source)
    for (; i + 1 < targetSize && source[i] != 0; ++i) target[i] = source[i];
  target[i] = 0;
  return target;
}

CoreString encodeXMLentities(const CoreString& in) {
  CoreString out;
  out.reserve(in.size());
  static const CoreChar* const kKnown[] = {L"quot;", L"apos;", L"lt;", L"gt;", L"amp;"};
  for (CoreSizeType i = 0; i < in.size(); ++i) {
    const CoreChar c = in[i];
    switch (c) {
      case L'"':
        out += L"&quot;";
        break;
      case L'\'':
        out += L"&apos;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'&': {
        bool known = false;
        for (const CoreChar* k : kKnown) {
          const CoreSizeType n = std::wcslen(k);
          if (in.compare(i + 1, n, k) == 0) {
            known = true;
            break;
          }
        }
        out += known ? L"&" : L"&amp;";
        break;
      }
      default:
        out += c;
    }
  }
  return out;
}

CoreString ToUpper(const CoreString& str) {
  CoreString r(str);
  for (CoreChar& c : r) c = static_cast<CoreChar>(std::towupper(static_cast<wint_t>(c)));
  return r;
}

CoreString ToLower(const CoreString& str) {
  CoreString r(str);
  for (CoreChar& c : r) c = static_cast<CoreChar>(std::towlower(static_cast<wint_t>(c)));
  return r;
}

CoreString ConcatNames(const CoreChar* pcName1, const CoreChar* pcName2) {
  CoreString r(pcName1);
  r += L' ';
  r += pcName2;
  return r;
}

std::wostream& operator<<(std::wostream& os, const CoreCharValuePair& p) {
  return os << p.m_charId << L':' << p.m_value;
}

}  // namespace CORE
