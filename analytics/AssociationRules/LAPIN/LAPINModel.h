// Sequential pattern search: every sequence of events (item sets) that
// occurs, in time order, in at least minsup customers; consecutive matched
// times differ by more than g (g = MIN_GAP - 1 for MIN_GAP > 0, else 0), an
// event's items at one time. Depth first from each allowed item in ascending
// item id: a pattern, then its S-extensions (a new event of one item,
// ascending), then its I-extensions (one more item in its last event,
// ascending). Per customer the search keeps the earliest end of the pattern
// without its last event and every time the last event can take (last
// positions, as the induction needs them); candidates of a node are those
// that were frequent at its parent.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ZFN_KIB {

class TimeOutWatcher;

// The stop flag of one call, shared by the search job and its two watchers:
// false at the start, set once, by the search at its end, on a cancel
// request or at the time limit. The first to see a cancel or the time limit
// writes its trace line; a cancel is remembered, so that the call still
// fails after the patterns found so far are written.
struct SPMStop {
  explicit SPMStop(const TimeOutWatcher& w) : watcher(w) {}
  const TimeOutWatcher& watcher;
  std::atomic<bool> flag{false};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> timedOut{false};

  bool stopped() const { return flag.load(); }
  // One look at the transaction's cancel request and at the time limit;
  // true when the call is to stop.
  bool poll();
  void noteCancel();
  void noteTimeout();
  bool timeIsUp() const;
};

struct SPMRow {
  std::int32_t customer;
  std::int32_t time;
  std::int32_t item;  // 1-based item id
};

struct SPMSettings {
  double minSupport = 0.0, ubiquitous = 1.0;
  std::int32_t minEventLength = 1, maxEventLength = 10, minEventSize = 1, maxEventSize = 10, minGap = 0;
  bool calculateLift = false;
  // Allowed items (1-based ids); used when `restricted`.
  std::vector<std::int32_t> restrictedItems;
  bool restricted = false;
};

// A written pattern: its text, its events, support count and the count of
// the pattern without its last event.
struct SPMPattern {
  std::string text;
  std::vector<std::string> eventTexts;
  double support = 0, confidence = 0, lift = 0;
};

class LAPINModel {
public:
  // rows sorted by customer and time; itemNames[id - 1] is the text of id.
  LAPINModel(const SPMSettings& settings, const std::vector<SPMRow>& rows, const std::vector<std::string>& itemNames);

  // Runs the search until it ends or the stop flag is set (the search polls
  // the cancel request and the time limit too); the patterns found so far
  // stay.
  void search(SPMStop& stop);
  // The lift of every written pattern of two events or more, while the stop
  // flag stays false: N x count / (count without the last event x count of
  // the last event as a pattern of one event).
  void liftPass();

  const std::vector<SPMPattern>& patterns() const { return m_out; }

private:
  struct State {
    std::uint32_t customer;
    std::int64_t prevT;                   // end of the pattern without its last event
    std::vector<std::int32_t> lastTimes;  // times the last event can take, ascending
  };
  using Node = std::vector<State>;

  void dfs(const Node& node, const std::vector<std::uint32_t>& sCandidates,
           const std::vector<std::uint32_t>& iCandidates, std::uint32_t prefixCount);
  void output(std::uint32_t count, std::uint32_t prefixCount);
  bool stop();
  const std::vector<std::int32_t>* timesOf(std::uint32_t customer, std::uint32_t local) const;
  std::uint32_t eventCount(const std::vector<std::uint32_t>& event) const;

  SPMSettings m_settings;
  const std::vector<std::string>& m_itemNames;
  std::uint32_t m_customers = 0;
  std::uint32_t m_minsup = 1;
  std::int64_t m_gap = 0;
  std::vector<std::int32_t> m_localToItem;  // allowed items, ascending id
  // per customer and local item: the ascending distinct times
  std::vector<std::vector<std::vector<std::int32_t>>> m_times;
  std::vector<std::vector<std::uint32_t>> m_pattern;  // events of local indices
  std::vector<SPMPattern> m_out;
  // for the lift: count, prefix count and last event of each written pattern
  struct Pending {
    std::uint32_t count, prefixCount;
    std::vector<std::uint32_t> lastEvent;
    std::size_t events;
  };
  std::vector<Pending> m_pending;
  SPMStop* m_stop = nullptr;
  std::uint64_t m_steps = 0;
};

}  // namespace ZFN_KIB
