// The engine side of a calling application's callbacks (session singleton 8).
//
// As an output interface of the session's message manager it turns GUI
// messages, progress and system information into option exchanges with the
// application; as the supervisor's communication channel it sends
// performance values and option sections and answers whether the
// application's remote connection is up; for the binary connector it fetches
// function-module signatures and runs function modules in the application.
//
// setAndActivateBinaryCallbacks (not exported) stores the four callbacks in
// the session's connection, sets general/sInvokeMode to "binary", makes the
// connection the supervisor's channel and fetches the option section "init"
// and the sections it lists into the profile. A second registration in a
// session replaces the callbacks and then fails with "CoreCommunication
// already set".
//
// Texts that do not fit their record fields (an option value of more than 255
// UTF-16 units, a name of more than 32, a section of more than 33) are cut to
// the field with a warning.
#pragma once

#include "core_common/CoreMutex.h"
#include "core_common/CoreSingleton.h"
#include "core_supervisor/CoreOptionValues.h"
#include "core_supervisor/CoreOutputItf.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vedivodo_extlib/vedivodo_extlib_records.h"

namespace RM_EXT {

class CallbackConnection : public CORE::CoreOutputItf,
                           public CORE::CoreCommunication,
                           public CORE::SessionSingleton<8> {
  friend class CORE::SessionSingletonBase;

public:
  CORE_MEMMGR_OPERATORS
  ~CallbackConnection() override;

  // CoreOutputItf
  bool isStop() override { return false; }
  bool sendMsg(const wchar_t* pcScope, const wchar_t* pcMsgClass, const CORE::CoreGuiMsg& guiMsg,
               CORE::GUIMSG_LEVEL nLevel, const CORE::CoreGuiMsgParams& params) override;
  bool sendResult(const CORE::CoreMsgResult&) override { return true; }
  bool sendProgress(unsigned long long nProgressNr) override;
  bool sendSysInfo(unsigned long long nProgressNr) override;

  // CoreCommunication
  bool isKWIBConnected() const override;
  void sendPerfInfos() override;
  void sendOption(const CORE::CoreChar* section, const CORE::OptionValues& values, bool bAsynchronous) override;

  void setBinaryConnectorCallbacks(functionMetadataCallback pFunctionMetadataCallback,
                                   void* pFunctionMetadataCallbackUserData, functionDataCallback pFunctionDataCallback,
                                   void* pFunctionDataCallbackUserData, optionCallback pOptionCallback,
                                   void* pOptionCallbackUserData, isConnectedCallback pIsConnectedCallback,
                                   void* pIsConnectedCallbackUserData);
  void lateInit();
  void invokeOption(OptionType operation, const CORE::CoreString& section, const CORE::OptionValues* pValues,
                    bool bAsynchronous = false);
  // The application's signature of a module (owned by the caller), or null.
  FunctionMetadata* getFuMoSignature(const CORE::CoreString& fuMoName);
  // The module's output tables (owned by the caller), or null.
  FunctionData* callKOBLFunctionModule(const CORE::CoreString& fuMoName, const FunctionData& inputData);

  CORE::CoreInt getStopStatusCheckInterval() const { return m_stopStatusCheckInterval; }

private:
  CallbackConnection();
  void init();
  void clear();
  void storeAnswer(const OptionTable& answer);

  CORE::CoreInt m_lastStopStatusCheck = 0;
  CORE::CoreInt m_stopStatusCheckInterval = 10;
  CORE::CoreMutex m_mutex;
  functionMetadataCallback m_pFunctionMetadataCallback = nullptr;
  void* m_pFunctionMetadataCallbackUserData = nullptr;
  functionDataCallback m_pFunctionDataCallback = nullptr;
  void* m_pFunctionDataCallbackUserData = nullptr;
  optionCallback m_pOptionCallback = nullptr;
  void* m_pOptionCallbackUserData = nullptr;
  isConnectedCallback m_pIsConnectedCallback = nullptr;
  void* m_pIsConnectedCallbackUserData = nullptr;
};

// A wide text into a UTF-16 field of fieldBytes bytes with its zero unit;
// copies nothing when it does not fit (the field keeps its content). True
// when it was copied.
bool copyQZVString(char* outputBuffer, std::size_t outputBufferSize, const CORE::CoreString& inputBuffer);
// The same, cut to the field (whole code points) when it is too long.
void copyQZVStringCut(char* outputBuffer, std::size_t outputBufferSize, const CORE::CoreString& inputBuffer);
// The UTF-16 text of a field (up to its first zero unit or its end) as a wide text.
CORE::CoreString readQZVString(const char* buffer, std::size_t bufferSize);

}  // namespace RM_EXT

extern "C" void setAndActivateBinaryCallbacks(RM_EXT::functionMetadataCallback pFunctionMetadataCallback,
                                              void* pFunctionMetadataCallbackUserData,
                                              RM_EXT::functionDataCallback pFunctionDataCallback,
                                              void* pFunctionDataCallbackUserData,
                                              RM_EXT::optionCallback pOptionCallback, void* pOptionCallbackUserData,
                                              RM_EXT::isConnectedCallback pIsConnectedCallback,
                                              void* pIsConnectedCallbackUserData);
