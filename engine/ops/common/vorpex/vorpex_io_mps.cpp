// The MPS entries: no MPS reader or writer exists; both only report that.
#include <fstream>

#include "core_common/CoreFileUtils.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

void ReadMpsFile(VorpexModel&, const CoreString& fileName) {
  // The connection test comes before the first message and before the stream, so a refused read
  // touches no file and logs only this warning, with neither a start nor a done line.
  if (io::isRemoteConnected()) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
        << L"Refused to read model from MPS file " << fileName << L", since KWIB-connected";
    return;
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model from MPS file " << fileName << L"...";
  std::wifstream in(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::in);
  // The stream is opened only to tell a path that cannot be opened from a reader that does not
  // exist; one of the two errors is logged, never both, and the done message follows either.
  if (in.fail())
    io::reportCannotOpen(fileName, true);
  else
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"No MPS reader implemented";
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model from MPS file " << fileName << L"...done";
}

void WriteMpsFile(const VorpexModel&, const CoreString& fileName) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing model to MPS file " << fileName << L"...";
  std::wofstream out(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::out | std::ios::trunc);
  if (out.fail())
    io::reportCannotOpen(fileName, false);
  else
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"No MPS writer implemented";
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing model to MPS file " << fileName << L"...done";
}

}  // namespace VORPEX
