#include "core_supervisor/CorePerformanceValues.h"

#include <fstream>
#include <set>

#include "core_common/CoreCodeCvt.h"
#include "core_common/CoreConverter.h"
#include "core_common/CoreFileUtils.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreTime.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "core_supervisor/CoreSuperVisor.h"

namespace CORE {

namespace {
CoreRunInformationManager& runInfo() {
  return CoreSession::getSession().getSessionSingleton<CoreRunInformationManager>();
}
}  // namespace

void setGeneralPerformanceValues(bool bSuccess) {
  CoreRunInformationManager& ri = runInfo();
  ri.add(ri_nCPU_TIME, getCPUTime());
  ri.add(ri_nREAL_TIME, getRealTime());
  ri.add(ri_nCPU_TIME_MS, getCPUTimeMS());
  ri.add(ri_nREAL_TIME_MS, getRealTimeMS());
  ri.add(ri_nPEAK_MEMORY, static_cast<CoreInt>(COREHelpers::getPeakMemUsage() >> 10));
  ri.add(ri_nPEAK_RESIDENT_SET, static_cast<CoreInt>(COREHelpers::getPeakResidentSetSize() >> 10));
  ri.add(ri_nPEAK_MEMORY_MEMMGR,
         static_cast<CoreInt>(CoreMemoryManager::getMemMgr()->getAllocatedMemorySizePeak() >> 10));
  ri.add(ri_bSuccess, bSuccess);
  const std::wstring trace = getMsgMgr().getTraceFileName();
  ri.add(ri_tracefile, trace.c_str());
}

TypeValueMap getAllPerformanceValues() {
  CoreRunInformationManager& ri = runInfo();
  const RunInfoVector all = ri.getAllRunInfos();
  std::set<const RunInfoType*, RunInfoTypePointerComp> types;
  for (const CoreRunInfo& e : all)
    if (isPerformanceRunInfoCategory(e.getRunInfoType().category)) types.insert(&e.getRunInfoType());
  TypeValueMap map;
  for (const RunInfoType* t : types) {
    CoreString text;
    switch (t->type) {
      case ValueType::BOOL:
        text = bool2String(ri.getPerformanceRunInfoValue(*t, false));
        break;
      case ValueType::INT: {
        CoreChar buf[24];
        text = CItoa(ri.getPerformanceRunInfoValue(*t, COREINT_UNDEFINED), buf, 24, 1);
        break;
      }
      case ValueType::DOUBLE: {
        CoreChar buf[64];
        if (CDtoaNoZeros(ri.getPerformanceRunInfoValue(*t, COREDOUBLE_UNDEFINED), buf, 64, 17)) text = buf;
        break;
      }
      case ValueType::STRING: {
        const CoreChar* s = ri.getPerformanceRunInfoValue(*t, static_cast<const CoreChar*>(L""));
        text = s ? s : L"";
        break;
      }
    }
    map.emplace(CoreString(t->name), text);  // an entry of the same name (any case) stays
  }
  return map;
}

void traceTypeValueMap(const TypeValueMap& map, const CoreString& description) {
  CoreMessageManager& m = getMsgMgr();
  m.initMessage(m, MSGMGR_INFO_LEVEL, 1118, L"core_common/core_utils");
  try {
    m << description.c_str();
    for (const auto& [name, value] : map) m << name.c_str() << L"\t" << value.c_str() << L"\n";
  } catch (...) {
    m << MsgEndline;
    throw;
  }
  m << MsgEndline;
}

namespace {
// Text for an XML attribute or element: markup characters as entities, so
// that a path or value holding one of them still gives a well-formed file.
std::wstring xmlText(const wchar_t* s) {
  std::wstring out;
  for (; s && *s; ++s) {
    switch (*s) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      case L'\'':
        out += L"&apos;";
        break;
      default:
        out += *s;
    }
  }
  return out;
}
}  // namespace

bool writePerformanceValuesToFile(const wchar_t* pcPerfFile, const TypeValueMap& values) {
  CoreFilepath fp(pcPerfFile);
  std::wofstream out(static_cast<const char*>(fp), std::ios::out | std::ios::trunc);
  if (!out.is_open()) return false;
  out.imbue(std::locale(std::locale::classic(), new CoreUTF8CodeCvt));
  std::wstring ini = L"[no_inifile]";
  {
    CoreSuperVisor& sv = CoreSession::getSession().getSessionSingleton<CoreSuperVisor>();
    if (sv.hasProfileValue(L"general", L"sIniFile")) ini = sv.getProfileValue(L"general", L"sIniFile", L"");
  }
  out << L"<?xml version=\"1.0\"?>\n<ctx_performance>\n<performance exe=\""
      << xmlText(COREHelpers::getCurrentProgramPath().c_str()) << L"\" ini=\"" << xmlText(ini.c_str()) << L"\">\n";
  out.flush();
  for (const auto& [name, value] : values) {
    out << L"<perf name=\"" << xmlText(name.c_str()) << L"\">" << xmlText(value.c_str()) << L"</perf>\n";
    out.flush();
  }
  out << L"</performance>\n</ctx_performance>\n";
  out.flush();
  out.close();
  return true;
}

void setGeneralPerformanceValuesTraceAndDumpAllValues(bool bSuccess, const wchar_t* pcPerfFile) {
  setGeneralPerformanceValues(bSuccess);
  const TypeValueMap map = getAllPerformanceValues();
  if (pcPerfFile && *pcPerfFile) {
    CoreMessageManager& m = getMsgMgr();
    if (writePerformanceValuesToFile(pcPerfFile, map))
      m.initMessage(m, MSGMGR_INFO_LEVEL, 1150, L"core_common/core_utils")
          << L"performance values written to " << pcPerfFile << MsgEndline;
    else
      m.initMessage(m, MSGMGR_ERROR_LEVEL, 1148, L"core_common/core_utils")
          << L"Couldn't write performance data to file '" << pcPerfFile << L"'" << MsgEndline;
  }
  traceTypeValueMap(map, L"Performance values:\n");
}

}  // namespace CORE
