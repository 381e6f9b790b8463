/*
 * Holds the constant parameter tables of the distributions and turns host tables into typed inputs
 * for the calculations. A parameter table becomes a map of upper-cased texts, distributionTypeOf
 * resolves its name to a code, and unvalidatedParameter uses that code to find the row whose name
 * is looked up in the map. The enum values, the name array and the list array share one index, so
 * their orders must agree. The bounds in the rows are only stored here; no function below applies
 * them.
 */
#include "Utilities/StatisticKernels/DistributionCommon.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

// Test the unbounded flag before reading a bound, because 0.0 is also a real bound in many rows
// below.
constexpr double kDistrUnbounded = 0.0;  // placeholder bound of an unbounded end

// name, default, lower closed, lower, lower unbounded, upper closed, upper, upper unbounded
constexpr DistrParaConf BernoulliParaConf[] = {{"SUCCESS_FRACTION", 0.5, 1, 0.0, false, 1, 1.0, false}};
// Read a row as a range: SHAPE1 defaults to 0.5 and lies in (0, infinity), with 0 itself excluded
// because lowerClosed is 0.
constexpr DistrParaConf BetaParaConf[] = {{"SHAPE1", 0.5, 0, 0.0, false, 0, kDistrUnbounded, true},
                                          {"SHAPE2", 0.5, 0, 0.0, false, 0, kDistrUnbounded, true}};
// TRIALS may be 0, since its lower end is closed, and it is held as a double like the other
// parameters.
constexpr DistrParaConf BinomialParaConf[] = {{"TRIALS", 1.0, 1, 0.0, false, 0, kDistrUnbounded, true},
                                              {"SUCCESS_FRACTION", 0.5, 1, 0.0, false, 1, 1.0, false}};
