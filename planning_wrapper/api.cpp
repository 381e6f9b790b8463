#include "api.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "Execution/CancelPoll.h"
#include "Execution/Context.h"
#include "api_tools.h"
#include "globals.h"
#include "norq/Connection.h"
#include "qtk/exception.h"

namespace ZFNZAMOXIWrapper {

namespace {
constexpr int kResultSetForwardOnly = 1003;  // JDBC TYPE_FORWARD_ONLY
constexpr int kConcurrencyReadOnly = 1007;   // JDBC CONCUR_READ_ONLY
constexpr int kInternalConnectionCreator = 35;
constexpr int kOpenModeNow = 2;

// The connection made for a call that asks for its own auto-commit
// connection; released when the call ends, also after a failure.
struct InternalConnection {
  norq::Connection* connection = nullptr;
  ~InternalConnection() {
    if (connection) norq::DriverManager::releaseConnection(connection);
  }
};
}  // namespace

std::string PackageInfo::context(const char* operation) const {
  return std::string(operation) + ": libName = " + libName + ", procName = " + procName;
}

void PackageInfo::executeZAMOXI(ZamoxiExecutorBase& executor) {
  ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
  const std::string ctx = context("PackageInfo::executeZAMOXI") + ", executor = " + executor.getName();
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
      << __PRETTY_FUNCTION__ << ": " << ctx
      << ", useInternalConnectionWithAutocommit = " << useInternalConnectionWithAutocommit;
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3) << __PRETTY_FUNCTION__ << ": " << ctx << ", switchUser = " << switchUser;

  InternalConnection internal;
  norq::Connection* connectionPtr = nullptr;
  if (useInternalConnectionWithAutocommit) {
    internal.connection = norq::DriverManager::getConnection(kInternalConnectionCreator, nullptr);
    connectionPtr = internal.connection;
    ZAMOXI_REQUIRE(connectionPtr != nullptr, "connectionPtr", ctx);
    connectionPtr->setAutoCommit(true);
  } else {
    Execution::Context* context = Execution::Context::self();
    if (context == nullptr) context = &Execution::Context::createSelf();
    Dovrin::TransTokenThreadContainer* container = Dovrin::TransTokenThreadContainer::getContainer(*context);
    connectionPtr = container ? container->getNorqConnFromThreadKey() : nullptr;
    ZAMOXI_REQUIRE(connectionPtr != nullptr, "connectionPtr", ctx);
  }
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
      << __PRETTY_FUNCTION__ << ": " << ctx << ", ConnectionId=" << connectionPtr->getConnectionId();

  bool fatalConnectionGuardDestructorErrorOccurred = false;
  {
    ConnectionGuard guard(itsAllocator, connectionPtr->getConnectionId(), fatalConnectionGuardDestructorErrorOccurred);
    const std::string text = std::string("CALL ") + procName + "(?)";
    bool fatalUserSwitcherDestructorErrorOccurred = false;
    {
      std::optional<UserSwitcher> switcher;
      std::unique_ptr<norq::CallableStatement> callableStatementPtr;
      if (switchUser) {
        switcher.emplace(itsAllocator, libName, procName, executor.getName(), connectionPtr,
                         fatalUserSwitcherDestructorErrorOccurred);
        const char* owner = switcher->getTdzxUserName();
        callableStatementPtr =
            connectionPtr->prepareCall(text.c_str(), owner, owner, kResultSetForwardOnly, kConcurrencyReadOnly,
                                       EAPI::CursorHoldability::NoCursorHoldability());
      } else {
        callableStatementPtr = connectionPtr->prepareCall(text.c_str(), kResultSetForwardOnly, kConcurrencyReadOnly,
                                                          EAPI::CursorHoldability::NoCursorHoldability());
      }
      ZAMOXI_REQUIRE(callableStatementPtr != nullptr, "callableStatementPtr", ctx);
      callableStatementPtr->setExecutor(1, &executor);
      callableStatementPtr->execute();
      callableStatementPtr->close();
    }
    ZAMOXI_REQUIRE(!fatalUserSwitcherDestructorErrorOccurred, "!fatalUserSwitcherDestructorErrorOccurred", ctx);
  }
  ZAMOXI_REQUIRE(!fatalConnectionGuardDestructorErrorOccurred, "!fatalConnectionGuardDestructorErrorOccurred", ctx);
}

void* PackageInfo::interfaceFactory() {
  itsLibHandle = PackageInfoLibHandleManager::getInstance().getLibDoWork(libName);
  ZAMOXI_REQUIRE(itsLibHandle != nullptr, "itsLibHandle", context("PackageInfo::getIfcDoWork"));
  void* addr = itsLibHandle->getSymbol(ifcSymbol);
  ZAMOXI_REQUIRE(addr != nullptr, "addr", context("PackageInfo::getIfcDoWork"));
  return addr;
}

PackageInfoLibHandleManager::PackageInfoLibHandleManager()
    : itsLock("PackageInfoLibHandleManager", true), itsLibs(LibraryMap::allocator_type(getAllocator())) {}
PackageInfoLibHandleManager::~PackageInfoLibHandleManager() = default;

