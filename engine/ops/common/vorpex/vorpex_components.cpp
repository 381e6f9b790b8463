/*
 * Splits a model into groups of active variables linked by active constraints, and sorts, merges
 * and reports such groups. ComputeComponents joins the variables of each constraint in a
 * union-find table and then numbers the roots; its result can go on to mergeComponents, which
 * reduces the number of groups, and to ReportComponents, which logs their sizes. The groups hold
 * bare pointers to the model's variables, so merging moves pointers only and the model must
 * outlive them.
 */
#include "vorpex/vorpex_components.h"

#include <cstdint>
#include <map>
#include <sstream>

#include "vorpex/vorpex_messages.h"

namespace VORPEX {

namespace {
// Parent entry of a node without a parent; it cannot be mistaken for a variable id, since ids must
// lie inside the table.
constexpr uint64_t ROOT = ~uint64_t(0);
// The union-find parent table, indexed by variable id.
using ParentTable = std::vector<uint64_t, CORE::CoreAllocator<uint64_t>>;
const wchar_t* const kComponentsSource = L"vorpex/vorpex_components";

// Root of node i, with path compression; iterative so long chains cannot
// exhaust the stack.
uint64_t getIdx(ParentTable& parent, uint64_t i) {
  uint64_t root = i;
  while (parent[root] != ROOT) root = parent[root];
  while (i != root) {
    const uint64_t next = parent[i];
    parent[i] = root;
    i = next;
  }
  return root;
}

// Hangs i's whole tree below j: every node on i's chain points to j directly
// (j itself becomes a root).
void setIdx(ParentTable& parent, uint64_t i, uint64_t j) {
  while (i != ROOT) {
    // The old parent is read before it is overwritten, or the rest of the chain would be lost.
    // With 4 -> 2 -> ROOT and j = 7, both 4 and 2 end up pointing to 7. j must be a root on entry,
    // otherwise the table could get a cycle.
    const uint64_t next = parent[i];
    parent[i] = (i == j) ? ROOT : j;
    i = next;
  }
}
}  // namespace

ComponentVector ComputeComponents(const VorpexModel& model) {
  ParentTable id2idx(model.getMaxId() + 1, ROOT);
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    const VorpexMonomVector& monoms = it->getMonoms();
    // Fewer than two terms link nothing, and the test keeps monoms[0] from reading an empty
    // vector.
    if (monoms.size() < 2) continue;
    const uint64_t v = monoms[0].pVar->getId();
    // r stays a root through the loop below because setIdx resets j to ROOT when it meets it, as
    // with a repeated variable or one already in the same tree.
    uint64_t r = v;
    if (id2idx[v] != ROOT) {
      r = getIdx(id2idx, v);
      id2idx[v] = r;
    }
    for (std::size_t k = 1; k < monoms.size(); ++k) setIdx(id2idx, monoms[k].pVar->getId(), r);
  }
  std::map<uint64_t, CoreSizeType, std::less<uint64_t>, CORE::CoreAllocator<std::pair<const uint64_t, CoreSizeType>>>
      idx2comp;
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    const uint64_t root = getIdx(id2idx, it->getId());
    // emplace ignores a known root, so components are numbered 0, 1, 2 in the order their first
    // variable is met. A variable that no constraint links is its own root and forms a component
    // of size 1.
    idx2comp.emplace(root, idx2comp.size());
  }
  ComponentVector result(idx2comp.size());
  // Every root was entered above and path compression changes no root, so operator[] adds no new
  // entry here.
  for (auto it = model.activeVariables(); it.ok(); ++it) result[idx2comp[getIdx(id2idx, it->getId())]].push_back(&*it);
  return result;
}

bool SortComponentsByDecreasingSize(const Component* a, const Component* b) { return a->size() > b->size(); }

ComponentSizes collectSizes(const ComponentVector& components) {
  ComponentSizes sizes;
  sizes.reserve(components.size());
  for (const Component& c : components) sizes.push_back(c.size());
  return sizes;
}

