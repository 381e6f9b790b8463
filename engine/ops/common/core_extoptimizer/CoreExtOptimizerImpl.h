// The implementation behind CreateOptimizer (see CoreExtOptimizer.h).
#pragma once

#include <string>

#include "core_extoptimizer/CoreExtOptimizer.h"

namespace CORE {
class CoreSession;
}

namespace CORE_EXT {

class CoreExtOutputItf;

// A parameter name's profile section and key: split at the first '/' unless
// that is the last character; otherwise section "LIBRARY" and the whole name.
void l_splitParameterNameIntoSectionAndName(const std::wstring& name, std::wstring& section, std::wstring& key);

class CoreExtOptimizerImpl : public CoreExtOptimizer {
public:
  CoreExtOptimizerImpl(const char* pcApp, traceCallback traceCb, void* traceUserData, allocateCallback allocCb,
                       void* allocUserData, deallocateCallback deallocCb, void* deallocUserData);
  CoreExtOptimizerImpl(const CoreExtOptimizerImpl&) = delete;
  CoreExtOptimizerImpl& operator=(const CoreExtOptimizerImpl&) = delete;

  const char* getApp() override { return m_sApp.c_str(); }
  const char* getSessionId() override;
  RM_EXT::VedivodO* getVedivodO() override { return m_pVedivodO; }
  void release() override { delete this; }
  void setParameter(const char* name, const char* value) override;
  bool setParameterFromFile(const char* paramFileName) override;
  bool getParameter(const char* name, char* valueBuffer, std::size_t valueBufferSize) const override;
  void traceParameter() override;
  void setMessageCallback(messageCallback cb, void* userData) override;
  void setCheckForStopCallback(checkForStopCallback cb, void* userData) override;
  void setProgressInfoCallback(progressInfoCallback cb, void* userData) override;
  void setThreadFunctionCallback(threadFuncCallback cb, void* userData) override;
  bool getInputDataFromFile(const char* inputFilePath) override;
  const char* getZipFileName() override { return m_sZipFileName.c_str(); }
  int execute(int nMaxRuntime) override;

protected:
  ~CoreExtOptimizerImpl() override;

private:
  void clear();
  // A report of creation, clear or destruction: to the trace callback at level
  // 1, else one line on standard error.
  void reportDirect(const char* callbackText, const std::string& stderrLine, int line) const;

  std::string m_sApp;
  CORE::CoreSession* m_pCoreSession = nullptr;
  std::string m_sessionId;
  RM_EXT::VedivodO* m_pVedivodO = nullptr;
  std::string m_sZipFileName;
  traceCallback m_pTraceCallback = nullptr;
  void* m_pTraceCallbackUserData = nullptr;
  threadFuncCallback m_pThreadFuncCallback = nullptr;
  void* m_pThreadFuncCallbackUserData = nullptr;
  CoreExtOutputItf* m_pOutputItf = nullptr;
};

}  // namespace CORE_EXT