System::SharedLibrary* PackageInfoLibHandleManager::findLoaded(const char* libName) const {
  const std::size_t count = itsLoadedCount.load(std::memory_order_acquire);
  for (std::size_t k = 0; k < count; ++k)
    if (std::strcmp(itsLoaded[k].name, libName) == 0) return itsLoaded[k].library;
  return nullptr;
}

namespace {
// The signature of getLibHandleDoWork, recorded by its first run (which comes
// before any library is in the look-up list): the look-up of a loaded library
// traces under it.
std::atomic<const char*> g_libHandleSignature{nullptr};
}  // namespace

System::SharedLibrary* PackageInfoLibHandleManager::getLibDoWork(const char* libName) {
  if (System::SharedLibrary* library = findLoaded(libName)) {
    const char* signature = g_libHandleSignature.load(std::memory_order_acquire);
    if (signature == nullptr) signature = __PRETTY_FUNCTION__;
    Diagnose::TraceScope scope(TRACE_ZFN_ZAMOXI_WRAPPER, signature, __FILE__, __LINE__, this);
    ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
        << signature << ": PackageInfoLibHandleManager::getLibHandleDoWork: libName = " << libName;
    ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
        << signature << ": PackageInfoLibHandleManager::getLibHandleDoWork: successful";
    return library;
  }
  return getLibHandleDoWork(libName).get();  // the cache keeps its reference until unload
}

System::SharedLibraryHandle PackageInfoLibHandleManager::getLibHandleDoWork(const std::string& libName) {
  g_libHandleSignature.store(__PRETTY_FUNCTION__, std::memory_order_release);
  ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
      << __PRETTY_FUNCTION__ << ": PackageInfoLibHandleManager::getLibHandleDoWork: libName = " << libName;
  System::SharedLibraryHandle result;
  {
    Synchronization::ExclusiveLockedScope lock(itsLock);
    try {
      qtk::string name{std::string_view(libName), qtk::stl_allocator<char>(getAllocator())};
      auto entry = itsLibs.try_emplace(std::move(name)).first;
      System::SharedLibraryHandle& libHandle = entry->second;
      if (!libHandle) {
        ZAMOXI_REQUIRE(System::SharedLibrary::exists(libName.c_str()), "System::SharedLibrary::exists(libName.c_str())",
                       std::string());
        System::SharedLibraryHandle newLibHandle = System::SharedLibrary::open(libName.c_str(), kOpenModeNow);
        ZAMOXI_REQUIRE(newLibHandle != nullptr, "newLibHandle", std::string());
        libHandle = newLibHandle;
        ZAMOXI_REQUIRE(libHandle != nullptr, "libHandle", std::string());
        // Published for look-ups without the lock (the first kMaxLoaded libraries).
        const std::size_t count = itsLoadedCount.load(std::memory_order_relaxed);
        if (count < kMaxLoaded && libName.size() < kLoadedNameBytes) {
          std::memcpy(itsLoaded[count].name, libName.c_str(), libName.size() + 1);
          itsLoaded[count].library = libHandle.get();
          itsLoadedCount.store(count + 1, std::memory_order_release);
        }
      }
      result = libHandle;
      ZAMOXI_REQUIRE(result->isLoaded(), "libHandle->isLoaded()", std::string());
    } catch (const qtk::exception& e) {
      ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 0)
          << __PRETTY_FUNCTION__ << ": Exception in PackageInfoLibHandleManager::getLibHandleDoWork: " << e.what();
      throw;
    }
  }
  ZFN_TRACE_LINE(TRACE_ZFN_ZAMOXI_WRAPPER, 3)
      << __PRETTY_FUNCTION__ << ": PackageInfoLibHandleManager::getLibHandleDoWork: successful";
  return result;
}

void ZamoxiExecutorBase::execute(QuvexHandle& handle) {
  ZFN_TRACE_SCOPE(TRACE_ZFN_ZAMOXI_WRAPPER, this);
  runSteps(handle);
}

void ZamoxiExecutorBase::runSteps(QuvexHandle& handle) {
  handle.quvexOverwriteCurrentMethodName(itsFunctionName);
  try {
    prolog();
    pollCancel();
    process(handle);
    // a call the host cancelled while the kernel ran is no success
    pollCancel();
    epilog();
  } catch (const DbpError&) {
    throw;
  } catch (const QuvexTerminateException&) {
    throw;
  } catch (const norq::NorqException&) {
    throw;
  } catch (const qtk::bad_alloc&) {
    throw;
  } catch (const qtk::exception& e) {
    throw DbpError(e.error_no(), e.what());
  }
}

void ZamoxiExecutorBase::pollCancel() const {
  ZAMOXI_REQUIRE(!Execution::pollCancelFlag(), "!Execution::pollCancelFlag()",
                 std::string(getName()) + ": User canceled");
}

void ZamoxiExecutorBase::requirePointer(const int* pointer, const char* pointerName, const char* file, int line) const {
  if (pointer == nullptr) raiseCheck(file, line, pointerName, getName());
}

}  // namespace ZFNZAMOXIWrapper
