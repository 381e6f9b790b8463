// The host's time-overflow error of the date type.
#include "Basis/TimeOverflow.h"

#include "Basis/Timer.h"

namespace Basis {

const qtk::impl::ErrorCodeImpl& err_time_overflow() {
  static qtk::impl::ErrorCodeImpl record = {1101, "day number $DAY$ is beyond the largest date",
                                            &qtk::generic_category(), "ERR_TIME_OVERFLOW", nullptr};
  return record;
}

TimeOverflowError::TimeOverflowError(const char* file, int line, int64_t dayNumber)
    : qtk::exception(file, line, err_time_overflow()) {
  *this << qtk::message_argument<long long>("DAY", static_cast<long long>(dayNumber));
}
TimeOverflowError::~TimeOverflowError() = default;

void throwTimeOverflow(int64_t dayNumber) { throw TimeOverflowError(__FILE__, __LINE__, dayNumber); }

}  // namespace Basis
