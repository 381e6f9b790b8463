#include "AssociationRules/LAPIN/SPMDriverPop.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <Execution/CancelPoll.h>
#include <KoltUtils/Parallel.h>

#include "AssociationRules/Common/StopFlagJobs.h"
#include "AssociationRules/LAPIN/LAPINModel.h"
#include "Utilities/Kits/TextKeyMap.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/kibCancel.h"
#include "services/kibStepCharge.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Numbers by text, looked up by the text read (no key is made for a text
// already known).
using SpmTextIds = TextKeyMap<std::int32_t>;

// The number of a text: the next one (1, 2, ...) when it is new.
std::int32_t spmNumberOf(SpmTextIds& ids, std::string_view text, qtk::allocator& allocator) {
  const auto it = ids.find(text);
  if (it != ids.end()) return it->second;
  const auto number = static_cast<std::int32_t>(ids.size() + 1);
  ids.emplace(textKey(text, allocator), number);
  return number;
}

int typeCode(const ColumnBase* c) {
  const int code = c->getValueType();
  return code >= 240 && code <= 242 ? 66 : code;
}

std::string nameOr(const InternalTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

// Base-10 integer at the start of a text (blanks and one sign allowed,
// reading stops at the first other character, no digits give 0), 32 bits.
std::int32_t leadingInteger(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint64_t v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
    v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(negative ? 0 - v : v));
}

SPMSettings readSpmParameters(const InternalTable* params, int& timeout) {
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  dp.registerParameter("MIN_SUPPORT", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
  const double minSupport = dp["MIN_SUPPORT"];
  dp.registerParameter("UBIQUITOUS", 1.0, new rangeChecker<double>(minSupport, 1.0, true, true));
  ip.registerParameter("TIMEOUT", 3600, new btChecker<int>(0, true));
  ip.registerParameter("MIN_EVENT_LENGTH", 1, new btChecker<int>(1, true));
  ip.registerParameter("MAX_EVENT_LENGTH", 10, new btChecker<int>(ip["MIN_EVENT_LENGTH"], true));
  ip.registerParameter("MIN_EVENT_SIZE", 1, new btChecker<int>(1, true));
  ip.registerParameter("MAX_EVENT_SIZE", 10, new btChecker<int>(ip["MIN_EVENT_SIZE"], true));
  ip.registerParameter("MIN_GAP", 0, new btChecker<int>(0, true));
  if (!params->getColumn(0)->find(std::string_view("MAX_GAP")).empty())
    ip.registerParameter("MAX_GAP", ip["MIN_GAP"], new btChecker<int>(ip["MIN_GAP"], true));
  ip.registerParameter("MAX_WIN", 0, new btChecker<int>(0, true));
  ip.registerParameter("CALCULATE_LIFT", 0, new rangeChecker<int>(0, 1, true, true));
  SPMSettings s;
  s.minSupport = minSupport;
  s.ubiquitous = dp["UBIQUITOUS"];
  timeout = ip["TIMEOUT"];
  s.minEventLength = ip["MIN_EVENT_LENGTH"];
  s.maxEventLength = ip["MAX_EVENT_LENGTH"];
  s.minEventSize = ip["MIN_EVENT_SIZE"];
  s.maxEventSize = ip["MAX_EVENT_SIZE"];
  s.minGap = ip["MIN_GAP"];
  s.calculateLift = ip["CALCULATE_LIFT"] == 1;
  return s;
}

// The search and, while the stop flag is false, the lift pass; the flag is
// set at the end (also by an error), which ends the two watchers.
class LAPINJob final : public StopFlagJob {
public:
  LAPINJob(LAPINModel& model, SPMStop& stop, bool calculateLift)
      : StopFlagJob("LAPINJob", StopFlagJob::work, stop.flag, [&model, &stop, calculateLift] {
          model.search(stop);
          if (!stop.stopped() && calculateLift) model.liftPass();
          return true;
        }) {}
};

// Watches the transaction's cancel request while the stop flag is false.
class CancelParallel final : public StopFlagJob {
public:
  explicit CancelParallel(SPMStop& stop)
      : StopFlagJob("CancelParallel", StopFlagJob::watcher, stop.flag, [&stop] {
          if (!Execution::pollCancelFlag()) return false;
          stop.noteCancel();
          return true;
        }) {}
};

// Watches the time limit TIMEOUT while the stop flag is false (TIMEOUT 0
// fires at once); the limit ends the search, it is not an error.
class TimeoutParallel final : public StopFlagJob {
public:
  explicit TimeoutParallel(SPMStop& stop)
      : StopFlagJob("TimeoutParallel", StopFlagJob::watcher, stop.flag, [&stop] {
          if (!stop.timeIsUp()) return false;
          stop.noteTimeout();
          return true;
        }) {}
};

}  // namespace

void SPMDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_SPM, 3) << "-----SPMDriverPop BEGIN-----";
  const std::string dataName = nameOr(m_data, "DataTable");
  if (m_data->getColumnCount() < 3) KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", dataName);
  const ColumnBase* cust = m_data->getColumn(0);
  const ColumnBase* time = m_data->getColumn(1);
  const ColumnBase* item = m_data->getColumn(2);
  auto idType = [](int c) { return c == 73 || c == 83; };
  if (!idType(typeCode(cust)) || !(idType(typeCode(time)) || typeCode(time) == 64) || !idType(typeCode(item)))
    KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", dataName);
  TableVerifier v("SIdS");
  v.verify(m_params);
  if (m_stats) {
    v.setRegExp("IIS");
    v.verify(m_items);
    v.setRegExp("Iddd");
    v.verify(m_stats);
  } else {
    v.setRegExp("[IS]ddd");
    v.verify(m_result);
  }
  const std::uint64_t n = cust->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", dataName);
  if (m_params->getColumn(0)->size64() == 0)
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", nameOr(m_params, "ParameterTable"));
  for (const ColumnBase* c : {cust, time, item})
    if (c->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", c->getName(), "TAB", dataName);
  if (time->size64() != n || item->size64() != n) KIB_RAISE(ERR_KIB_TIMESERIES_AHEAD_INPUTTABSIZE);
  int timeout = 3600;
  SPMSettings settings = readSpmParameters(m_params, timeout);

  KIB_TRACE(TRACE_KIB_SPM, 3) << "-----LAPINPreprocessor BEGIN-----";
  // the customers' and items' numbers by text, the maps, their nodes and
  // texts in an arena of the call's allocator returned at once without a
  // walk over the nodes (freed one by one, millions of them took half a
  // second after a cancel)
  PrefixTreeArena textIds(m_allocator);
  const auto inArena = [&textIds]() -> SpmTextIds& {
    return *::new (textIds.allocate(sizeof(SpmTextIds), alignof(SpmTextIds)))
        SpmTextIds(SpmTextIds::allocator_type(textIds));
  };
  SpmTextIds& customers = inArena();
  SpmTextIds& items = inArena();
  std::vector<std::string> itemNames;
  SPMRows rows(n, SPMRow(), qtk::stl_allocator<SPMRow>(m_allocator));
  const bool longDate = typeCode(time) == 64;
  KoltTypes::LongdateAttributeValue reference;
  std::int64_t earliest = 0;
  std::string text;
  KibCancelCounter poll(std::uint64_t{1} << 16);  // millions of rows take seconds
  for (std::uint64_t r = 0; r < n; ++r) {
    poll.add(1);
    cust->get(r, text);
    rows[r].customer = spmNumberOf(customers, text, textIds);
    if (longDate) {
      KoltTypes::LongdateAttributeValue t;
      time->get(r, t);
      if (r == 0) reference = t;
      rows[r].time = static_cast<std::int32_t>(t.sub(reference));
      earliest = std::min<std::int64_t>(earliest, rows[r].time);
    } else if (typeCode(time) == 73) {
      time->get(r, rows[r].time);
    } else {
      time->get(r, text);
      rows[r].time = leadingInteger(text);
    }
    item->get(r, text);
    const std::size_t known = items.size();
    rows[r].item = spmNumberOf(items, text, textIds);
    if (items.size() > known) itemNames.push_back(text);
  }
  if (earliest < 0)
    for (SPMRow& row : rows) row.time = static_cast<std::int32_t>(row.time + (1 - earliest));
  std::stable_sort(rows.begin(), rows.end(), [&poll](const SPMRow& a, const SPMRow& b) {
    poll.add(1);
    return a.customer != b.customer ? a.customer < b.customer : a.time < b.time;
  });
  KIB_TRACE(TRACE_KIB_SPM, 3) << "-----LAPINPreprocessor END-----";

  // ITEM_RESTRICT: the items a pattern may hold. Rows that name no item of
  // the data leave nothing to mine: a restriction that matches nothing does
  // not widen to every item, which would return patterns of items the caller
  // excluded.
  const auto restrictRows = m_params->getColumn(0)->find(std::string_view("ITEM_RESTRICT"));
  settings.restricted = !restrictRows.empty();
  for (std::uint32_t r : restrictRows) {
    if (m_params->getColumn(3)->isNull(r) || !m_params->getColumn(3)->get(r, text)) continue;
    const auto it = items.find(std::string_view(text));
    if (it != items.end()) settings.restrictedItems.push_back(it->second);
  }

  const TimeOutWatcher watcher(static_cast<std::uint64_t>(timeout));
  SPMStop stop(watcher);
  LAPINModel model(settings, rows, itemNames);
  std::ostringstream support;
  support << settings.minSupport;
  KibStepCharge charge(m_allocator, [&] {
    return "MIN_SUPPORT " + support.str() + " (the " + std::to_string(model.patterns().size()) + " patterns found)";
  });
  model.setCharge(&charge);
  {
    // The search beside its two watchers, on one stop flag.
    KoltUtils::Parallel::Context context(3);
    pushStopFlagJob(context, new CancelParallel(stop));
    pushStopFlagJob(context, new TimeoutParallel(stop));
    pushStopFlagJob(context, new LAPINJob(model, stop, settings.calculateLift));
    context.runThrows(4);
  }

  std::int32_t id = 1;
  std::uint64_t itemRow = 0;
  for (std::size_t r = 0; r < model.patterns().size(); ++r, ++id) {
    const SPMPattern& p = model.patterns()[r];
    InternalTable* stats = m_stats ? m_stats : m_result;
    if (m_stats) {
      stats->getColumn(0)->set(r, id);
      for (std::size_t e = 0; e < p.eventTexts.size(); ++e, ++itemRow) {
        m_items->getColumn(0)->set(itemRow, id);
        m_items->getColumn(1)->set(itemRow, static_cast<std::int32_t>(e + 1));
        m_items->getColumn(2)->set(itemRow, std::string_view(p.eventTexts[e]));
      }
    } else {
      stats->getColumn(0)->set(r, std::string_view(p.text));
    }
    stats->getColumn(1)->set(r, p.support);
    stats->getColumn(2)->set(r, p.confidence);
    stats->getColumn(3)->set(r, p.lift);
  }
  // A cancelled call keeps the patterns written so far, but does not end as
  // a success: its pattern list is not complete.
  if (stop.cancelled.load()) KIB_RAISE(ERR_KIB_COMM_CANCEL);
  KIB_TRACE(TRACE_KIB_SPM, 3) << "-----SPMDriverPop END-----";
}

}  // namespace ZFN_KIB
