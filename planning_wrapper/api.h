// Kernel packages and procedure execution: the package records, the cache
// of loaded kernel libraries, and the executor that the object store calls
// back during a package's CALL statement.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>

#include "Quvex/Quvex.h"
#include "Synchronization/Mutex.h"
#include "System/SharedLibrary.h"
#include "api_kernels.h"
#include "qtk/allocator.h"
#include "qtk/string.h"
#include "trace.h"

namespace ZFNZAMOXIWrapper {

#include "zamoxiPackages.inc"

class ZamoxiExecutorBase;

// One kernel package as an executor uses it.
struct PackageInfo {
  qtk::allocator& itsAllocator;
  const char* libName;
  const char* procName;
  const char* ifcSymbol;
  bool useInternalConnectionWithAutocommit;
  bool switchUser;
  // The loaded library, borrowed from the library cache, which holds it until
  // unload (a counted copy per call would be a write that every thread shares).
  System::SharedLibrary* itsLibHandle;

  // Runs the package's procedure on the caller's connection (serialised per
  // connection, as the owner of the planning data when switchUser is set);
  // the object store calls executor.execute() inside.
  void executeZAMOXI(ZamoxiExecutorBase& executor);
  // The package's kernel interface (its library loaded once per process).
  template <class P>
  typename P::Interface& getIfcDoWork() {
    ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
    using Factory = typename P::Interface* (*)();
    auto factory = reinterpret_cast<Factory>(interfaceFactory());
    typename P::Interface* ifcPtr = factory();
    ZAMOXI_REQUIRE(ifcPtr != nullptr, "ifcPtr != __null", context("PackageInfo::getIfcDoWork"));
    return *ifcPtr;
  }
  std::string context(const char* operation) const;

private:
  // Loads the library (cached) and looks the factory symbol up, inside the
  // trace scope of getIfcDoWork.
  void* interfaceFactory();
};

// The process-wide cache of kernel libraries, by name; entries stay until
// unload. A failed load leaves an empty entry that the next call retries.
class PackageInfoLibHandleManager {
public:
  static PackageInfoLibHandleManager& getInstance();
  // The library, loaded on the first request; loaded libraries are found
  // without the lock (calls on different connections share no write).
  System::SharedLibrary* getLibDoWork(const char* libName);
  // The library's handle, loaded on the first request, under the lock.
  System::SharedLibraryHandle getLibHandleDoWork(const std::string& libName);

  PackageInfoLibHandleManager();
  ~PackageInfoLibHandleManager();

private:
  // A loaded library published for look-ups without the lock, its name held
  // in place (a name of kLoadedNameBytes bytes or more is not published):
  // every call reads these, so nothing lies beside them that a call writes.
  static constexpr std::size_t kLoadedNameBytes = 56;
  struct Loaded {
    char name[kLoadedNameBytes];  // with its end byte
    System::SharedLibrary* library;
  };
  static constexpr std::size_t kMaxLoaded = 16;
  System::SharedLibrary* findLoaded(const char* libName) const;

  alignas(64) Synchronization::ReadWriteLock itsLock;
  // Nodes from the plug-in allocator.
  using LibraryMap = std::map<qtk::string, System::SharedLibraryHandle, std::less<qtk::string>,
                              qtk::stl_allocator<std::pair<const qtk::string, System::SharedLibraryHandle>>>;
  LibraryMap itsLibs;
  // Written once per library (under the lock), then only read.
  alignas(64) std::atomic<std::size_t> itsLoadedCount{0};
  Loaded itsLoaded[kMaxLoaded] = {};
  alignas(64) char itsEnd = 0;  // nothing else on the last line of itsLoaded
};

// The object store's executor of a planning call: prolog (input shapes),
// process (the kernel operation), epilog (output shapes).
class ZamoxiExecutorBase : public QuvexExecutor {
public:
  // Host errors of the steps reach the object store as its procedure error.
  void execute(QuvexHandle& handle) override;
  virtual const char* getName() const = 0;
  virtual void process(QuvexHandle& handle) = 0;
  virtual void prolog() = 0;
  virtual void epilog() = 0;

protected:
  ZamoxiExecutorBase(qtk::allocator& allocator, PackageInfo info, const char* functionName)
      : itsAllocator(allocator), itsPackageInfo(std::move(info)), itsFunctionName(functionName) {}
  // Fails "!Execution::pollCancelFlag()" with the executor's name when the
  // host has cancelled the call.
  void pollCancel() const;
  // Fails with the executor's name and the pointer's name when it is null.
  void requirePointer(const int* pointer, const char* pointerName, const char* file, int line) const;
  // The steps of execute, without its trace scope (which the executor of a
  // package type opens under its own name).
  void runSteps(QuvexHandle& handle);

  qtk::allocator& itsAllocator;
  PackageInfo itsPackageInfo;
  const char* itsFunctionName;
};

template <class P>
class ZAMOXI_Executor : public ZamoxiExecutorBase {
public:
  void executeZAMOXI() {
    ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
    itsPackageInfo.executeZAMOXI(*this);
  }
  void execute(QuvexHandle& handle) override {
    ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
    runSteps(handle);
  }

protected:
  ZAMOXI_Executor(qtk::allocator& allocator, const char* functionName, bool useInternalConnectionWithAutocommit,
                  bool switchUser)
      : ZamoxiExecutorBase(allocator,
                           PackageInfo{allocator, P::kLibName, P::kProcName, P::kSymbol,
                                       useInternalConnectionWithAutocommit, switchUser, nullptr},
                           functionName) {}
  typename P::Interface& kernelInterface() { return itsPackageInfo.getIfcDoWork<P>(); }
};

}  // namespace ZFNZAMOXIWrapper
