#include "services/kibCancel.h"

#include <algorithm>
#include <exception>

#include <Execution/CancelPoll.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/ColumnDictBase.h>
#include <qtk/allocator.h>
#include <qtk/exception.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void kibPollCancel() {
  if (Execution::pollCancelFlag()) KIB_RAISE(ERR_KIB_COMM_CANCEL);
}

bool kibCancelRequested() { return Execution::pollCancelFlag(); }

namespace {
// The host's dictionary is held outside the allocator tree: what its build
// is about to hold is asked of the host's limit first, in steps as its
// values are found, naming the column and the values.
void askForDictionary(void*, const KoltCommonObjects::ColumnBase& column, std::uint64_t bytes, std::uint64_t values) {
  kibRequireMemory(qtk::allocator::global_allocator(), static_cast<long double>(bytes),
                   "the value dictionary of column " + std::string(column.getName().data(), column.getName().size()) +
                       " (" + std::to_string(values) + " distinct values)");
}
}  // namespace

KoltCommonObjects::ColumnDictBase* kibColumnDict(const KoltCommonObjects::ColumnBase& column) {
  KoltCommonObjects::ColumnDictBase* dict = column.createDictIf(&askForDictionary, nullptr);
  kibPollCancel();
  return dict;
}

bool kibResizeColumn(KoltCommonObjects::ColumnBase& column, std::uint64_t rows) {
  constexpr std::uint64_t kSlice = std::uint64_t{1} << 20;
  if (rows <= column.size64() + kSlice) return column.resize(rows);
  try {
    column.reserve(rows);
  } catch (const std::exception&) {
    return column.resize(rows);  // the storage cannot be had at once: resize reports it
  }
  while (column.size64() < rows) {
    kibPollCancel();
    if (!column.resize(std::min(rows, column.size64() + kSlice))) return false;
  }
  return true;
}

bool kibEndsTheCall(const qtk::exception& e) {
  return e.error_no() == ZFN_KIB__ERR_KIB_COMM_CANCEL().number ||
         e.error_no() == ZFN_KIB__ERR_KIB_MEMORY_ERROR().number || dynamic_cast<const qtk::bad_alloc*>(&e) != nullptr;
}

namespace {
// The longest a job goes without a poll when its points are slow.
constexpr std::chrono::milliseconds kQuietAtMost{250};
// The clock is read every m_clockEvery points: twice as seldom while the
// reads come less than kClockFast apart, twice as often when more than
// kClockSlow.
constexpr std::chrono::microseconds kClockFast{500};
constexpr std::chrono::milliseconds kClockSlow{8};
}  // namespace

KibPointCancelPoll::KibPointCancelPoll(std::uint64_t stride) : m_stride(stride == 0 ? 1 : stride) {
  kibPollCancel();
  m_lastPoll = m_lastClock = Clock::now();
}

void KibPointCancelPoll::poll() {
  kibPollCancel();
  m_counted = 0;
  m_sinceClock = 0;
  m_lastPoll = m_lastClock = Clock::now();
}

void KibPointCancelPoll::clockCheck() {
  m_sinceClock = 0;
  const Clock::time_point now = Clock::now();
  const Clock::duration apart = now - m_lastClock;
  m_lastClock = now;
  if (apart < kClockFast) {
    if (m_clockEvery < m_stride) m_clockEvery *= 2;
  } else if (apart > kClockSlow && m_clockEvery > 1) {
    m_clockEvery /= 2;
  }
  if (now - m_lastPoll >= kQuietAtMost) poll();
}

}  // namespace ZFN_KIB
