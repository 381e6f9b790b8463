// Binding to the optional monitoring agent: a shared library "wexap.so" in the
// running program's directory, loaded at run time. Through it the engine
// announces itself as a monitored component, opens a monitoring context,
// reports timed sections and resource values (its memory usage on demand or
// from a callback the agent calls on a thread of its own). Without the agent,
// or with an agent that lacks one of its ten entry points, every operation is a
// silent no-op. All members are static; the three guards tie timing records
// and callback registrations to a scope.
#pragma once

#include <atomic>

#include "core_common/CoreSharedLib.h"
#include "core_common/CoreString.h"
#include "core_common/CoreTypes.h"

namespace CORE {

class CoreSession;

// One name/value pair of the agent's initialisation (UTF-16, zero-terminated).
struct CoreWexapParameter {
  const CoreUTF16* name;
  const CoreUTF16* value;
};

// The agent's entry points.
using WexapProcInitWithParamFunc = std::int16_t (*)(const CoreUTF16* component, std::int32_t mode,
                                                    std::int32_t nParameters, const CoreWexapParameter* parameters);
using WexapCheckActiveParameterFunc = void (*)();
using WexapProcInitFunc = std::int16_t (*)(const CoreUTF16* component, std::int32_t mode);
using WexapProcExitFunc = void (*)();
using WexapInitContextFunc = void (*)(const CoreUTF16* contextId);
using WexapStartTimingFunc = CoreUInt32 (*)(const CoreUTF16* prefix, const CoreUTF16* function, std::uint16_t level);
using WexapEndTimingFunc = void (*)(CoreUInt32 recId);
using WexapInitializeResourceFunc = void (*)(const CoreUTF16* resource, CoreInt64 value, std::int32_t kind);
using WexapResourceCallback = void (*)();
using WexapRegisterResourceCallBackFunc = void (*)(CoreUInt32 sequence, WexapResourceCallback callback,
                                                   CoreUInt32 interval, CoreUInt32 offset);
using WexapDeregisterResourceCallBackFunc = void (*)(CoreUInt32 sequence);

class CoreWexap {
public:
  CoreWexap() = delete;

  // Loads the agent and initialises it with the five name/value pairs
  // "system_name", "datasending_method", "agent_host", "agent_port",
  // "lib_trace_level"; true when the agent answered 0 (the binding is active).
  static bool init(const CoreChar* pcSystemName, const CoreChar* pcComponent, const CoreChar* pcDataSendingMethod,
                   const CoreChar* pcAgentHost, const CoreChar* pcAgentPort, const CoreChar* pcLibTraceLevel);
  static bool init(const CoreChar* pcComponent);
  // Ends an active binding, unloads the library and forgets the remembered session.
  static void exit();
  static bool isActive() { return s_bWexapActive.load(std::memory_order_acquire); }

  // Remembers the calling thread's session for the agent's callback.
  static void initContext(const CoreUTF16* pcGUID);
  // The agent's record id; all bits set while the binding is inactive.
  static CoreUInt startTiming(const CoreUTF16* pcPrefix, const CoreUTF16* pcFunction, CoreUInt32 nLevel);
  static void stopTiming(CoreUInt nRecId);
  static void initResource(const CoreUTF16* pcResource, CoreInt64 nValue);
  static void registerResourceCallback(CoreUInt32 nSequence, WexapResourceCallback fp, CoreUInt32 nInterval,
                                       CoreUInt32 nOffset);
  static void unregisterResourceCallback(CoreUInt32 nSequence);
  // The callback for the agent: the process's current memory usage as
  // "CurrMemUsage". On a thread without a session the remembered session is
  // current for the call only.
  static void reportCurrMemUsage();

  static bool loadWexap();
  // Unloads the library (the active flag is not touched).
  static void unloadWexap();

  // The directory searched for the agent instead of the program's (empty:
  // the program's directory). For tests.
  static void setLibraryDirectory(const CoreString& sDirectory);

  static const CoreUTF16* const s_pcResourceIdentifier_CurrMemUsage;
  static const CoreUTF16* const s_pcResourceIdentifier_PeakMemUsage;

  class TimingWrapper {
  public:
    TimingWrapper(const CoreUTF16* pcPrefix, const CoreUTF16* pcFunction, CoreUInt32 nLevel);
    // Each byte of the narrow names becomes one UTF-16 unit (no UTF-8 decoding).
    TimingWrapper(const char* pcPrefix, const char* pcFunction, CoreUInt32 nLevel);
    ~TimingWrapper();
    TimingWrapper(const TimingWrapper&) = delete;
    TimingWrapper& operator=(const TimingWrapper&) = delete;
    CoreUInt getRecId() const { return m_nRecId; }

  private:
    CoreUInt m_nRecId;
    CoreUTF16* m_pSUPrefix;
    CoreUTF16* m_pSUFunction;
  };

  class ResourceCallbackWrapper {
  public:
    ResourceCallbackWrapper(CoreUInt32 nSequence, WexapResourceCallback fp, CoreUInt32 nInterval, CoreUInt32 nOffset);
    ~ResourceCallbackWrapper();
    ResourceCallbackWrapper(const ResourceCallbackWrapper&) = delete;
    ResourceCallbackWrapper& operator=(const ResourceCallbackWrapper&) = delete;

  protected:
    explicit ResourceCallbackWrapper(CoreUInt32 nSequence) : m_nSequence(nSequence) {}
    CoreUInt32 m_nSequence;
  };

  // Registers reportCurrMemUsage and reports the current usage; at the end
  // reports 0 and the peak usage ("PeakMemUsage") and deregisters.
  class ResourceCallbackWrapper_MemUsage : public ResourceCallbackWrapper {
  public:
    ResourceCallbackWrapper_MemUsage(CoreUInt32 nSequence, CoreUInt32 nInterval, CoreUInt32 nOffset);
    ~ResourceCallbackWrapper_MemUsage();
  };

private:
  static std::atomic<bool> s_bWexapActive;
  static COREHelpers::SharedLibHandle m_hWexaplib;
  static std::atomic<CoreSession*> s_pRememberedSession;

  static WexapProcInitWithParamFunc s_pProcInitWithParam;
  static WexapCheckActiveParameterFunc s_pCheckActiveParameter;
  static WexapProcInitFunc s_pProcInit;
  static WexapProcExitFunc s_pProcExit;
  static WexapInitContextFunc s_pInitContext;
  static WexapStartTimingFunc s_pStartTiming;
  static WexapEndTimingFunc s_pEndTiming;
  static WexapInitializeResourceFunc s_pInitializeResource;
  static WexapRegisterResourceCallBackFunc s_pRegisterResourceCallBack;
  static WexapDeregisterResourceCallBackFunc s_pDeregisterResourceCallBack;
};

}  // namespace CORE
