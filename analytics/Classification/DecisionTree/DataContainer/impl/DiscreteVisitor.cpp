/*
 * Cuts continuous fields into intervals and links an ordinal field of interval codes to each.
 * createDiscreteVisitor reads the method from the argument map and returns one of two visitors.
 * Both reduce a field to a list of cut points, either by equal frequency over the non-null values
 * or by label changes along the sorted values, and both end in buildOrdinal, which turns the cuts
 * into codes. The label-driven form borrows the codes of the container's last field, so that field
 * must be recoded beforehand and stay in place during the visits.
 */
#include "DiscreteVisitor.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <numeric>

#include "DataPreProcessing/Discretization/Discretization.h"
#include "services/kibDefines.h"
#include "services/kibPreProcess.h"

namespace ZFN_KIB {

std::vector<double> equalFrequencyCuts(const double* values, std::size_t n, unsigned bins, qtk::allocator& a) {
  std::vector<double> cuts;
  // A field without any non-null value has nothing to cut (and no value to
  // fall back on): no cut points.
  if (n == 0) return cuts;
  // Fewer values than bins, or a discretizer that yields nothing, ends in a single cut. With 5
  // values and 10 bins that is values[2], so a field with data gets at least one cut.
  if (bins > 0 && n >= bins) {
    EqualFrequencyDiscretization<double> d(a, bins);
    if (d.doDiscretization(values, static_cast<unsigned>(n))) cuts.assign(d.cutPoints().begin(), d.cutPoints().end());
  }
  if (cuts.empty()) cuts.push_back(values[n / 2]);
  return cuts;
}

namespace {
// Builds the ordinal replacement of f from the cut points and links it.
template <class T>
void buildOrdinal(ContinuousField<T>* f, std::vector<double> cuts, qtk::allocator& a, const char* transMsg) {
  FieldDefinition d;
  d.id = f->getDefinition().id;
  d.name = f->getDefinition().name + "Derived";
  d.opType = FieldTypes::ORDINAL;
  d.dataType = FieldTypes::INTEGER;
  d.target = 0;
  FieldBase* created = createIntOrdinalField(d, a);
  auto* r = dynamic_cast<OrdinalField<int>*>(created);
  if (!r) {
    delete created;
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null field");
  }
  f->setLinkedField(r);
  auto* info = new DiscretizationInfo(std::move(cuts));
  info->copyFieldDefinition(f->getDefinition());
  const std::size_t n = f->size();
  // Two cuts make three regions, so nulls take code 3. Null rows first get a region like the
  // others, which keeps codes aligned with the rows, and are overwritten afterwards.
  const int nullCode = static_cast<int>(info->cuts().size() + 1);
  qtk::vector<int>& codes = r->values();
  codes.reserve(n);
  const qtk::vector<T>& v = f->values();
  for (std::size_t i = 0; i < n; ++i) codes.push_back(info->regionOf(static_cast<double>(v[i])));
  for (std::uint32_t row : f->nulls())
    if (row < n) codes[row] = nullCode;
  // The null set goes along with the codes, so a null can be told by its row as well as by its
  // code.
  r->nulls() = f->nulls();
  r->setTransformation(info);
  if (!dynamic_cast<DiscretizationInfo*>(r->getTransformation())) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", transMsg);
}
}  // namespace

template <class T>
void EqualFrequencyVisitor::run(ContinuousField<T>* f, void* a) {
  const char* suffix =
      std::is_same_v<T, int> ? "ContinuousField<int32_t> *, void *)" : "ContinuousField<double> *, void *)";
  if (!f) {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "first para is null in EqualFrequencyVisitor::visit(" << suffix;
    KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "field");
  }
  if (!a) {
    KIB_TRACE(TRACE_KIB_DECISIONTREE, 1) << "second para is null in EqualFrequencyVisitor::visit(" << suffix;
    KIB_RAISE(ERR_KIB_COMM_NULL_POINTER, "PARA", "args");
  }
  const std::uint32_t pos = *static_cast<const std::uint32_t*>(a);
  // The argument is the field's position in the container, which selects its bin count. A position
  // past the end of the list falls back to 10 bins.
  const unsigned bins = pos < m_bins.size() ? m_bins[pos] : 10u;
  // the non-null values in row order, in the call's node
  qtk::vector<double> vals{qtk::stl_allocator<double>(*m_alloc)};
  vals.reserve(f->size());
  const qtk::vector<T>& v = f->values();
  const NullsIndexSet& nulls = f->nulls();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (nulls.empty() || !nulls.count(static_cast<std::uint32_t>(i))) vals.push_back(static_cast<double>(v[i]));
  buildOrdinal(f, equalFrequencyCuts(vals.data(), vals.size(), bins, *m_alloc), *m_alloc, "Null transformation");
  // The source cells are dropped whatever the argument says, and not before buildOrdinal has read
  // them.
  f->clearData();
}

void EqualFrequencyVisitor::visit(ContinuousField<int>* f, void* a) { run(f, a); }
void EqualFrequencyVisitor::visit(ContinuousField<double>* f, void* a) { run(f, a); }

