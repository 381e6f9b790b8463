/*
 * Keeps function-module signatures in a map, so that lookups are answered without going back to
 * the calling application. A request fetches a record through the session's callback connection,
 * fillDictionary sorts its entries into import, export and table sets, and the record is released
 * when the request returns. A request does not consult the map first, so a lookup should come
 * before it.
 */
#include "vedivodo_extlib/vedivodo_extlib_dictionary.h"

#include <memory>

#include "core_common/CoreSession.h"
#include "vedivodo/rm_messages.h"

namespace RM_EXT {

using CORE::CoreString;

namespace {
RM::RMMessage dictionaryMessage(CORE::MSGMGR_LEVEL level) {
  return RM::RMMessage(level, L"vedivodo_extlib/vedivodo_extlib_dictionary");
}
}  // namespace

Dictionary::Dictionary() : m_conn(CORE::CoreSession::getSession().getSessionSingleton<CallbackConnection>()) {}

const Dictionary::FuMoSignatures* Dictionary::getFunctionModule(const CoreString& fuMo) const {
  const auto it = m_fuMoSignatures.find(fuMo);
  return it == m_fuMoSignatures.end() ? nullptr : &it->second;
}

bool Dictionary::requestFunctionModuleFromHost(const CoreString& fuMo) {
  std::unique_ptr<FunctionMetadata> record(m_conn.getFuMoSignature(fuMo));
  if (!record) {
    dictionaryMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"<BinaryConnector> Failed to retrieve signature of function module " << fuMo;
    return false;
  }
  fillDictionary(fuMo, *record);
  return true;
}

void Dictionary::fillDictionary(const CoreString& fuMo, const FunctionMetadata& m) {
  FuMoSignatures sig;
  auto fill = [&](TableSignaturePair& pair, const FunctionMetadataEntry* entries, std::int32_t n, const wchar_t* name) {
    if (n <= 0 || !entries) return;
    pair.first = name;
    for (std::int32_t i = 0; i < n; ++i) pair.second.insert(entries[i]);
    // The set refuses an entry whose fieldIndex is taken, so a smaller size reveals duplicates:
    // indexes 1, 2, 2 give size 2 against n = 3, and one message for the whole signature.
    if (pair.second.size() < static_cast<std::size_t>(n))
      dictionaryMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"<BinaryConnector> Duplicate column index in table " << name << L" of function module " << fuMo;
  };
  fill(sig.Import, m.importSignature, m.importEntries, L"IMPORT");
  fill(sig.Export, m.exportSignature, m.exportEntries, L"EXPORT");
  if (m.tableSignature) {
    for (std::int32_t i = 0; i < m.tableEntries; ++i) {
      const FunctionMetadataEntry& e = m.tableSignature[i];
      const CoreString table = readQZVString(e.tableName, sizeof e.tableName);
      auto it = sig.Tables.find(table);
      if (it == sig.Tables.end()) {
        sig.Tables[table].insert(e);
      } else if (!it->second.insert(e).second) {
        dictionaryMessage(CORE::MSGMGR_ERROR_LEVEL)
            << L"<BinaryConnector> Duplicate column index in table " << table << L" of function module " << fuMo;
      }
    }
  }
  // emplace keeps an existing entry: for a module already cached the new signature is discarded,
  // and pointers from getFunctionModule stay valid.
  m_fuMoSignatures.emplace(fuMo, std::move(sig));
}

}  // namespace RM_EXT
