// The frame of every area method of CKIB: run the driver, and turn a host
// exception into the library's exception (ZFNKIBNonFatalException) or, for
// the NOEXCEPTION entries, into the error row. An entry's method then reads:
//
//   void CKIB::IQRTEST(const Tab& in, const Tab& par, Tab& out, Tab& res) const
//   {
//       ZFN_KIB::kibRunDriver<IqrTestDriverPop>(in.get(), par.get(), out.get(), res.get());
//   }
//
// or, with a named sub-allocator that the driver takes first:
//
//       ZFN_KIB::kibRunDriverWithAllocator<KIBFFTDriverPop>("KIBFFTAllocator", in.get(), ...);
//
// or, for arbitrary code:
//
//       ZFN_KIB::kibRunGuarded([&] { ... });
//       ZFN_KIB::kibRunWithErrorRow(errorTable.get(), [&] { ... });
//
// What is converted: the host exception qtk::exception and its subclasses
// (qtk::bad_alloc, the host's cancel) become ZFNKIBNonFatalException with the
// exception's formatted text. Every other exception (the framework's, the
// standard library's, JSON's, Boost's, any other type) leaves the method
// unchanged; the host catches and reports it like any failed call. The error
// row of the NOEXCEPTION entries is written for a host exception only; any
// other exception leaves those entries unchanged too. A call stopped by the
// host's cancel writes no row either: it fails with the cancel.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}
class ZFNBase;

namespace ZFN_KIB {

// The progress indicator of an _ANY trainer: genPrgIndicator over the call's
// parameter table (present only with a PROGRESS_INDICATOR_ID row), handed to
// the host's progress hook, so that the reports the trainer's driver makes
// through it reach the host. The method passes it to its driver and keeps it
// for the call.
std::unique_ptr<tulm::ZFNProgressIndicator> kibHostProgressIndicator(const ZFNBase* area, std::string_view functionName,
                                                                     const KoltCommonObjects::InternalTable* params);

// Writes row 0 of an error table "SIS": the time stamp, e.error_no() and the
// formatted text of e.
void fillExceptionMessage(const qtk::exception& e, KoltCommonObjects::InternalTable* errorTable);

namespace impl_kib {
// Called inside a catch block of the frame: a host exception leaves as
// ZFNKIBNonFatalException, any other exception as it is (never returns).
[[noreturn]] void translateCurrentException();
// Called inside a catch block of the error-row frame: writes the error row
// for a host exception; the cancel leaves as ZFNKIBNonFatalException and any
// other exception as it is.
void writeCurrentExceptionRow(KoltCommonObjects::InternalTable* errorTable);
}  // namespace impl_kib

// Runs body; a host exception leaves as ZFNKIBNonFatalException, every other
// exception unchanged.
template <class F>
void kibRunGuarded(F&& body) {
  try {
    std::forward<F>(body)();
  } catch (...) {
    impl_kib::translateCurrentException();
  }
}

// Runs body; a host exception becomes row 0 of the error table and the call
// returns normally (a cancel excepted, see writeCurrentExceptionRow).
template <class F>
void kibRunWithErrorRow(KoltCommonObjects::InternalTable* errorTable, F&& body) {
  try {
    std::forward<F>(body)();
  } catch (...) {
    impl_kib::writeCurrentExceptionRow(errorTable);
  }
}

// Builds Driver(args...) and runs execute() inside the frame.
template <class Driver, class... Args>
void kibRunDriver(Args&&... args) {
  kibRunGuarded([&] {
    Driver driver(std::forward<Args>(args)...);
    driver.execute();
  });
}

// Creates the named sub-allocator, builds Driver(subAllocator, args...) and
// runs execute() inside the frame; the driver goes before the sub-allocator.
template <class Driver, class... Args>
void kibRunDriverWithAllocator(const char* allocatorName, Args&&... args) {
  kibRunGuarded([&] {
    KIBSubAllocator sub(allocatorName);
    Driver driver(sub.get(), std::forward<Args>(args)...);
    driver.execute();
  });
}

// Per-group (MASSIVE_) entries: the named sub-allocator, then
// Driver(subAllocator, errorTable, args...) on MassProcessingBase, both before
// the guarded section; only execute() runs inside it.
template <class Driver, class... Args>
void kibRunMassive(const char* allocatorName, KoltCommonObjects::InternalTable* errorTable, Args&&... args) {
  KIBSubAllocator sub(allocatorName);
  Driver driver(sub.get(), errorTable, std::forward<Args>(args)...);
  kibRunGuarded([&] { driver.execute(); });
}

// Error-row forms of the two above.
template <class Driver, class... Args>
void kibRunDriverWithErrorRow(KoltCommonObjects::InternalTable* errorTable, Args&&... args) {
  kibRunWithErrorRow(errorTable, [&] {
    Driver driver(std::forward<Args>(args)...);
    driver.execute();
  });
}

}  // namespace ZFN_KIB
