/*
 * Runs the per-partition steps of a proximal-gradient logistic regression on a design matrix kept
 * in host-managed state. sumCount builds a PGD_State and returns its id. The later steps receive a
 * Found, made by findShared or findExclusive from the partition and mapping tables, and check it
 * before touching the data. Steps that only read the matrix take a shared handle, while
 * standardize takes an exclusive one because it rewrites the matrix in place. Each step writes one
 * result row keyed by the partition id, holding sums that can be added across partitions; scratch
 * vectors live in a separate sub-allocator and not in the state.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/ScaleOut/PGDState.h"

#include <cmath>
#include <iostream>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "frame/ZFNKIBException.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Escapes inside a name come first and bare commas go only between names, so splitFeatureNames can
// tell the two apart. The names "a,b" and "c" become a\,b,c. An empty list gives empty text.
std::string joinFeatureNames(const qtk::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    for (const char c : names[i]) {
      if (c == ',' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

// Starts with one empty name and opens another at each unescaped comma. Empty text therefore
// yields one empty name, not an empty list.
std::vector<std::string> splitFeatureNames(const std::string& text) {
  std::vector<std::string> names(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash takes the next character literally, whatever it is. One at the very end of the
    // text has nothing to escape and is kept as an ordinary character by the last branch.
    if (text[i] == '\\' && i + 1 < text.size()) {
      names.back() += text[++i];
    } else if (text[i] == ',') {
      names.emplace_back();
    } else {
      names.back() += text[i];
    }
  }
  return names;
}

std::string PGD_Inner_Std_DriverPop::getState(const InternalTable* partition, const InternalTable* mapping,
                                              std::string& stateId) {
  std::string id;
  // An empty partition table gives an empty id and leaves stateId alone, which pgdCheckFound later
  // reports as a partition without a state.
  if (partition == nullptr || partition->getColumnCount() == 0 || partition->size64() == 0 ||
      !partition->getColumn(0)->get(0, id))
    return id;
  if (mapping == nullptr || mapping->getColumnCount() < 2) return id;
  std::string key;
  for (std::uint64_t r = 0; r < mapping->size64(); ++r) {
    // The scan is linear and stops at the first match, so with duplicate partition ids in the
    // mapping the earliest row wins.
    if (mapping->getColumn(0)->get(r, key) && key == id) {
      mapping->getColumn(1)->get(r, stateId);
      break;
    }
  }
  return id;
}

namespace {

[[noreturn]] void pgdError(const std::string& msg) { KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", msg); }

// A column holding fewer rows than its table counts as having nulls, because the missing tail has
// no values to read.
bool pgdHasNull(const InternalTable* t) {
  for (std::size_t c = 0; c < t->getColumnCount(); ++c)
    if (t->getColumn(c)->size64() < t->size64() || t->getColumn(c)->hasNulls()) return true;
  return false;
}

// Row 0 of t, one value a column, in the step's allocator.
qtk::vector<double> pgdRow0(const InternalTable* t, qtk::allocator& a) {
  kibRequireMemory(a, 8.0L * t->getColumnCount(),
                   "a row of values of " + std::string(t->getName().data(), t->getName().size()));
  qtk::vector<double> v(t->getColumnCount(), 0.0, qtk::stl_allocator<double>(a));
  // A table without rows fails here on its first column; a table without columns passes and gives
  // an empty row.
  for (std::size_t c = 0; c < v.size(); ++c)
    if (t->size64() == 0 || !t->getColumn(c)->get(0, v[c]))
      pgdError(std::string("the row of values has a missing value in column ") + std::to_string(c + 1));
  return v;
}

// L(t) = log(1 + e^-t), stable for every t.
double pgdLoss(double t) { return t >= 0 ? std::log1p(std::exp(-t)) : std::log1p(std::exp(t)) - t; }

// Tells two failures apart: the mapping had no id for the partition, or it had one but the host
// returned no usable state for it.
template <class Handle>
void pgdCheckFound(const PGDInner::Found<Handle>& f) {
  if (f.stateId.empty()) pgdError("no state for partition " + f.partitionId);
  if (!f.state.IsValid() || f.state.get() == nullptr)
    pgdError("no scale-out state " + f.stateId + " for partition " + f.partitionId);
}

// Sizes the table and then each column to one row, so it must run before a step sets its other
// values in row 0.
void pgdWriteKey(InternalTable* result, const std::string& key) {
  result->resize(1);
  for (std::size_t c = 0; c < result->getColumnCount(); ++c) result->getColumn(c)->resize(1);
  result->getColumn(0)->set(0, key);
}

}  // namespace

namespace PGDInner {

Found<ZFNStateSharedPtr<PGD_State>> findShared(const ZFNBase& base, const InternalTable* partition,
                                               const InternalTable* mapping) {
  Found<ZFNStateSharedPtr<PGD_State>> f;
  f.partitionId = PGD_Inner_Std_DriverPop::getState(partition, mapping, f.stateId);
  // Without an id the host is not asked, and the handle keeps its default value until
  // pgdCheckFound rejects it.
  if (!f.stateId.empty()) f.state = base.GetStateShared<PGD_State>(f.stateId);
  return f;
}

Found<ZFNStateExclusivePtr<PGD_State>> findExclusive(const ZFNBase& base, const InternalTable* partition,
                                                     const InternalTable* mapping) {
  Found<ZFNStateExclusivePtr<PGD_State>> f;
  f.partitionId = PGD_Inner_Std_DriverPop::getState(partition, mapping, f.stateId);
  if (!f.stateId.empty()) f.state = base.GetStateExclusive<PGD_State>(f.stateId);
  return f;
}

namespace {
void sumCountInto(ZFNStateExclusivePtr<PGD_State>& handle, const InternalTable* data, const InternalTable* params,
                  InternalTable* result);
}  // namespace

void sumCount(const ZFNBase& base, ZFNStateExclusivePtr<PGD_State>& handle, const InternalTable* data,
              const InternalTable* params, InternalTable* result) {
  // Tested outside the guarded block, since there is no state to delete yet.
  if (!handle.IsValid()) pgdError("the host created no state");
  // A refused call hands back no state id: its state goes with it.
  try {
    sumCountInto(handle, data, params, result);
  } catch (...) {
    base.DeleteState(handle);
    throw;
  }
}

namespace {
void sumCountInto(ZFNStateExclusivePtr<PGD_State>& handle, const InternalTable* data, const InternalTable* params,
                  InternalTable* result) {
  qtk::allocator& a = handle.allocator();
  // The object is placed in memory from the handle's own allocator. If attach refuses it, nothing
  // else owns it, so it is destroyed and released by hand here; once attached, cleanup goes
  // through DeleteState in sumCount.
  auto* state = new (a.allocate(sizeof(PGD_State), alignof(PGD_State))) PGD_State(a);
  if (!handle.attach(state)) {
    state->~PGD_State();
    a.deallocate(state);
    pgdError("the host refused the state");
  }
  // the step's working data lives in a sub-allocator of its own
  KIBSubAllocator work("KIB_Inner_Sum_Count_DriverPopAllocator");
  const std::string stateId = state->getStateId();
  const std::size_t K = data->getColumnCount();
  if (K < 2) pgdError("the data table needs a partition id and a label column");
  // The first column is the partition id and the last is the label; those between are features.
  // Five columns give F = 3, in columns 1 to 3.
  const std::size_t F = K - 2;
  const std::uint64_t N = data->size64();
  // Nulls are looked for before loading because the loops below ignore what get returns and would
  // store a missing value as 0.
  if (pgdHasNull(data)) impl_kib::raiseNulls(data, std::string(data->getName().data(), data->getName().size()));
  state->N = static_cast<std::uint32_t>(N);
  if (N > 0) data->getColumn(0)->get(0, state->key);
  // the partition's design and labels in the state, the step's label and
  // sum vectors in its own node
  kibRequireMemory(a, 8.0L * N * (F + 2), "the partition " + state->key + " of a scale-out logistic regression");
  kibRequireMemory(work, 8.0L * (N + F), "the labels and sums of partition " + state->key);
  // labels as doubles: 0 is the negative class -1.0, every other value is
  // kept as it is (so -1 is the negative class too)
  qtk::vector<double> labels(N, 0.0, qtk::stl_allocator<double>(work));
  for (std::uint64_t r = 0; r < N; ++r) {
    double v = 0;
    data->getColumn(K - 1)->get(r, v);
    labels[r] = v == 0 ? -1.0 : v;
  }
  state->y.assign(labels.begin(), labels.end());
  // The full size is reserved first so that the appends below do not reallocate. The N ones form
  // the intercept column, and each feature column follows whole, so feature k of row r sits at k *
  // N + r: with N = 4, feature 2 of row 1 is at index 9.
  state->X.reserve(N * (F + 1));
  state->X.assign(N, 1.0);
  qtk::vector<double> sums(F, 0.0, qtk::stl_allocator<double>(work));
  qtk::vector<std::string> names(work.get());
  names.reserve(F);
  for (std::size_t k = 1; k <= F; ++k) {
    const ColumnBase* col = data->getColumn(k);
    names.emplace_back(col->getName().data(), col->getName().size());
    for (std::uint64_t r = 0; r < N; ++r) {
      double v = 0;
      col->get(r, v);
      state->X.push_back(v);
      sums[k - 1] += v;
    }
  }
  // The parameters are checked once the state is filled.
  int maxIteration = 0;
  double lambda = 0, alpha = 0, epsilon = 0;
  {
    // One reader per value type goes over the same parameter table. The values are copied out
    // because both readers end with this block.
    KibParameters<int> ip(params);
    KibParameters<double> dp(params);
    ip.registerParameter("MAX_ITERATION", 1000, new btChecker<int>(0, false));
    ip.registerParameter("THREAD_NUMBER", 1, new btChecker<int>(1, true));
    dp.registerParameter("ENET_LAMBDA", 1.0, new btChecker<double>(0.0, true));
    dp.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
    dp.registerParameter("EPSILON", 1e-6, new btChecker<double>(0.0, false));
    maxIteration = ip["MAX_ITERATION"];
    lambda = dp["ENET_LAMBDA"];
    alpha = dp["ENET_ALPHA"];
    epsilon = dp["EPSILON"];
  }
  // Two leading columns (partition id, state id), F sums and six trailing columns make F + 8.
  if (result->getColumnCount() != F + 8)
    pgdError(std::string("the result table needs ") + std::to_string(F + 8) + " columns");
  pgdWriteKey(result, state->key);
  const std::size_t R = result->getColumnCount();
  result->getColumn(1)->set(0, stateId);
  for (std::size_t j = 0; j < F; ++j) result->getColumn(j + 2)->set(0, sums[j]);
  // The trailing columns are addressed from the end. With F = 3, R is 11: the sums fill columns 2
  // to 4, the row count goes to 5 and the joined names to 10.
  result->getColumn(R - 6)->set(0, static_cast<std::int32_t>(N));
  result->getColumn(R - 5)->set(0, lambda);
  result->getColumn(R - 4)->set(0, alpha);
  result->getColumn(R - 3)->set(0, static_cast<std::int32_t>(maxIteration));
  result->getColumn(R - 2)->set(0, epsilon);
  result->getColumn(R - 1)->set(0, joinFeatureNames(names));
}

}  // namespace

void std_(const Found<ZFNStateSharedPtr<PGD_State>>& found, const InternalTable* means, InternalTable* result) {
  pgdCheckFound(found);
  const std::string& pid = found.partitionId;
  const auto& state = found.state;
  KIBSubAllocator work("PGD_INNER_SQR_SUMDRIVERPOP");
  const qtk::vector<double> mean = pgdRow0(means, work);
  // The feature count comes from the matrix, less the intercept column: 16 values in 4 rows give 3
  // features. An empty partition has no matrix to measure, so it takes the count from the means
  // and returns zero sums.
  const std::size_t F = state->N > 0 ? state->X.size() / state->N - 1 : mean.size();
  if (mean.size() != F || result->getColumnCount() != F + 1)
    pgdError("partition " + pid + ": " + std::to_string(F) + " features, " + std::to_string(mean.size()) + " means");
  kibRequireMemory(work, 8.0L * F, "the squared deviations of partition " + pid);
  qtk::vector<double> V(F, 0.0, qtk::stl_allocator<double>(work));
  for (std::size_t j = 0; j < F; ++j) {
    double v = 0;
    // The offset j + 1 skips the intercept column.
    const double* col = state->X.data() + (j + 1) * state->N;
    // Deviations are taken from the means passed in, not from this partition's own, so that the
    // results of all partitions can be added up.
    for (std::uint32_t i = 0; i < state->N; ++i) v += (col[i] - mean[j]) * (col[i] - mean[j]);
    V[j] = v;
  }
  pgdWriteKey(result, state->key);
  for (std::size_t j = 0; j < F; ++j) result->getColumn(j + 1)->set(0, V[j]);
}

void standardize(Found<ZFNStateExclusivePtr<PGD_State>>& found, const InternalTable* means, const InternalTable* stds,
                 InternalTable* result) {
  pgdCheckFound(found);
  const std::string& pid = found.partitionId;
  auto& state = found.state;
  KIBSubAllocator work("KIB_PGD_Inner_Step_SizeAllocator");
  const qtk::vector<double> mean = pgdRow0(means, work), sd = pgdRow0(stds, work);
  const std::size_t F = state->N > 0 ? state->X.size() / state->N - 1 : mean.size();
  // Checked before the first write, so a mismatch leaves the matrix as it was.
  if (mean.size() != F || sd.size() != F)
    pgdError("partition " + pid + ": " + std::to_string(F) + " features, " + std::to_string(mean.size()) + " means, " +
             std::to_string(sd.size()) + " deviations");
  for (std::size_t j = 0; j < F; ++j) {
    // A constant feature has deviation 0 and would divide by zero, so it stays unscaled. Written
    // as a negation, the test also skips a NaN deviation.
    if (!(sd[j] > 0)) continue;
    double* col = state->X.data() + (j + 1) * state->N;
    // With mean 5 and deviation 2, a stored 7 becomes 1. The old values are overwritten, and later
    // loss steps see the scaled ones.
    for (std::uint32_t i = 0; i < state->N; ++i) col[i] = (col[i] - mean[j]) / sd[j];
  }
  // the first mean and deviation and the first four stored values (0 where
  // there are fewer)
  {
    auto x = [&](std::size_t i) { return i < state->X.size() ? state->X[i] : 0.0; };
    KIB_TRACE(TRACE_KIB_TEST, 1) << "mean: " << (mean.empty() ? 0.0 : mean[0])
                                 << " std: " << (sd.empty() ? 0.0 : sd[0]);
    KIB_TRACE(TRACE_KIB_TEST, 1) << "x11: " << x(0) << ", " << x(1) << " x22: " << x(2) << ", " << x(3);
  }
  std::string stateId = state->getStateId();
  pgdWriteKey(result, state->key);
  if (result->getColumnCount() > 1) result->getColumn(1)->set(0, stateId);
}

void fval(const Found<ZFNStateSharedPtr<PGD_State>>& found, const InternalTable* coefficients, InternalTable* result,
          bool withGradient) {
  pgdCheckFound(found);
  const std::string& pid = found.partitionId;
  const auto& state = found.state;
  // the loss step and the loss-and-gradient step each in their named sub-allocator
  KIBSubAllocator work(withGradient ? "PGD_INNER_SQR_SUMDRIVERPOP" : "PGD_INNER_FVAL_DRIVERPOP");
  const qtk::vector<double> beta = pgdRow0(coefficients, work);
  const std::size_t P = beta.size();
  const std::uint32_t N = state->N;
  // The coefficient row must include the intercept as its first entry, matching the column of
  // ones. The N > 0 test also protects the division in the message; an empty partition accepts a
  // row of any width and contributes zero loss.
  if (N > 0 && state->X.size() != static_cast<std::size_t>(N) * P)
    pgdError("partition " + pid + ": " + std::to_string(state->X.size() / N) + " coefficients expected, " +
             std::to_string(P) + " given");
  // The maps are views over existing buffers, not copies. Eigen's default column-major order
  // matches the layout of the stored matrix.
  const Eigen::Map<const Eigen::MatrixXd> X(state->X.data(), N, static_cast<Eigen::Index>(P));
  const Eigen::Map<const Eigen::VectorXd> b(beta.data(), static_cast<Eigen::Index>(P));
  const Eigen::Map<const Eigen::VectorXd> y(state->y.data(), N);
  // the linear predictor, the row factors and the gradient, asked for at once
  kibRequireMemory(work, 8.0L * (2.0L * N + (withGradient ? P : 0)), "the loss terms of partition " + pid);
  qtk::vector<double> zBuffer(N, 0.0, qtk::stl_allocator<double>(work));
  qtk::vector<double> dBuffer(N, 0.0, qtk::stl_allocator<double>(work));
  Eigen::Map<Eigen::VectorXd> z(zBuffer.data(), N);
  Eigen::Map<Eigen::VectorXd> d(dBuffer.data(), N);
  // noalias lets Eigen write straight into z without a temporary, which is valid because z shares
  // no memory with X or b.
  z.noalias() = X * b;
  double f = 0;
  for (std::uint32_t i = 0; i < N; ++i) {
    const double t = y[i] * z[i];
    f += pgdLoss(t);
    // The derivative of the loss with respect to z[i]. At t = 0 and y = 1 it is -0.5; for a large
    // positive t the exponential may become infinite and the factor goes to zero.
    d[i] = -y[i] / (std::exp(t) + 1.0);
  }
  pgdWriteKey(result, state->key);
  result->getColumn(1)->set(0, f);
  if (!withGradient) return;
  qtk::vector<double> gBuffer(P, 0.0, qtk::stl_allocator<double>(work));
  Eigen::Map<Eigen::VectorXd> g(gBuffer.data(), static_cast<Eigen::Index>(P));
  // The chain rule turns the row factors into one sum per coefficient, so g[0] belongs to the
  // intercept. No penalty term is added here.
  g.noalias() = X.transpose() * d;
  // one gradient column per coefficient; a narrower result keeps the leading
  // gradients, a wider one fails on the first gradient that does not exist
  const std::size_t G = result->getColumnCount() < 2 ? 0 : result->getColumnCount() - 2;
  if (G != P) std::cout << "incorrect size" << std::endl;
  for (std::size_t j = 0; j < G; ++j) result->getColumn(j + 2)->set(0, g[static_cast<Eigen::Index>(j)]);
}

void deleteState(const ZFNBase& base, const InternalTable* partition, const InternalTable* mapping) {
  std::string stateId;
  PGD_Inner_Std_DriverPop::getState(partition, mapping, stateId);
  ZFNStateExclusivePtr<PGD_State> state = base.GetStateExclusive<PGD_State>(stateId);
  // An invalid handle, an empty one and a refused deletion all end in the same non-fatal error
  // below.
  if (state.IsValid() && state.get() != nullptr && base.DeleteState(state)) return;
  throw ZFNKIBNonFatalException("Deletion of state failed (stateId: " + stateId + ")");
}

}  // namespace PGDInner
}  // namespace ZFN_KIB
