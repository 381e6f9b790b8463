/*
 * Builds the session's connector facade and the connectors it can hold. The facade's constructor
 * settles the kind from the profile, init creates the matching connector in m_con, and the
 * destructor deletes it. BinaryConnector passes its operations to an implementation object
 * obtained from a registered maker function; the maker has to be registered before the connector
 * is constructed, because it is looked up just once, there. KrpcConnector's bodies report the call
 * through notToBeCalled, and those with a result then return false.
 */
#include "vedivodo/rm_koblconnector.h"

#include <atomic>

#include "core_common/CoreAssert.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vedivodo/rm_binaryconnector.h"
#include "vedivodo/rm_messages.h"

namespace RM {

namespace {
// The source name in the report is fixed text, so the caller's __LINE__ is what tells one
// operation from another.
void notToBeCalled(int line) {
  CORE::_corerelassert(L"false && \"must not be called\"", L"core_extlib/core_extlibdummyimpls",
                       static_cast<unsigned long>(line), true);
}
// Shared by the whole process, not kept per session. Null means that no maker has been registered.
std::atomic<BinaryConnector::ImplMaker> g_binaryImplMaker{nullptr};
}  // namespace

// The results are string literals, so callers may keep the pointer and must not free it.
const CoreChar* KoblConnectorInterface::koblConnectorType2Str(KoblConnectorType type) {
  switch (type) {
    case Soap:
      return L"Soap";
    case Binary:
      return L"Binary";
    default:
      return L"Krpc";
  }
}

// ---------------------------------------------------------------- binary connector frame

void BinaryConnector::setImplMaker(ImplMaker maker) { g_binaryImplMaker.store(maker); }

// With false, neither the maker lookup nor the error message takes place.
BinaryConnector::BinaryConnector(bool bInstantiateImpl) {
  if (!bInstantiateImpl) return;
  // Loaded once into a local, so the null test and the call use the same pointer even if another
  // thread registers a maker in between.
  const ImplMaker maker = g_binaryImplMaker.load();
  if (maker) m_pBinaryConnectorImpl = maker();
  // Covers both a missing maker and a maker that returned null. Construction still succeeds; the
  // operations below then return false.
  if (!m_pBinaryConnectorImpl)
    RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<BinaryConnector> no implementation of the binary connector available";
}

// The connector owns the implementation, so a maker has to return an object that may be released
// with delete.
BinaryConnector::~BinaryConnector() { delete m_pBinaryConnectorImpl; }

// False has two meanings here and in the operations below: there is no implementation, or the
// implementation itself answered false.
bool BinaryConnector::hasFunction(const CoreString& fb) {
  return m_pBinaryConnectorImpl && m_pBinaryConnectorImpl->hasFunction(fb);
}
bool BinaryConnector::getInterface(const CoreString& fb, VedivodO& rm) {
  return m_pBinaryConnectorImpl && m_pBinaryConnectorImpl->getInterface(fb, rm);
}
bool BinaryConnector::getTableNames(const CoreString& fb, const VedivodO& rm, StringSet& nameSet) const {
  return m_pBinaryConnectorImpl && m_pBinaryConnectorImpl->getTableNames(fb, rm, nameSet);
}
bool BinaryConnector::put(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) {
  return m_pBinaryConnectorImpl && m_pBinaryConnectorImpl->put(fb, rm, deleteUploadedTableData, skipSendTableData);
}
bool BinaryConnector::put(const CoreString& fb, const StringVector& tableNames, VedivodO& rm,
                          bool deleteUploadedTableData, bool skipSendTableData) {
  return m_pBinaryConnectorImpl &&
         m_pBinaryConnectorImpl->put(fb, tableNames, rm, deleteUploadedTableData, skipSendTableData);
}

// ---------------------------------------------------------------- remote-call placeholder

KrpcConnector::KrpcConnector(bool) { notToBeCalled(__LINE__); }
KrpcConnector::~KrpcConnector() { notToBeCalled(__LINE__); }
void KrpcConnector::close() { notToBeCalled(__LINE__); }
bool KrpcConnector::hasFunction(const CoreString&) {
  notToBeCalled(__LINE__);
  return false;
}
bool KrpcConnector::getInterface(const CoreString&, VedivodO&) {
  notToBeCalled(__LINE__);
  return false;
}
bool KrpcConnector::getTableNames(const CoreString&, const VedivodO&, StringSet&) const {
  notToBeCalled(__LINE__);
  return false;
}
bool KrpcConnector::put(const CoreString&, VedivodO&, bool, bool) {
  notToBeCalled(__LINE__);
  return false;
}
bool KrpcConnector::put(const CoreString&, const StringVector&, VedivodO&, bool, bool) {
  notToBeCalled(__LINE__);
  return false;
}
void KrpcConnector::connect(const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*,
                            const CoreChar*) {
  notToBeCalled(__LINE__);
}
void KrpcConnector::connect(const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*,
                            const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*,
                            const CoreChar*) {
  notToBeCalled(__LINE__);
}
void KrpcConnector::connect(KRPC_CONNECTION_HANDLE) { notToBeCalled(__LINE__); }
void KrpcConnector::setKRPCTrace(bool) const { notToBeCalled(__LINE__); }

// ---------------------------------------------------------------- facade

KoblConnector::KoblConnector() : m_con(nullptr), m_connType(Krpc), m_connMutex(L"KoblConnectorMutex") {
  RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> Single instance of KoblConnector created";
  CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  const CoreChar* mode = sv.getProfileValue(L"general", L"sInvokeMode", L"");
  // A null profile value is replaced before the string is built from it.
  const CoreString invokeMode(mode ? mode : L"");
  // "invoke" and "register" keep the initial kind Krpc silently. Another text, such as "soap",
  // keeps it too but is logged.
  if (invokeMode == L"binary") {
    m_connType = Binary;
  } else if (invokeMode != L"invoke" && invokeMode != L"register") {
    RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> Incompatible invoke mode [" << invokeMode << L"]. Defaulting to KRPC.";
  }
  // Has to come last, since init switches on the kind settled above.
  init();
}

// Each branch leaves m_con set, which the forwarding methods rely on because they dereference it
// unchecked. An existing connector would be overwritten without being deleted, so destroyConnector
// must run before a repeated call.
void KoblConnector::init() {
  switch (m_connType) {
    case Binary:
      m_con = new BinaryConnector(true);
      break;
    case Krpc:
      m_con = new KrpcConnector(true);
      break;
    case Soap:
      RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> Unknown connector type [" << static_cast<unsigned>(m_connType)
                                         << L"]. Defaulting to KRPC. Cloud is not supported anymore.";
      m_con = new KrpcConnector(true);
      break;
    default:
      RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> Unknown connector type [" << static_cast<unsigned>(m_connType)
                                         << L"]. Defaulting to KRPC.";
      m_con = new KrpcConnector(true);
  }
  RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> KoblConnector initialized for mode "
                                      << koblConnectorType2Str(m_connType);
}

void KoblConnector::connect() {
  // This test is what makes the unchecked cast below valid: for kind Krpc, init creates a
  // KrpcConnector. The cast is needed because connect is not part of the connector interface.
  if (m_connType != Krpc) return;
  CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  static_cast<KrpcConnector*>(m_con)->connect(static_cast<KRPC_CONNECTION_HANDLE>(sv.getKrpcHandle()));
}

// Resetting the pointer makes a second call harmless. Afterwards the forwarding methods must not
// be used until init has run again.
void KoblConnector::destroyConnector() {
  delete m_con;
  m_con = nullptr;
}

KoblConnector::~KoblConnector() {
  RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> ~KoblConnector called, deleting internal connector reference";
  destroyConnector();
}

}  // namespace RM
