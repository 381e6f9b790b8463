// Sequential pattern search: every sequence of events (item sets) that
// occurs, in time order, in at least minsup customers; consecutive matched
// times differ by more than g (g = MIN_GAP - 1 for MIN_GAP > 0, else 0), an
// event's items at one time. Depth first from each allowed item in ascending
// local index: a pattern, then its S-extensions (a new event of one item,
// ascending), then its I-extensions (one more item in its last event,
// ascending). Per customer the search keeps the last time of every item
// (the item view) and of every frequent item pair present (the pair view,
// the pairs' common times allocated from "KIBLAPINItemStructAllocator"), and
// counts a candidate by these last positions before it builds its node
// (last-position induction). A node's customers each carry the earliest end
// of the node's pattern and, below an I-step, every time its last event can
// take.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

class TimeOutWatcher;
class KibStepCharge;
class KIBSubAllocator;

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
// The rows of a run, in the run's allocator.
using SPMRows = std::vector<SPMRow, qtk::stl_allocator<SPMRow>>;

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
  // Both stay the caller's and must outlive the model.
  LAPINModel(const SPMSettings& settings, const SPMRows& rows, const std::vector<std::string>& itemNames);
  ~LAPINModel();
  LAPINModel(const LAPINModel&) = delete;
  LAPINModel& operator=(const LAPINModel&) = delete;

  // The preparation, make_topnode1 and the top-level loop, until the search
  // ends or the stop flag is set (the search polls the cancel request and
  // the time limit too); the patterns found so far stay.
  void search(SPMStop& stop);
  // The lift of every written pattern of two events or more, while the stop
  // flag stays false: N x count / (count without the last event x count of
  // the last event as a pattern of one event).
  void liftPass();

  const std::vector<SPMPattern>& patterns() const { return m_out; }
  // Every pattern found is charged to `charge` as it is kept (its texts, its
  // counts and its row of the output), when one is given.
  void setCharge(KibStepCharge* charge) { m_charge = charge; }

private:
  // a customer's times of an item or a pattern, in the run's allocator
  using Times = std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>>;
  using PooledTimes = std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>>;
  struct ItemView;
  struct PairView;
  // Mapped_Iterators: a customer's state in a search node.
  struct State {
    std::uint32_t customer;
    std::int64_t t;  // earliest time the node's pattern can end
    Times cur;       // below an I-step: the times its last event can take
  };
  // the per-customer stores of the search live in the run's allocator
  template <class T>
  using InRun = std::vector<T, qtk::stl_allocator<T>>;
  using Node = InRun<State>;
  using Cands = std::vector<std::uint32_t>;
  // ITEM_ISTEP_STRUCT: the pair-event candidates of one first item.
  struct IStepGroup {
    std::size_t start;
    std::int64_t item;
    std::size_t count;
  };
  struct PairCands {
    Cands pairs;                     // pair indices, ascending
    std::vector<IStepGroup> groups;  // a sentinel {none, -1, 0} first
    Cands groupOf(std::uint32_t item) const;
  };

  void prepare();
  void makeTopNode1(Node& top);
  void topLevel(const Node& top);
  void update_node1(const Node& parent, const Cands& sCands, const PairCands& pairCands, const Cands& group,
                    std::uint32_t y);
  void UpdateIStep(const Node& node, const Cands& sCands, const PairCands& pairCands, const Cands& list,
                   std::size_t current);
  void update_IStep_only(const Node& node, const Cands& list, std::size_t current);
  // I-steps of an I-node: its S-steps (when sCands is not null) and the
  // I-candidates (x, z) of the pairs after `current` in `list`.
  void iSteps(const Node& node, const Cands* sCands, const PairCands* pairCands, const Cands& list,
              std::size_t current);
  // The I-steps of a node whose last event is {y}: one I-node per pair
  // (y, x) of `group`, and its children.
  void eventISteps(const Node& node, const Cands& sCands, const PairCands& pairCands, const Cands& group);
  // The children of an I-node: its S-candidates and pair-event candidates
  // (from its parent's), its S-steps, then its I-steps from `current` on.
  void afterINode(const Node& inode, const Cands& sCands, const PairCands& pairCands, const Cands& list,
                  std::size_t current);

  // Last-position counts and node builds.
  std::int64_t pairIndexOf(std::uint32_t a, std::uint32_t b) const;          // -1: not frequent
  std::int32_t itemLast(std::uint32_t customer, std::uint32_t local) const;  // kAbsent when absent
  const Times* itemTimes(std::uint32_t customer, std::uint32_t local) const;
  std::int32_t pairLast(std::uint32_t customer, std::uint32_t pair) const;
  const PooledTimes* pairTimes(std::uint32_t customer, std::uint32_t pair) const;
  // States whose customer has the item (or pair) with last time > t + slack.
  std::uint32_t lastCount(const Node& node, std::uint32_t index, bool pair, std::int64_t slack) const;
  std::uint32_t sCount(const Node& node, std::uint32_t y) const;
  std::uint32_t pairEventCount(const Node& node, std::uint32_t pair) const;
  std::uint32_t iCount(const Node& node, std::uint32_t pair) const;
  Node sNode(const Node& node, std::uint32_t y) const;
  Node iNodeOfS(const Node& node, std::uint32_t pair) const;
  Node iNodeOfI(const Node& node, std::uint32_t pair) const;
  Cands sCandidates(const Node& node, const Cands& from) const;
  PairCands pairCandidates(const Node& node, const Cands& sCands, const Cands& from) const;
  static void getCommonPosList2(const std::int32_t* a, std::size_t na, const std::int32_t* b, std::size_t nb,
                                Times& out);

  void pushEvent(std::uint32_t item, std::uint32_t count);
  void popEvent();
  void pushItem(std::uint32_t item, std::uint32_t count);
  void popItem();
  void output(std::uint32_t count);
  bool stop();
  std::uint32_t eventCount(const std::vector<std::uint32_t>& event) const;

  SPMSettings m_settings;
  const SPMRows& m_rows;
  const std::vector<std::string>& m_itemNames;
  qtk::allocator& m_alloc;
  std::uint32_t m_customers = 0;
  std::uint32_t m_minsup = 1;
  std::int64_t m_gap = 0;
  std::vector<std::int32_t> m_localToItem;  // allowed items, ascending id
  // the item map: per customer and local item, the ascending times of its rows
  InRun<InRun<Times>> m_times;
  // the pair table: for a < b (key a x n + b) the count of customers with a
  // common time minus 1, then the pair index; the pairs never met, and then
  // those below minsup, are left out (-1)
  std::unordered_map<std::uint64_t, std::int64_t> m_pairTable;
  std::vector<std::uint32_t> m_pairFirst, m_pairSecond;
  std::vector<Cands> m_pairsOfFirst;
  std::unique_ptr<KIBSubAllocator> m_itemStructAllocator;
  InRun<ItemView> m_itemViews;
  InRun<PairView> m_pairViews;
  std::vector<std::vector<std::uint32_t>> m_pattern;  // events of local indices
  std::vector<std::vector<std::uint32_t>> m_counts;   // the count stack, per event
  std::vector<SPMPattern> m_out;
  // for the lift: count, prefix count and last event of each written pattern
  struct Pending {
    std::uint32_t count, prefixCount;
    std::vector<std::uint32_t> lastEvent;
    std::size_t events;
  };
  std::vector<Pending> m_pending;
  SPMStop* m_stop = nullptr;
  KibStepCharge* m_charge = nullptr;
  std::uint64_t m_steps = 0;
};

}  // namespace ZFN_KIB
