// Signatures of the calling application's function modules, fetched once
// through the callback connection and kept: per module its IMPORT and EXPORT
// fields and the fields of each TABLES table, each set ordered by field index
// (a second entry with the same index is dropped and reported).
#pragma once

#include <map>
#include <set>
#include <utility>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreString.h"
#include "vedivodo_extlib/vedivodo_extlib_callbackconnection.h"

namespace RM_EXT {

class Dictionary {
public:
  struct SortSignatureEntryByIndex {
    bool operator()(const FunctionMetadataEntry& a, const FunctionMetadataEntry& b) const {
      return a.fieldIndex < b.fieldIndex;
    }
  };
  using TableSignature =
      std::set<FunctionMetadataEntry, SortSignatureEntryByIndex, CORE::CoreAllocator<FunctionMetadataEntry>>;
  using TableSignaturePair = std::pair<CORE::CoreString, TableSignature>;
  using TablesSignatureMap = std::map<CORE::CoreString, TableSignature, std::less<CORE::CoreString>,
                                      CORE::CoreAllocator<std::pair<const CORE::CoreString, TableSignature>>>;
  struct FuMoSignatures {
    TableSignaturePair Import;
    TableSignaturePair Export;
    TablesSignatureMap Tables;
  };
  using FuMoSignatureMap = std::map<CORE::CoreString, FuMoSignatures, std::less<CORE::CoreString>,
                                    CORE::CoreAllocator<std::pair<const CORE::CoreString, FuMoSignatures>>>;

  CORE_MEMMGR_OPERATORS
  Dictionary();
  ~Dictionary() = default;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // The cached signatures, or null; never asks the application.
  const FuMoSignatures* getFunctionModule(const CORE::CoreString& fuMo) const;
  bool hasFunctionModule(const CORE::CoreString& fuMo) const { return getFunctionModule(fuMo) != nullptr; }
  // Asks the application and caches the answer; false when it has none.
  bool requestFunctionModuleFromHost(const CORE::CoreString& fuMo);
  void fillDictionary(const CORE::CoreString& fuMo, const FunctionMetadata& functionMetadata);

private:
  CallbackConnection& m_conn;
  FuMoSignatureMap m_fuMoSignatures;
};

}  // namespace RM_EXT
