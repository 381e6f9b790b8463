// The binary function-module connector: tables move through the callbacks the
// calling application registered (setAndActivateBinaryCallbacks). The work is
// done by its implementation in vedivodo_extlib, which registers a maker here
// when the library loads; a connector made with bInstantiateImpl true holds
// one (without a registered maker it holds none and every operation fails).
#pragma once

#include "vedivodo/rm_koblconnectorinterface.h"

namespace RM {

class BinaryConnector : public KoblConnectorInterface {
public:
  CORE_MEMMGR_OPERATORS
  using ImplMaker = BinaryConnector* (*)();
  static void setImplMaker(ImplMaker maker);

  explicit BinaryConnector(bool bInstantiateImpl);
  ~BinaryConnector() override;

  using KoblConnectorInterface::get;
  using KoblConnectorInterface::put;
  void close() override {}
  bool hasFunction(const CoreString& fb) override;
  bool getInterface(const CoreString& fb, VedivodO& rm) override;
  bool getTableNames(const CoreString& fb, const VedivodO& rm, StringSet& nameSet) const override;
  bool put(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) override;
  bool put(const CoreString& fb, const StringVector& tableNames, VedivodO& rm, bool deleteUploadedTableData,
           bool skipSendTableData) override;
  bool get(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) override {
    return put(fb, rm, deleteUploadedTableData, skipSendTableData);
  }
  KoblConnectorType getConnectorType() const override { return Binary; }

private:
  BinaryConnector* m_pBinaryConnectorImpl = nullptr;
};

}  // namespace RM
