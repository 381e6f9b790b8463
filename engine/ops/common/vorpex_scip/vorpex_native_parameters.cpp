/*
 * Turns one profile section into name and value pairs for the solver back end, where the native
 * name may stand in the key or in the value. A single loop accepts each entry or skips it, so a
 * bad entry doesn't stop those after it. The accepted pairs are then logged, counted and returned.
 */
#include "vorpex_scip/vorpex_native_parameters.h"

#include "core_common/CoreRunInfo.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

namespace {
// Removes the blanks and tabs at both ends, in place.
void trimString(CORE::CoreString& s) {
  const auto first = s.find_first_not_of(L" \t");
  if (first == CORE::CoreString::npos) {
    s.clear();
    return;
  }
  // Cutting the tail first leaves the front in place, so the index in first is still valid for the
  // second erase.
  s.erase(s.find_last_not_of(L" \t") + 1);
  s.erase(0, first);
}
}  // namespace

NativeSolverParameters readNativeSolverParameters(const CORE::CoreString& section) {
  NativeSolverParameters list;
  CORE::CoreSession& session = CORE::CoreSession::getSession();
  CORE::CoreSuperVisor& sv = session.getSessionSingleton<CORE::CoreSuperVisor>();
  for (auto it = sv.getValueIterator(section.c_str()); it.ok(); ++it) {
    const CORE::CoreString key = it.key() ? it.key() : L"";
    const CORE::CoreString value = it.value() ? it.value() : L"";
    if (key.empty()) continue;
    // The first letter of a key marks its type; s or S means text.
    if (key[0] != L's' && key[0] != L'S') {
      VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
          << L"Native parameter for solver ignored! Parameter '" << key << L"' must be of type 'character string'!";
      continue;
    }
    // Splitting at the last "=" lets the name contain one: "a=b = 3" gives the name "a=b" and the
    // value "3". The key itself is then unused.
    const auto eq = value.rfind(L'=');
    if (!value.empty() && eq != CORE::CoreString::npos) {
      CORE::CoreString name = value.substr(0, eq);
      CORE::CoreString native = value.substr(eq + 1);
      trimString(name);
      trimString(native);
      if (native.empty())
        VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
            << L"Native parameter for solver ignored! For parameter '" << name << L"' there is no value!";
      else
        list.emplace_back(name, native);
    } else if (value.empty()) {
      VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
          << L"Native parameter for solver ignored! For parameter '" << key << L"' there is no value!";
    } else {
      // Drops only the type letter; unlike the split form, the value keeps its outer blanks.
      list.emplace_back(key.substr(1), value);
    }
  }
  if (!list.empty()) {
    VorpexMessage msg(CORE::MSGMGR_INFO_LEVEL);
    msg << L"Read " << list.size() << L" native solver parameters from section '" << section << L"':";
    for (const auto& [name, value] : list) msg << L"\n  " << name << L" = " << value;
  }
  // Also runs for an empty list, so a count of 0 is recorded.
  session.getSessionSingleton<CORE::CoreRunInformationManager>().add(CORE::ri_nNbVorpexNativeSolverParameters,
                                                                     CORE::CoreInt(list.size()));
  return list;
}

}  // namespace VORPEX
