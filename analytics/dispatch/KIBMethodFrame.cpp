// Failure translation of the area methods and the error row of the
// NOEXCEPTION entries.
#include "dispatch/KIBMethodFrame.h"

#include <Basis/Timer.h>
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNBase.h>
#include <ZFN/ZFNException.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

std::unique_ptr<tulm::ZFNProgressIndicator> kibHostProgressIndicator(const ZFNBase* area, std::string_view functionName,
                                                                     const KoltCommonObjects::InternalTable* params) {
  std::unique_ptr<tulm::ZFNProgressIndicator> indicator = genPrgIndicator(functionName, params);
  if (indicator && area != nullptr && area->progressHook() != nullptr)
    area->progressHook()(const_cast<ZFNBase*>(area), indicator.get());
  return indicator;
}

namespace {
std::string safeText(const qtk::exception& e) {
  try {
    return kibExceptionText(e);
  } catch (...) {
    return std::string(e.what());
  }
}
}  // namespace

namespace impl_kib {

void translateCurrentException() {
  try {
    throw;
  } catch (const qtk::exception& e) {
    throw ZFNKIBNonFatalException(safeText(e));
  }
  // any other exception has left by the rethrow above, unchanged
}

void writeCurrentExceptionRow(KoltCommonObjects::InternalTable* errorTable) {
  try {
    throw;
  } catch (const qtk::exception& e) {
    // A call stopped by the host's cancel is no failure of its data: it fails
    // with the cancel, as the plain entry does, and writes no row.
    if (e.error_no() == ZFN_KIB__ERR_KIB_COMM_CANCEL().number) throw ZFNKIBNonFatalException(safeText(e));
    try {
      kibPollCancel();  // a failure that follows the cancel is the cancel's
    } catch (const qtk::exception& cancel) {
      throw ZFNKIBNonFatalException(safeText(cancel));
    }
    fillExceptionMessage(e, errorTable);
  }
  // any other exception has left by the rethrow above, unchanged
}

}  // namespace impl_kib

void fillExceptionMessage(const qtk::exception& e, KoltCommonObjects::InternalTable* errorTable) {
  KIBSubAllocator sub("KIBErrorHandlingAllocator");
  if (errorTable == nullptr || errorTable->getColumnCount() < 3) throw ZFNKIBNonFatalException(safeText(e));
  KoltCommonObjects::ColumnBase* timeCol = errorTable->getColumn(0);
  KoltCommonObjects::ColumnBase* numberCol = errorTable->getColumn(1);
  KoltCommonObjects::ColumnBase* messageCol = errorTable->getColumn(2);
  char buffer[48] = {};
  const char* stamp = Basis::Timer::formatTimestamp(Basis::Timer::s_fMicroTimer(), buffer, sizeof(buffer), 0);
  timeCol->set(0, std::string_view(stamp));
  numberCol->set(0, static_cast<std::int32_t>(e.error_no()));
  const qtk::basic_string<char> text = e.what(sub.get(), true, false);
  messageCol->set(0, std::string_view(text));
}

}  // namespace ZFN_KIB
