// Common_SwitchOver: the switch-over point of a call as year, month and day.
#include "Basis/Timer.h"
#include "access/doqCommon.h"

namespace businessFunctions {

// Turns the switch-over kind in row 0 of one column, and for some kinds the date or month in row 0
// of a second, into year, month and day. A missing kind column counts as 0, and convert2Enum
// refuses unknown kinds before the switch. Only the DATE case writes year; elsewhere the caller's
// value stands.
void Common_SwitchOver(const Col* switchoverCol, const Col* switchoverDateCol, int limit, bool allowNone,
                       bool checkLimit, int& year, int& month, int& day) {
  const int value = switchoverCol == nullptr ? 0 : cellInt(switchoverCol, 0);
  SWITCHOVER kind;
  convert2Enum(value, kind);
  switch (kind) {
    case SWITCHOVER_NONE:
      if (!allowNone) {
        DOQ_TRACE(TRACE_DOQCOMMONCODE, 3, "SwitchOver = NONE not yet implemented");
        DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
      }
      month = 0;
      day = 0;
      return;
    case SWITCHOVER_DATE: {
      if (switchoverDateCol == nullptr) {
        DOQ_TRACE(TRACE_DOQCOMMONCODE, 3, "switchoverDateCol is NULL");
        DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
      }
      const int code = host::typeCode(switchoverDateCol);
      if (code != KoltTypes::TYPE_TEXT_67 && code != KoltTypes::TYPE_STRING)
        DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", host::name(switchoverDateCol))});
      const std::string t = cellString(switchoverDateCol, 0);
      // Exactly eight characters are required, so the three substr calls below stay within the
      // text.
      if (t.size() != 8)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_DATE_FORMAT,
                  {ErrArg("COL", host::name(switchoverDateCol)), ErrArg("FORMAT", "YYYYMMDD")});
      year = static_cast<int>(parseIntPrefix(std::string_view(t).substr(0, 4)));
      month = static_cast<int>(parseIntPrefix(std::string_view(t).substr(4, 2)));
      // The day is returned one lower than written: "20240315" gives 14. IsLegal therefore gets
      // day + 1. Letters in the month parse as 0 and are refused there.
      day = static_cast<int>(parseIntPrefix(std::string_view(t).substr(6, 2))) - 1;
      IsLegal(year, month, day + 1);
      return;
    }
    case SWITCHOVER_TODAY: {
      const Basis::Date today = Basis::Date::today();
      month = static_cast<int>(today.month());
      // Under checkLimit the month must stay below limit: with limit 7, June passes and July
      // raises.
      if (checkLimit && month >= limit) DOQ_RAISE(ERR_DOQ_COMM_SWTOVDT_OUT_OF_RANGE);
      day = static_cast<int>(today.day());
      return;
    }
    case SWITCHOVER_MONTH: {
      if (switchoverDateCol == nullptr) {
        DOQ_TRACE(TRACE_DOQCOMMONCODE, 3, "switchoverDateCol is NULL");
        DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
      }
      const int code = host::typeCode(switchoverDateCol);
      if (code != KoltTypes::TYPE_INT && code != KoltTypes::TYPE_DOUBLE)
        DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", host::name(switchoverDateCol))});
      const int v = cellInt(switchoverDateCol, 0);
      if (checkLimit) {
        if (v > limit) DOQ_RAISE(ERR_DOQ_COMM_MONTH_OUT_OF_RANGE);
        // The lowered value keeps the same bound as the TODAY case: with limit 7, a cell of 7
        // gives month 6 and 8 raises. A cell of 1 becomes 0 and is refused by the range test
        // below.
        month = v - 1;
      } else {
        month = v;
      }
      if (month < 1 || month > 12) DOQ_RAISE(ERR_DOQ_COMM_MONTH_OUT_OF_RANGE);
      day = 0;
      return;
    }
  }
}

}  // namespace businessFunctions
