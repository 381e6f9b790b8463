// The per-session hub (session singleton 3, module "SuperVisor"): profile,
// modules, contexts, optimize time limits, host channel, performance and
// check values.
#pragma once

#include <utility>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreSingleton.h"
#include "core_common/CoreTime.h"
#include "core_common/CoreVelquin.h"
#include "core_module/CoreBasicModule.h"
#include "core_supervisor/CoreModuleManager.h"
#include "core_supervisor/CoreOptions.h"

namespace CORE {

// Declarations are enough here because these types appear only as pointers and references. The
// calls that go into the context manager are therefore defined in the .cpp file, while the module
// manager's header is included and its calls can be inline.
class CoreContextManager;
class CoreCtx;
class CoreClassInfo;
class CoreAbstractInputFile;
class CoreObject;
class CoreIdAllocator;
class OptionValues;
using CoreFileInputConstructor = CoreObject* (*)(const CoreAbstractInputFile&, CoreCtx&);

// Channel to the calling application.
class CoreCommunication {
public:
  // Virtual so that an implementation can be destroyed through this base. The supervisor itself
  // never deletes the channel it is given.
  virtual ~CoreCommunication() = default;
  virtual bool isKWIBConnected() const = 0;
  // An implementation that returns true here must also override getHandle, or getKrpcHandle has
  // nothing to hand out and returns null.
  virtual bool isKrpcCommunication() const { return false; }
  // Returns the address of the variable holding the handle, not the handle: getKrpcHandle
  // dereferences the result once. Null means there is no handle.
  virtual void* getHandle() { return nullptr; }
  virtual void sendPerfInfos() = 0;
  virtual void sendOption(const CoreChar* name, const OptionValues& values, bool bAsynchronous) = 0;
};

// A named script or function (run reports, progress, local time limits).
class CoreBaseScriptFunc {
public:
  // A null name becomes an empty string, since std::wstring must not be built from a null pointer.
  explicit CoreBaseScriptFunc(const CoreChar* name) : m_name(name ? name : L"") {}
  virtual ~CoreBaseScriptFunc() = default;
  CoreBaseScriptFunc(const CoreBaseScriptFunc&) = delete;
  CoreBaseScriptFunc& operator=(const CoreBaseScriptFunc&) = delete;
  const std::wstring& getName() const { return m_name; }

private:
  std::wstring m_name;
};

// Being a module, the supervisor can send messages under its own name and stand in when no module
// is current. Being a CoreOptions, it can be passed wherever a profile is expected, with the work
// done by its option manager.
class CoreSuperVisor : public CoreBasicModule, public CoreOptions, public SessionSingleton<3> {
public:
  using TimeStamp = std::pair<CoreInt, CoreInt>;
  using TimeStampList = std::vector<TimeStamp>;

  CoreSuperVisor();
  ~CoreSuperVisor() override;
  CORE_MEMMGR_OPERATORS

  // profile facade
  const CoreChar* getProfileValue(const CoreChar* s, const CoreChar* k, const CoreChar* d) const override;
  bool getProfileValue(const CoreChar* s, const CoreChar* k, bool d) const override;
  CoreInt getProfileValue(const CoreChar* s, const CoreChar* k, CoreInt d, CoreInt lo, CoreInt hi) const override;
  CoreDouble getProfileValue(const CoreChar* s, const CoreChar* k, CoreDouble d, CoreDouble lo,
                             CoreDouble hi) const override;
  bool hasProfileValue(const CoreChar* s, const CoreChar* k) const override;
  void setProfileValue(const CoreChar* s, const CoreChar* k, const CoreChar* v) override;
  void setProfileValue(const CoreChar* s, const CoreChar* k, bool v) override;
  void setProfileValue(const CoreChar* s, const CoreChar* k, CoreInt v) override;
  void setProfileValue(const CoreChar* s, const CoreChar* k, CoreDouble v) override;
  CoreSizeType getNumOfProfileValues(const CoreChar* s) const override;
  ValueIterator getValueIterator(const CoreChar* s) const override;
  SectionIterator getSectionIterator() const override;
  // With bClearContent the option manager is asked to drop its contents as part of reading; the
  // flag is passed on unchanged.
  bool readIniFile(const CoreChar* name, bool bClearContent);
  void clearProfileValues();
  // The reference points to an object owned by the supervisor and must not be kept beyond the
  // supervisor's life. The same holds for getModuleManager and getVelquin.
  CoreOptionManager& getOptionManager() { return *m_pOptionMgr; }

  // modules
  bool insertModule(CoreUserModule& m) { return m_pModMgr->insertModule(m); }
  bool removeModule(CoreUserModule& m) { return m_pModMgr->removeModule(m); }
  const CoreBasicModule& getCurrentModule() const;
  void setCurrentModule(CoreBasicModule& m) { m_pModMgr->setCurrentModule(m); }
  void resetCurrentModule() { m_pModMgr->resetCurrentModule(); }
  CoreBasicModule* getModuleByName(const CoreChar* n) const { return m_pModMgr->getModuleByName(n); }
  CoreSizeType getNumOfModules() const { return m_pModMgr->getNumOfModules(); }
  CoreInt getNextModuleInstanceID() const { return m_pModMgr->getNextModuleInstanceID(); }
  CoreModuleManager& getModuleManager() { return *m_pModMgr; }