constexpr DistrParaConf CauchyParaConf[] = {{"LOCATION", 0.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                            {"SCALE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf ChiSquaredParaConf[] = {{"DEGREES_OF_FREEDOM", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf ExponentialParaConf[] = {{"RATE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf ExtremeValueParaConf[] = {{"LOCATION", 0.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                                  {"SCALE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf FisherFParaConf[] = {{"DEGREES_OF_FREEDOM1", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true},
                                             {"DEGREES_OF_FREEDOM2", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf GammaParaConf[] = {{"SHAPE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true},
                                           {"SCALE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf GeometricParaConf[] = {{"SUCCESS_FRACTION", 0.5, 1, 0.0, false, 1, 1.0, false}};
constexpr DistrParaConf LognormalParaConf[] = {{"LOCATION", 0.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                               {"SCALE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
// The success fraction excludes 0 here, unlike the closed ranges of BINOMIAL and GEOMETRIC, while
// 1 stays allowed.
constexpr DistrParaConf NegativeBinomialParaConf[] = {{"SUCCESSES", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true},
                                                      {"SUCCESS_FRACTION", 0.5, 0, 0.0, false, 1, 1.0, false}};
// VARIANCE must stay at index 1: unvalidatedParameter treats that index specially and derives it
// from SD when needed. SD comes last so that indexes 0 and 1 remain mean and variance.
constexpr DistrParaConf NormalParaConf[] = {{"MEAN", 0.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                            {"VARIANCE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true},
                                            {"SD", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
// Each row describes one parameter alone, so a relation such as MIN below MAX can't be expressed
// in the table and is left to the code that uses the values.
constexpr DistrParaConf PERTParaConf[] = {{"MIN", -1.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                          {"MODE", 0.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                          {"MAX", 1.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                          {"SCALE", 4.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf PoissonParaConf[] = {{"THETA", 1.0, 1, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf StudentTParaConf[] = {{"DEGREES_OF_FREEDOM", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};
constexpr DistrParaConf TriangularParaConf[] = {{"MIN", -1.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                                {"MODE", 0.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                                {"MAX", 1.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true}};
constexpr DistrParaConf UniformParaConf[] = {{"MIN", 0.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true},
                                             {"MAX", 1.0, 0, kDistrUnbounded, true, 0, kDistrUnbounded, true}};
// The order SHAPE, SCALE matches GAMMA, which lets DistrQuantile read and check both distributions
// in one branch.
constexpr DistrParaConf WeibullParaConf[] = {{"SHAPE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true},
                                             {"SCALE", 1.0, 0, 0.0, false, 0, kDistrUnbounded, true}};

// Deducing N from the array keeps the stored count in step with the rows when a parameter is added
// or removed.
template <std::size_t N>
constexpr DistrParaConfList distrParaList(const DistrParaConf (&rows)[N]) {
  // The list only points at the rows, which is valid because the arrays passed below have static
  // storage duration.
  return {rows, N};
}

// A missing column or a failed read gives an empty text rather than an error. The text is cleared
// after a failure so that nothing partly written can remain.
std::string distrCellText(const KoltCommonObjects::InternalTable* table, std::size_t column, std::uint64_t row) {
  std::string text;
  const auto* c = table->getColumn(column);
  if (c == nullptr || !c->get(row, text)) text.clear();
  return text;
}

}  // namespace

// The position of a name is its DistributionType value, for example GAMMA at 8. A new distribution
// needs the enum, kDistributionCount, this array and DistrParaConfs changed together.
const char* const DistributionName[kDistributionCount] = {
    "BERNOULLI",     "BETA",     "BINOMIAL", "CAUCHY",    "CHI_SQUARED", "EXPONENTIAL",
    "EXTREME_VALUE", "FISHER_F", "GAMMA",    "GEOMETRIC", "LOGNORMAL",   "NEGATIVE_BINOMIAL",
    "NORMAL",        "PERT",     "POISSON",  "STUDENT_T", "TRIANGULAR",  "UNIFORM",
    "WEIBULL"};

const DistrParaConfList DistrParaConfs[kDistributionCount] = {
    distrParaList(BernoulliParaConf),    distrParaList(BetaParaConf),       distrParaList(BinomialParaConf),
    distrParaList(CauchyParaConf),       distrParaList(ChiSquaredParaConf), distrParaList(ExponentialParaConf),
    distrParaList(ExtremeValueParaConf), distrParaList(FisherFParaConf),    distrParaList(GammaParaConf),
    distrParaList(GeometricParaConf),    distrParaList(LognormalParaConf),  distrParaList(NegativeBinomialParaConf),
    distrParaList(NormalParaConf),       distrParaList(PERTParaConf),       distrParaList(PoissonParaConf),
    distrParaList(StudentTParaConf),     distrParaList(TriangularParaConf), distrParaList(UniformParaConf),
    distrParaList(WeibullParaConf)};

// A linear scan suffices for so few names. The loop index is cast straight to the enum, which is
// why the array order matters.
DistributionType DistributionInfo::getDistributionType(std::string_view name) const {
  for (int k = 0; k < kDistributionCount; ++k)
    if (name == DistributionName[k]) return static_cast<DistributionType>(k);
  return DistributionRandomType::UNKNOWN;
}

const DistrParaConf* DistributionInfo::parameter(DistributionType type, int index) {
  // Rejecting bad codes before indexing lets callers pass UNKNOWN, whose value 19 equals
  // kDistributionCount, without a check of their own.
  if (type < 0 || type >= kDistributionCount || index < 0) return nullptr;
  const DistrParaConfList& list = DistrParaConfs[type];
  // The index is known to be non-negative here, so the cast can't wrap. NORMAL has three rows:
  // index 2 gives SD and index 3 gives null.
  return static_cast<std::size_t>(index) < list.count ? &list.rows[index] : nullptr;
}

std::size_t DistributionInfo::parameterCount(DistributionType type) {
  return type >= 0 && type < kDistributionCount ? DistrParaConfs[type].count : 0;
}

std::string DistributionInfo::getParameterName(DistributionType type, int index) const {
  const DistrParaConf* row = parameter(type, index);
  return row != nullptr ? std::string(row->name) : std::string();
}

std::string toupper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string toUpperLocale(std::string text) {
  // The detour through unsigned char is needed because std::toupper is undefined for negative
  // values other than EOF, which bytes above 127 can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The map is not cleared first: entries already in it stay unless a row of the table has the same
// name.
void readDistributionParameterTable(const KoltCommonObjects::InternalTable* table, DistributionParameterMap& out,
                                    bool localeFolding) {
  const std::uint64_t rows = table->size64();
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::string name = distrCellText(table, 0, r), value = distrCellText(table, 1, r);
    name = localeFolding ? toUpperLocale(std::move(name)) : toupper(std::move(name));
    value = localeFolding ? toUpperLocale(std::move(value)) : toupper(std::move(value));
    // Keys and values are built with the map's own allocator, so the texts live in the same memory
    // as the nodes.
    const qtk::stl_allocator<char> texts(out.get_allocator());
    // insert_or_assign rather than emplace makes a later row replace an earlier one: MEAN 0
    // followed by MEAN 5 leaves 5.
    out.insert_or_assign(qtk::string(std::string_view(name), texts), qtk::string(std::string_view(value), texts));
  }
}

double parseDistributionValue(std::string_view view, std::string_view name) {
  // strtod needs a terminating NUL, which a string_view does not guarantee, hence the copy.
  const std::string text(view);
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // end equals begin when no number was found, as with a blank text. The finite test refuses "INF"
  // and "NAN" as well as an overflow such as "1E999".
  bool ok = end != begin && std::isfinite(v);
  // Only white space may follow the number: "1.5 " passes and "1.5X" fails. Leading white space is
  // already skipped by strtod.
  for (const char* p = end; ok && *p != '\0'; ++p) ok = std::isspace(static_cast<unsigned char>(*p)) != 0;
  if (!ok)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", text, "PARA", name, "APPEND",
              "The value should be a finite number.");
  return v;
}

namespace {

// A normal law's variance: VARIANCE; without it, SD squared when SD is given
// (as a fit writes its table), else the default. Beside VARIANCE an SD row
// is not read.
double normalVariance(const DistributionParameterMap& map, const DistrParaConf& varianceRow) {
  const auto variance = map.find(varianceRow.name);
  if (variance != map.end()) return parseDistributionValue(variance->second, varianceRow.name);
  const auto sd = map.find("SD");
  if (sd == map.end()) return varianceRow.defaultValue;
  const double s = parseDistributionValue(sd->second, "SD");
  // Squaring first would turn an SD of -2 into a plausible variance of 4. Returned unchanged, it
  // fails the caller's positive-variance check.
  if (!(s > 0)) return s;  // refused as a variance
  return s * s;
}

}  // namespace

double unvalidatedParameter(const DistributionParameterMap& map, DistributionType type, int index) {
  const DistrParaConf* row = DistributionInfo::parameter(type, index);
  if (row == nullptr) return 0.0;
  // This branch must come before the plain lookup, which would answer the default 1.0 for a map
  // that gives only SD.
  if (type == DistributionRandomType::NORMAL && index == 1) return normalVariance(map, *row);
  const auto it = map.find(row->name);
  return it != map.end() ? parseDistributionValue(it->second, row->name) : row->defaultValue;
}

DistributionType distributionTypeOf(const DistributionParameterMap& map) {
  const auto it = map.find(DISTRIBUTIONNAME);
  return DistributionInfo().getDistributionType(it != map.end() ? std::string_view(it->second) : std::string_view());
}

DistributionCallInputs readDistributionCallInputs(const KoltCommonObjects::InternalTable* data,
                                                  const KoltCommonObjects::InternalTable* distribution,
                                                  const KoltCommonObjects::InternalTable* params,
                                                  const KoltCommonObjects::InternalTable* result,
                                                  const char* dataPattern, const char* resultPattern,
                                                  qtk::allocator& work) {
  // One verifier serves all four tables, so its pattern has to be replaced before each further
  // verify call. Checking everything up front means no data is read from a table of the wrong
  // shape.
  TableVerifier verifier(dataPattern);
  verifier.verify(data);
  verifier.setRegExp("SS");
  verifier.verify(distribution);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp(resultPattern);
  verifier.verify(result);
  impl_kib::checkNulls(data);
  impl_kib::checkNulls(distribution);

  // Both containers are created on the work allocator, so it must outlive the returned struct.
  DistributionCallInputs in{DistributionValues(work),
                            DistributionParameterMap(qtk::stl_allocator<DistributionParameterMap::value_type>(work)),
                            false, 0};
  const auto* column = data->getColumn(0);
  const std::uint64_t n = column->size64();
  // The vector gets its full size first because getNative writes straight into its buffer.
  in.values.assign(n, 0.0);
  KoltUtils::BitVector nulls;
  // An empty column skips the read and yields an empty value list instead of an error.
  if (n > 0 && !column->getNative(0, n, in.values.data(), sizeof(double), nulls))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Data reading failed. Check trace for details.");
  readDistributionParameterTable(distribution, in.parameters, true);
  KibParameters<int> ip(params);
  ip.registerParameter("LOWER_UPPER", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("_LIB_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  // The range checker admits just 0 and 1, so the comparison loses nothing: 1 selects the upper
  // tail.
  in.upper = ip["LOWER_UPPER"] != 0;
  in.libType = ip["_LIB_TYPE"];
  return in;
}

void writeDistributionResult(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* result,
                             const std::vector<double>& out) {
  writeDistributionResult(data, result, out.data(), out.size());
}

void writeDistributionResult(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* result,
                             const double* out, std::uint64_t n) {
  const auto* input = data->getColumn(0);
  auto* first = result->getColumn(0);
  auto* second = result->getColumn(1);
  // Short-circuit evaluation makes both resizes succeed before any cell is written. With n = 0 the
  // result is only resized to empty. The first n input cells are copied beside the values, so n
  // must not exceed the data rows.
  if (!first->resize(n) || !second->resize(n) ||
      (n > 0 && (!input->writeTo(0, n, *first, 0) || !second->setNative(0, n, out, sizeof(double)))))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
}

}  // namespace ZFN_KIB
