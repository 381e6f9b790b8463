// The interface of the function-module connectors: the tables of a function
// module of the calling application (its IMPORT, EXPORT and TABLES
// parameters) move between the store and the application. The two-argument
// put and get send and receive with the uploaded rows deleted and the table
// data sent (deleteUploadedTableData true, skipSendTableData false).
#pragma once

#include <set>
#include <vector>

#include "vedivodo/rm_connector.h"

namespace RM {

using StringSet = std::set<CoreString, std::less<CoreString>, CORE::CoreAllocator<CoreString>>;
using StringVector = std::vector<CoreString, CORE::CoreAllocator<CoreString>>;

class KoblConnectorInterface : public Connector {
public:
  enum KoblConnectorType : unsigned { Krpc = 0, Soap = 1, Binary = 2 };

  ~KoblConnectorInterface() override = default;
  bool put(const CoreString& fb, VedivodO& rm) override { return put(fb, rm, true, false); }
  bool get(const CoreString& fb, VedivodO& rm) override { return get(fb, rm, true, false); }
  virtual void close() = 0;
  virtual bool hasFunction(const CoreString& fb) = 0;
  virtual bool getInterface(const CoreString& fb, VedivodO& rm) = 0;
  virtual bool getTableNames(const CoreString& fb, const VedivodO& rm, StringSet& nameSet) const = 0;
  virtual bool put(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) = 0;
  virtual bool put(const CoreString& fb, const StringVector& tableNames, VedivodO& rm, bool deleteUploadedTableData,
                   bool skipSendTableData) = 0;
  virtual bool get(const CoreString& fb, VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) = 0;
  virtual KoblConnectorType getConnectorType() const = 0;

  // "Soap" for 1, "Binary" for 2, "Krpc" otherwise.
  static const CoreChar* koblConnectorType2Str(KoblConnectorType type);
};

}  // namespace RM
