#include "core_common/CoreWexap.h"

#include <exception>
#include <string>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreUtfConverter.h"

namespace CORE {

namespace {
// The directory searched instead of the program's (tests); standard allocator,
// so that it may outlive the memory manager.
std::wstring& libraryDirectory() {
  static std::wstring dir;
  return dir;
}

constexpr CoreUInt kNoRecord = ~CoreUInt(0);
constexpr std::int32_t kInitMode = -2;
constexpr std::int32_t kResourceKind = 1;

CoreUTF16* widenBytes(const char* text) {
  if (!text) return nullptr;
  std::size_t n = 0;
  while (text[n]) ++n;
  auto* out = new CoreUTF16[n + 1];
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<CoreUTF16>(static_cast<unsigned char>(text[i]));
  out[n] = 0;
  return out;
}

CoreUTF16String utf16(const CoreChar* text) { return CoreUTF32ToUTF16(text ? text : L""); }
}  // namespace

std::atomic<bool> CoreWexap::s_bWexapActive{false};
COREHelpers::SharedLibHandle CoreWexap::m_hWexaplib = nullptr;
std::atomic<CoreSession*> CoreWexap::s_pRememberedSession{nullptr};
const CoreUTF16* const CoreWexap::s_pcResourceIdentifier_CurrMemUsage = u"CurrMemUsage";
const CoreUTF16* const CoreWexap::s_pcResourceIdentifier_PeakMemUsage = u"PeakMemUsage";
WexapProcInitWithParamFunc CoreWexap::s_pProcInitWithParam = nullptr;
WexapCheckActiveParameterFunc CoreWexap::s_pCheckActiveParameter = nullptr;
WexapProcInitFunc CoreWexap::s_pProcInit = nullptr;
WexapProcExitFunc CoreWexap::s_pProcExit = nullptr;
WexapInitContextFunc CoreWexap::s_pInitContext = nullptr;
WexapStartTimingFunc CoreWexap::s_pStartTiming = nullptr;
WexapEndTimingFunc CoreWexap::s_pEndTiming = nullptr;
WexapInitializeResourceFunc CoreWexap::s_pInitializeResource = nullptr;
WexapRegisterResourceCallBackFunc CoreWexap::s_pRegisterResourceCallBack = nullptr;
WexapDeregisterResourceCallBackFunc CoreWexap::s_pDeregisterResourceCallBack = nullptr;

void CoreWexap::setLibraryDirectory(const CoreString& sDirectory) {
  libraryDirectory().assign(sDirectory.begin(), sDirectory.end());
}

bool CoreWexap::loadWexap() {
  m_hWexaplib = nullptr;
  const std::wstring& override = libraryDirectory();
  CoreString path = override.empty() ? COREHelpers::getCurrentProgramDir() : CoreString(override.c_str());
  path += L"/wexap.so";
  path = CoreRealpath(path);
  // A missing file: the resolution has said so. The loader is not asked with
  // an empty name, which would answer the program itself.
  if (path.empty()) return false;
  m_hWexaplib = COREHelpers::loadSharedLibrary(path);
  if (!m_hWexaplib) return false;
  auto sym = [](const char* name) { return COREHelpers::loadSymbol(m_hWexaplib, name); };
  s_pProcInitWithParam = reinterpret_cast<WexapProcInitWithParamFunc>(sym("WEXAP_ProcInitWithParam"));
  s_pCheckActiveParameter = reinterpret_cast<WexapCheckActiveParameterFunc>(sym("WEXAP_checkActiveParameter"));
  s_pProcInit = reinterpret_cast<WexapProcInitFunc>(sym("WEXAP_ProcInit"));
  s_pProcExit = reinterpret_cast<WexapProcExitFunc>(sym("WEXAP_ProcExit"));
  s_pInitContext = reinterpret_cast<WexapInitContextFunc>(sym("WEXAP_initContext"));
  s_pStartTiming = reinterpret_cast<WexapStartTimingFunc>(sym("WEXAP_startTiming"));
  s_pEndTiming = reinterpret_cast<WexapEndTimingFunc>(sym("WEXAP_endTiming"));
  s_pInitializeResource = reinterpret_cast<WexapInitializeResourceFunc>(sym("WEXAP_initializeResource"));
  s_pRegisterResourceCallBack =
      reinterpret_cast<WexapRegisterResourceCallBackFunc>(sym("WEXAP_registerResourceCallBack"));
  s_pDeregisterResourceCallBack =
      reinterpret_cast<WexapDeregisterResourceCallBackFunc>(sym("WEXAP_deregisterResourceCallBack"));
  return s_pProcInitWithParam && s_pCheckActiveParameter && s_pProcInit && s_pProcExit && s_pInitContext &&
         s_pStartTiming && s_pEndTiming && s_pInitializeResource && s_pRegisterResourceCallBack &&
         s_pDeregisterResourceCallBack;
}

void CoreWexap::unloadWexap() {
  COREHelpers::unloadSharedLibrary(m_hWexaplib);
  m_hWexaplib = nullptr;
}

bool CoreWexap::init(const CoreChar* pcSystemName, const CoreChar* pcComponent, const CoreChar* pcDataSendingMethod,
                     const CoreChar* pcAgentHost, const CoreChar* pcAgentPort, const CoreChar* pcLibTraceLevel) {
  if (!loadWexap()) return false;
  const CoreUTF16String component = utf16(pcComponent), system = utf16(pcSystemName),
                        method = utf16(pcDataSendingMethod), host = utf16(pcAgentHost), port = utf16(pcAgentPort),
                        level = utf16(pcLibTraceLevel);
  const CoreWexapParameter parameters[5] = {{u"system_name", system.c_str()},
                                            {u"datasending_method", method.c_str()},
                                            {u"agent_host", host.c_str()},
                                            {u"agent_port", port.c_str()},
                                            {u"lib_trace_level", level.c_str()}};
  if (s_pProcInitWithParam(component.c_str(), kInitMode, 5, parameters) != 0) return false;
  s_bWexapActive.store(true, std::memory_order_release);
  return true;
}

bool CoreWexap::init(const CoreChar* pcComponent) {
  if (!loadWexap()) return false;
  const CoreUTF16String component = utf16(pcComponent);
  if (s_pProcInit(component.c_str(), kInitMode) != 0) return false;
  s_bWexapActive.store(true, std::memory_order_release);
  return true;
}

void CoreWexap::exit() {
  if (isActive()) {
    s_bWexapActive.store(false, std::memory_order_release);
    s_pProcExit();
  }
  // No agent thread may bind a session that ends after the binding.
  s_pRememberedSession.store(nullptr);
  unloadWexap();
}

void CoreWexap::initContext(const CoreUTF16* pcGUID) {
  s_pRememberedSession.store(&CoreSession::getSession());
  if (isActive()) s_pInitContext(pcGUID);
}

CoreUInt CoreWexap::startTiming(const CoreUTF16* pcPrefix, const CoreUTF16* pcFunction, CoreUInt32 nLevel) {
  if (!isActive()) return kNoRecord;
  return s_pStartTiming(pcPrefix, pcFunction, static_cast<std::uint16_t>(nLevel));
}

void CoreWexap::stopTiming(CoreUInt nRecId) {
  if (isActive()) s_pEndTiming(static_cast<CoreUInt32>(nRecId));
}

void CoreWexap::initResource(const CoreUTF16* pcResource, CoreInt64 nValue) {
  if (isActive()) s_pInitializeResource(pcResource, nValue, kResourceKind);
}

void CoreWexap::registerResourceCallback(CoreUInt32 nSequence, WexapResourceCallback fp, CoreUInt32 nInterval,
                                         CoreUInt32 nOffset) {
  if (isActive()) s_pRegisterResourceCallBack(nSequence, fp, nInterval, nOffset);
}

void CoreWexap::unregisterResourceCallback(CoreUInt32 nSequence) {
  if (isActive()) s_pDeregisterResourceCallBack(nSequence);
}

void CoreWexap::reportCurrMemUsage() {
  // Called by the agent, possibly on a thread of its own: nothing may escape.
  CoreSession* bound = nullptr;
  try {
    if (!CoreSession::hasSession()) {
      CoreSession* remembered = s_pRememberedSession.load();
      if (remembered && CoreSession::isSessionActive(remembered)) {
        CoreSession::setSession(remembered);
        bound = remembered;
      }
    }
    const CoreUInt64 usage = COREHelpers::getCurrMemUsage();
    initResource(s_pcResourceIdentifier_CurrMemUsage, static_cast<CoreInt64>(usage));
  } catch (...) {
  }
  if (bound) {
    try {
      CoreSession::setSession(nullptr);
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------- guards

CoreWexap::TimingWrapper::TimingWrapper(const CoreUTF16* pcPrefix, const CoreUTF16* pcFunction, CoreUInt32 nLevel)
    : m_nRecId(startTiming(pcPrefix, pcFunction, nLevel)), m_pSUPrefix(nullptr), m_pSUFunction(nullptr) {}

CoreWexap::TimingWrapper::TimingWrapper(const char* pcPrefix, const char* pcFunction, CoreUInt32 nLevel)
    : m_nRecId(kNoRecord), m_pSUPrefix(widenBytes(pcPrefix)), m_pSUFunction(nullptr) {
  try {
    m_pSUFunction = widenBytes(pcFunction);
  } catch (...) {
    delete[] m_pSUPrefix;
    throw;
  }
  m_nRecId = startTiming(m_pSUPrefix, m_pSUFunction, nLevel);
}

CoreWexap::TimingWrapper::~TimingWrapper() {
  if (isActive()) s_pEndTiming(static_cast<CoreUInt32>(m_nRecId & 0xFFFFFFFFu));
  delete[] m_pSUPrefix;
  delete[] m_pSUFunction;
}

CoreWexap::ResourceCallbackWrapper::ResourceCallbackWrapper(CoreUInt32 nSequence, WexapResourceCallback fp,
                                                            CoreUInt32 nInterval, CoreUInt32 nOffset)
    : m_nSequence(nSequence) {
  registerResourceCallback(nSequence, fp, nInterval, nOffset);
}

CoreWexap::ResourceCallbackWrapper::~ResourceCallbackWrapper() { unregisterResourceCallback(m_nSequence); }

CoreWexap::ResourceCallbackWrapper_MemUsage::ResourceCallbackWrapper_MemUsage(CoreUInt32 nSequence,
                                                                              CoreUInt32 nInterval, CoreUInt32 nOffset)
    : ResourceCallbackWrapper(nSequence) {
  registerResourceCallback(nSequence, &CoreWexap::reportCurrMemUsage, nInterval, nOffset);
  // Should the reading throw, the base's destructor deregisters before the
  // exception leaves.
  initResource(s_pcResourceIdentifier_CurrMemUsage, static_cast<CoreInt64>(COREHelpers::getCurrMemUsage()));
}

CoreWexap::ResourceCallbackWrapper_MemUsage::~ResourceCallbackWrapper_MemUsage() {
  initResource(s_pcResourceIdentifier_CurrMemUsage, 0);
  initResource(s_pcResourceIdentifier_PeakMemUsage, static_cast<CoreInt64>(COREHelpers::getPeakMemUsage()));
  // The base deregisters m_nSequence.
}

}  // namespace CORE
