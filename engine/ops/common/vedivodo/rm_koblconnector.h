// The session's function-module connector facade (session singleton 5): it
// holds one concrete connector, chosen from general/sInvokeMode when the
// facade is made ("binary": the binary connector; anything else the remote
// call placeholder), and forwards every operation to it.
//
// KrpcConnector stands for a connection over a remote-call protocol that is
// not part of this system: each of its operations reports that it must not
// be called and fails.
#pragma once

#include "core_common/CoreMutex.h"
#include "core_common/CoreSingleton.h"
#include "vedivodo/rm_koblconnectorinterface.h"

struct _KRPC_CONNECTION_HANDLE;
using KRPC_CONNECTION_HANDLE = _KRPC_CONNECTION_HANDLE*;

namespace RM {

class KrpcConnector : public KoblConnectorInterface {
public:
  CORE_MEMMGR_OPERATORS
  explicit KrpcConnector(bool);
  ~KrpcConnector() override;
  using KoblConnectorInterface::get;
  using KoblConnectorInterface::put;
  void close() override;
  bool hasFunction(const CoreString& fb) override;
  bool getInterface(const CoreString& fb, VedivodO& rm) override;
  bool getTableNames(const CoreString& fb, const VedivodO& rm, StringSet& nameSet) const override;
  bool put(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) override;
  bool put(const CoreString& fb, const StringVector& tableNames, VedivodO& rm, bool deleteUploadedTableData,
           bool skipSendTableData) override;
  bool get(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) override {
    return put(fb, rm, deleteUploadedTableData, skipSendTableData);
  }
  KoblConnectorType getConnectorType() const override { return Krpc; }
  virtual void connect(const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*,
                       const CoreChar*);
  virtual void connect(const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*,
                       const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*, const CoreChar*,
                       const CoreChar*);
  virtual void connect(KRPC_CONNECTION_HANDLE handle);
  virtual void setKRPCTrace(bool) const;

private:
  void* m_pKrpcConnectorImpl = nullptr;
};

class KoblConnector : public KoblConnectorInterface, public CORE::SessionSingleton<5> {
  friend class CORE::SessionSingletonBase;

public:
  CORE_MEMMGR_OPERATORS
  ~KoblConnector() override;

  using KoblConnectorInterface::get;
  using KoblConnectorInterface::put;
  void close() override { m_con->close(); }
  bool hasFunction(const CoreString& fb) override { return m_con->hasFunction(fb); }
  bool getInterface(const CoreString& fb, VedivodO& rm) override { return m_con->getInterface(fb, rm); }
  bool getTableNames(const CoreString& fb, const VedivodO& rm, StringSet& nameSet) const override {
    return m_con->getTableNames(fb, rm, nameSet);
  }
  bool put(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) override {
    return m_con->put(fb, rm, deleteUploadedTableData, skipSendTableData);
  }
  bool put(const CoreString& fb, const StringVector& tableNames, VedivodO& rm, bool deleteUploadedTableData,
           bool skipSendTableData) override {
    return m_con->put(fb, tableNames, rm, deleteUploadedTableData, skipSendTableData);
  }
  bool get(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) override {
    return m_con->get(fb, rm, deleteUploadedTableData, skipSendTableData);
  }
  KoblConnectorType getConnectorType() const override { return m_connType; }

  // Attaches the remote-call placeholder to the session's remote-call handle
  // (kind Krpc only).
  void connect();
  KoblConnectorInterface* getConnector() { return m_con; }
  CORE::CoreMutex& getConnectorMutex() { return m_connMutex; }

private:
  KoblConnector();
  void init();
  void destroyConnector();

  KoblConnectorInterface* m_con = nullptr;
  KoblConnectorType m_connType = Krpc;
  CORE::CoreMutex m_connMutex;
};

}  // namespace RM