template <class T>
void MDLPCVisitor::run(ContinuousField<T>* f, void* a) {
  qtk::vector<T>& v = f->values();
  const std::size_t n = v.size();
  const T big = std::is_same_v<T, int> ? static_cast<T>(INT_MAX) : static_cast<T>(DBL_MAX);
  // Nulls take the largest value of the type so that the sort below puts them last. This writes
  // into the field itself, so the cells stay changed even when the caller keeps the source data.
  for (std::uint32_t r : f->nulls())
    if (r < n) v[r] = big;
  // The number of non-null rows. The min keeps the unsigned subtraction from wrapping.
  const std::size_t m = n - std::min(n, f->nulls().size());
  std::vector<double> cuts;
  // The cut used when the labels offer no boundary, so that the field still gets one; an empty
  // field uses 0.
  auto halfFirst = [&]() { return n > 0 ? static_cast<double>(v[0]) / 2.0 : 0.0; };
  if (m <= 1) {
    cuts.push_back(halfFirst());
  } else {
    // Null rows sort last; ties between a real largest value and a null
    // sentinel are broken by the null set, so real values come first.
    // the sort order, the sorted values, their labels and the candidate
    // cuts, in the call's node
    qtk::allocator& alloc = *m_alloc;
    qtk::vector<std::uint32_t> idx(n, 0u, qtk::stl_allocator<std::uint32_t>(alloc));
    std::iota(idx.begin(), idx.end(), 0u);
    const NullsIndexSet& nulls = f->nulls();
    qtk::vector<char> isNull(nulls.empty() ? 0 : n, 0, qtk::stl_allocator<char>(alloc));
    for (std::uint32_t r : nulls)
      if (r < n) isNull[r] = 1;
    std::sort(idx.begin(), idx.end(), [&](std::uint32_t x, std::uint32_t y) {
      if (v[x] < v[y]) return true;
      if (v[y] < v[x]) return false;
      return !isNull.empty() && !isNull[x] && isNull[y];
    });
    // With the nulls sorted behind them, the non-null rows fill the first m entries of idx. Labels
    // are fetched through the same index, so each stays paired with its value.
    qtk::vector<T> sv(m, T{}, qtk::stl_allocator<T>(alloc));
    qtk::vector<int> sy(m, 0, qtk::stl_allocator<int>(alloc));
    for (std::size_t j = 0; j < m; ++j) {
      sv[j] = v[idx[j]];
      sy[j] = m_labels[idx[j]];
    }
    qtk::vector<double> cand{qtk::stl_allocator<double>(alloc)};
    for (std::size_t j = 0; j + 1 < m; ++j) {
      const double a0 = static_cast<double>(sv[j]), a1 = static_cast<double>(sv[j + 1]);
      // A cut lies halfway between neighbours whose labels differ: the values 1, 2, 4 with labels
      // 0, 0, 1 give just (2 + 4) / 2 = 3. Neighbours closer than 1e-7 count as equal and give
      // none.
      if (sy[j] != sy[j + 1] && std::fabs(a0 - a1) >= 1e-7) cand.push_back((a0 + a1) / 2.0);
    }
    if (cand.empty()) {
      cuts.push_back(halfFirst());
    } else {
      std::vector<double> got;
      const impl_kib::EntBestCutInfo best = impl_kib::rCalcBinaryCutOff<T>(
          sv.data(), sv.data() + m, sy.data(), m_classes, cand.data(), cand.data() + cand.size(), got);
      // If the call returns no cuts, the candidate at best.cutIndex stands in, so the field is
      // still divided.
      if (got.empty()) {
        cuts.push_back(cand[static_cast<std::size_t>(best.cutIndex)]);
      } else {
        std::sort(got.begin(), got.end());
        cuts = std::move(got);
      }
    }
  }
  buildOrdinal(f, std::move(cuts), *m_alloc, "Null transformation.");
  // Here the argument is a flag and not a position: null or 0 keeps the source values.
  if (a && *static_cast<const int*>(a) != 0) f->clearData();
}

void MDLPCVisitor::visit(ContinuousField<int>* f, void* a) { run(f, a); }
void MDLPCVisitor::visit(ContinuousField<double>* f, void* a) { run(f, a); }

DummyVisitor* createDiscreteVisitor(KIBDataContainer* container, const std::map<std::string, int*>& args,
                                    qtk::allocator& a) {
  // Keys have no defaults. A missing entry and a null pointer both raise.
  auto at = [&](const std::string& key) -> int {
    auto it = args.find(key);
    if (it == args.end() || !it->second) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "key does not exist in the map");
    return *it->second;
  };
  const int type = at("DISCRETIZATION_TYPE");
  if (type == 0) {
    FieldBase* last = container->size() ? container->field(container->size() - 1) : nullptr;
    auto* label = dynamic_cast<CategoricalField<int>*>(last);
    // An integer ordinal field also passes the cast to CategoricalField<int>, so the second cast
    // is needed to reject it as a label.
    if (!label || dynamic_cast<OrdinalField<int>*>(last)) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Empty field");
    if (!label->getTransformation()) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Empty transformation.");
    // The visitor keeps the raw pointer to the label codes, so the label field must outlive it and
    // must not reallocate its values.
    return new MDLPCVisitor(static_cast<int>(getDistinct(label->getTransformation())), label->data(), a);
  }
  if (type == 1) {
    std::vector<unsigned> bins;
    // One count is taken for every field, continuous or not, so that the index in bins equals the
    // field's position. Each field name therefore needs its own key.
    for (std::size_t i = 0; i < container->size(); ++i)
      bins.push_back(static_cast<unsigned>(at(container->field(i)->getDefinition().name + "_BIN_")));
    return new EqualFrequencyVisitor(std::move(bins), a);
  }
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Invalid Discretization type.");
}

}  // namespace ZFN_KIB