CoreSizeType computeSizeSum(const ComponentVector& components) {
  CoreSizeType sum = 0;
  for (const Component& c : components) sum += c.size();
  return sum;
}

void copy(const Component& source, Component& target) {
  // Inserting a vector's own range into itself is not allowed, so a self-copy is a no-op;
  // otherwise the source is appended and the target keeps its content.
  if (&source == &target) return;
  target.insert(target.end(), source.begin(), source.end());
}

// Leaves the components unchanged for a target of 0 or one not below their number. Otherwise each
// surplus component, largest first, joins the group that is smallest at that moment, the lower
// index winning ties: sizes 5, 3, 2, 1 with target 2 become 5, 5 and then 6, 5.
void mergeComponents(ComponentVector& components, CoreSizeType target) {
  const CoreSizeType n = components.size();
  if (target == 0 || target >= n) return;
  sort(components, SortComponentsByDecreasingSize);
  for (CoreSizeType i = target; i < n; ++i) {
    CoreSizeType best = 0;
    for (CoreSizeType j = 1; j < target; ++j)
      if (components[j].size() < components[best].size()) best = j;
    copy(components[i], components[best]);
  }
  components.resize(target);
}

CoreString toPercentage(int64_t divident, int64_t divisor) {
  if (divisor == 0) return L"0.0";
  // Hundredths of a percent, cut off and not rounded: 1 of 3 gives 3333 and "33.33", 1 of 2000
  // gives 5 and "0.05". Working in double keeps the product from overflowing int64_t.
  const int64_t res = int64_t(double(divident) * 10000.0 / double(divisor));
  std::wostringstream os;
  const int64_t frac = res % 100;
  os << res / 100 << L'.' << (frac < 10 ? L"0" : L"") << frac;
  const std::wstring t = os.str();
  return CoreString(t.begin(), t.end());
}

void ReportComponents(const ComponentVector& components, CoreSizeType nbDetailed) {
  const CoreSizeType n = components.size();
  ComponentConstPtrVector ptrs;
  CoreSizeType nbVars = 0;
  for (const Component& c : components) {
    ptrs.push_back(&c);
    nbVars += c.size();
  }
  // Only pointers are sorted, so the caller's order stays; the component numbers in the messages
  // are ranks by size, not indices into components.
  std::stable_sort(ptrs.begin(), ptrs.end(), SortComponentsByDecreasingSize);
  CoreSizeType mn = ~CoreSizeType(0), mx = 0, sum = 0;
  for (CoreSizeType j = nbDetailed; j < n; ++j) {
    mn = std::min<CoreSizeType>(mn, ptrs[j]->size());
    mx = std::max<CoreSizeType>(mx, ptrs[j]->size());
    sum += ptrs[j]->size();
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL, kComponentsSource, __LINE__)
      << L"vorpex model contains " << n << L" independent components:";
  for (CoreSizeType j = 0; j < n; ++j) {
    const CoreSizeType size = ptrs[j]->size();
    if (j < nbDetailed) {
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL, kComponentsSource, __LINE__)
          << L"  component " << j << L": size " << size << L" (" << toPercentage(int64_t(size), int64_t(nbVars))
          << L"%)";
      continue;
    }
    // Reached only when nbDetailed < n, so the average never divides by zero and mn holds a real
    // size. Sizes 6, 3, 2, 1 with one detailed component give min 1, avg 2, max 3; the average is
    // an integer division.
    if (j == nbDetailed)
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL, kComponentsSource, __LINE__)
          << L"  and " << (n - j) << L" other smaller components (" << toPercentage(int64_t(sum), int64_t(nbVars))
          << L"%)" << L", min: " << mn << L", avg: " << sum / (n - nbDetailed) << L", max-size: " << mx;
    VorpexMessage(CORE::MSGMGR_DEBUG_LEVEL, kComponentsSource, __LINE__)
        << L"  component " << j << L": size " << size << L" (" << toPercentage(int64_t(size), int64_t(nbVars)) << L"%)";
  }
}

}  // namespace VORPEX
