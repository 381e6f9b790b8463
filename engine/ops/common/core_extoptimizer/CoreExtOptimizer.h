// The external optimizer: an object interface through which a host program
// embeds one whole engine run. The optimizer owns an engine session bound to
// the creating thread; the host sets "section/key" profile parameters, reads
// input tables from a table file or a ZIP archive into the session's table
// store, installs callbacks for trace lines, messages, stop requests,
// progress and host threads, executes runs of the main-function frame and
// releases the object. Every operation takes and returns C types only.
//
// CreateOptimizer is not exported by the library: a host that embeds the
// frame links the engine's objects. The program that embeds it stores the
// main script (CORE::setMainScript) before execute; without one a run ends as
// CORE_MAIN_FAILED.
#pragma once

#include <cstddef>

namespace RM_EXT {
class VedivodO;
}

namespace CORE_EXT {

using traceCallback = void (*)(int level, const char* text, const char* sourceFile, int sourceLine, void* userData);
using allocateCallback = void* (*)(std::size_t size, const void* callerAddress, void* userData);
using deallocateCallback = void (*)(void* block, std::size_t size, const void* callerAddress, void* userData);
using threadFunction = unsigned long (*)(void* argument);
using threadFuncCallback = void (*)(threadFunction function, void* argument, void* userData);

enum MsgType : unsigned int { Info = 1, Warning = 2, Error = 3 };

// Message class, number, kind, twelve (text, type) parameter pairs, the
// default text and the user data: 29 arguments. Texts are UTF-8 and valid for
// the call only.
using messageCallback = void (*)(const char* msgClass, int msgNo, MsgType msgType, const char* p1, int t1,
                                 const char* p2, int t2, const char* p3, int t3, const char* p4, int t4, const char* p5,
                                 int t5, const char* p6, int t6, const char* p7, int t7, const char* p8, int t8,
                                 const char* p9, int t9, const char* p10, int t10, const char* p11, int t11,
                                 const char* p12, int t12, const char* defaultText, void* userData);
// A result greater than 0 asks the run to stop.
using checkForStopCallback = int (*)(void* userData);
using progressInfoCallback = void (*)(unsigned int progress, void* userData);

class CoreExtOptimizer {
public:
  virtual const char* getApp() = 0;
  virtual const char* getSessionId() = 0;
  virtual RM_EXT::VedivodO* getVedivodO() = 0;
  virtual void release() = 0;
  // "section/key" (split at the first '/'; without one, section "LIBRARY").
  virtual void setParameter(const char* name, const char* value) = 0;
  virtual bool setParameterFromFile(const char* paramFileName) = 0;
  // The value cut to valueBufferSize - 1 bytes and terminated; false when unset.
  virtual bool getParameter(const char* name, char* valueBuffer, std::size_t valueBufferSize) const = 0;
  virtual void traceParameter() = 0;
  virtual void setMessageCallback(messageCallback messageCallback, void* messageCallbackUserData) = 0;
  virtual void setCheckForStopCallback(checkForStopCallback checkForStopCallback,
                                       void* checkForStopCallbackUserData) = 0;
  virtual void setProgressInfoCallback(progressInfoCallback progressInfoCallback,
                                       void* progressInfoCallbackUserData) = 0;
  virtual void setThreadFunctionCallback(threadFuncCallback threadFuncCallback, void* threadFuncCallbackUserData) = 0;
  // A table file, or a ZIP archive whose ".in" members are table files.
  virtual bool getInputDataFromFile(const char* inputFilePath) = 0;
  // The archive the run's teardown writes: the session's time stamp and ".zip".
  virtual const char* getZipFileName() = 0;
  // One run of the main-function frame; its CORE::CoreMainFunctionExecuteReturn code.
  virtual int execute(int nMaxRuntime) = 0;

protected:
  virtual ~CoreExtOptimizer() = default;
};

}  // namespace CORE_EXT

// A new optimizer for the application pcApp, or null (the reason on standard
// error). The allocation callbacks are installed only as a pair.
extern "C" CORE_EXT::CoreExtOptimizer* CreateOptimizer(const char* pcApp, CORE_EXT::traceCallback traceCallback,
                                                       void* traceCallbackUserData,
                                                       CORE_EXT::allocateCallback allocateCallback,
                                                       void* allocateCallbackUserData,
                                                       CORE_EXT::deallocateCallback deallocateCallback,
                                                       void* deallocateCallbackUserData);
