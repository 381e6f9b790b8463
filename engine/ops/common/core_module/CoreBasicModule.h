// The named identity (name, instance id) for which every engine message is
// written. The message manager is "MsgMgr" (0), the supervisor "SuperVisor" (1);
// a module made with COREINT_UNDEFINED takes the session's next id from 2 on.
#pragma once

#include <string>

#include "core_common/CoreRuntimeDefs.h"

namespace CORE {

class CoreBasicModule {
public:
  CoreBasicModule(const wchar_t* pcModuleName, long long instanceID);
  CoreBasicModule(const CoreBasicModule&) = default;
  CoreBasicModule& operator=(const CoreBasicModule&) = default;
  virtual long long getInstanceID() const { return m_nInstanceID; }
  virtual const wchar_t* getModuleID() const { return m_moduleID.c_str(); }
  virtual ~CoreBasicModule() = default;

  bool operator==(const CoreBasicModule& o) const {
    return m_nInstanceID == o.m_nInstanceID && m_moduleID == o.m_moduleID;
  }
  bool operator==(const wchar_t* name) const { return name && m_moduleID == name; }

private:
  CoreStringNoMemMgr m_moduleID;
  long long m_nInstanceID;
};

// Base of the modules that engine components register with the supervisor.
class CoreUserModule : public CoreBasicModule {
public:
  CORE_MEMMGR_OPERATORS
  CoreUserModule(const CoreUserModule&) = delete;
  CoreUserModule& operator=(const CoreUserModule&) = delete;
  virtual bool isFunctionModule() const { return false; }
  virtual bool isTransformerModule() const { return false; }
  virtual bool isDecomposerModule() const { return false; }
  virtual bool isModelgeneratorModule() const { return false; }

protected:
  explicit CoreUserModule(const wchar_t* name) : CoreBasicModule(name, RT::INT_UNDEF) {}
};

}  // namespace CORE