  // contexts and classes
  CoreContextManager* GetCtxMgr() { return m_pCtxMgr; }
  bool insertContext(CoreCtx& ctx);
  // The module argument is ignored; the context alone decides what is removed.
  bool removeContext(const CoreUserModule& module, CoreCtx& ctx);
  CoreSizeType getNumOfContexts() const;
  CoreIdAllocator& getCoreObjectIdAllocator() const;
  CoreClassInfo* getClassInfo(const CoreChar* className) const;
  CoreClassInfo* addClassInfo(const CoreChar* className, CoreClassInfo* superClass, CoreFileInputConstructor reader,
                              const CoreChar* shortClassName);

  // time
  bool setOptimizeTime(CoreInt nSeconds);
  // In seconds. Returns 0 as long as no limit was set.
  CoreInt getOptimizeTime() const;
  // In seconds, never negative: an expired session or thread limit gives 0.
  CoreDouble getRemainingTime() const;
  void setThreadLocalOptimizeTime(CoreDouble seconds);
  void restoreThreadLocalOptimizeTime();
  // The script is not recorded. The limit goes on the calling thread's stack like any other, so
  // local limits must be restored in reverse order of setting.
  void setLocalOptimizeTime(const CoreBaseScriptFunc&, CoreDouble seconds) { setThreadLocalOptimizeTime(seconds); }
  // The name is ignored: the newest limit of this thread is removed, whichever script set it.
  void restoreLocalOptimizeTime(const std::wstring&) { restoreThreadLocalOptimizeTime(); }
  // May be null, and the pointer becomes invalid once the last limit is restored, because the list
  // is then deleted.
  TimeStampList* getTimeStampList() const;
  void setTimeStampList(TimeStampList* list);

  // host channel
  void setCommunication(CoreCommunication& c);
  CoreCommunication& getCommunication() const;
  // Answers false without a channel, so it can be asked at any time, whereas getCommunication
  // throws in that case.
  bool isKWIBConnected() const { return m_pComm && m_pComm->isKWIBConnected(); }
  void* getKrpcHandle() const;

  void showOptions(bool bConsole);

  // The session's end-to-end tracing token (set once).
  CoreVelquin& getVelquin() { return *m_pVelquin; }
  const CoreVelquin& getVelquin() const { return *m_pVelquin; }

  // performance and check values
  void setPerfMonValue(const CoreChar* name, const CoreChar* value);
  void setPerfMonValue(const CoreChar* name, bool value);
  void setPerfMonValue(const CoreChar* name, CoreInt value);
  void setPerfMonValue(const CoreChar* name, CoreDouble value);
  // Accumulates on the stored value, while the setPerfMonValue overloads replace it. Sums saturate
  // through saveAdd instead of overflowing.
  void addPerfMonValue(const CoreChar* name, CoreInt value);
  void addPerfMonValue(const CoreChar* name, CoreDouble value);
  // This and the other checks return true if no reference is stored under the name, so true does
  // not prove that a comparison took place.
  bool checkEqual(const CoreChar* name, CoreInt value);
  bool checkEqual(const CoreChar* name, CoreDouble value, CoreDouble epsilon);
  bool checkUpperBound(const CoreChar* name, CoreInt value, CoreDouble factor);
  bool checkUpperBound(const CoreChar* name, CoreDouble value, CoreDouble factor, CoreDouble epsilon);
  bool checkLowerBound(const CoreChar* name, CoreInt value, CoreDouble factor);
  bool checkLowerBound(const CoreChar* name, CoreDouble value, CoreDouble factor, CoreDouble epsilon);

  // script and module call reports
  void reportStartOfScript(const CoreBaseScriptFunc& script, CoreDouble timeForScript) const;
  void reportEndOfScript(const CoreBaseScriptFunc& script, bool returnValueOfScript) const;
  void reportModuleCallBegin(const CoreUserModule& module, const CoreChar* method) const;
  void reportModuleCallEnd(const CoreUserModule& module, const CoreChar* method, CoreInt nRetVal,
                           CoreSizeType nCtxSize) const;

  // Needs no supervisor instance. Both overloads clamp at the limits of the runtime's number
  // range, and a total that has reached a limit does not leave it again.
  static CoreInt saveAdd(CoreInt current, CoreInt value);
  static CoreDouble saveAdd(CoreDouble current, CoreDouble value);

private:
  // Owned, like the context manager, the option manager and m_pVelquin: created in the constructor
  // and deleted in the destructor.
  CoreModuleManager* m_pModMgr;
  CoreContextManager* m_pCtxMgr;
  CoreOptionManager* m_pOptionMgr;
  // Borrowed from the caller of setCommunication and null until then.
  CoreCommunication* m_pComm;
  // Session limit in milliseconds on the scale of getRealTimeMS, or kNoLimit while unset.
  CoreInt m_nAbsTime;
  CoreVelquin* m_pVelquin;
};

}  // namespace CORE
