// The host's time-overflow error: a day number beyond the date type's range
// (Basis::Date::maxDayNumber). A qtk::exception with record number 1101,
// text "day number $DAY$ is beyond the largest date".
#pragma once

#include <cstdint>

#include "qtk/exception.h"
#include "zfnhost/Export.h"

namespace Basis {

ZFNHOST_API const qtk::impl::ErrorCodeImpl& err_time_overflow();

class ZFNHOST_API TimeOverflowError : public qtk::exception {
public:
  TimeOverflowError(const char* file, int line, int64_t dayNumber);
  ~TimeOverflowError() override;
};

}  // namespace Basis
