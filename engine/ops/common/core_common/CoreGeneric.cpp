/*
 * Both integer overloads feed one template, which formats the value and sends it as a fatal
 * message under a fixed unit name and the line number that the overload passes in.
 */
#include "core_common/CoreGeneric.h"

#include <sstream>
#include <stdexcept>

#include "core_common/CoreRuntimeHooks.h"

namespace CORE {

namespace {
template <class V>
[[noreturn]] void fatalInt(V value, unsigned long line) {
  std::wostringstream os;
  os << L"Impossible to read " << value << L" on 32-Bit-environment";
  coreWriteMessage(MSGMGR_FATAL_LEVEL, "core_common/core_types", line, os.str().c_str());
  // Keeps the [[noreturn]] promise: control cannot run off the end even if the message call came
  // back.
  throw static_cast<const wchar_t*>(L"MSGMGR_FATAL");  // not reached: the fatal message throws
}
}  // namespace

void MsgFatalInvalidInt(CoreInt64 value) { fatalInt(value, 350); }
void MsgFatalInvalidInt(CoreUInt64 value) { fatalInt(value, 355); }

}  // namespace CORE
