// The distributions the distribution functions know: 19 names with a type
// code each (their position in DistributionName), and per distribution its
// parameters in a fixed order with a default and a valid range. The table is
// constant; every reader sees the same values.
//
//   DistributionInfo info;
//   const auto type = info.getDistributionType("GAMMA");      // 8
//   info.getParameterName(type, 1);                           // "SCALE"
//
// Besides: the reading of a distribution parameter table ("SS": name, value
// text; names and values upper-cased, the last row of a name wins), the two
// case foldings of names, and the number reading of a parameter text.
#pragma once

#include "Utilities/Kits/Constants.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// Keys shared by the distribution functions (OPTIMAL_METHOD, GETMODE_METHOD and
// LOGLIKELIHOOD with DISTRIBUTION_NAME in Utilities/Kits/Constants.h).
inline constexpr const char* DISTRIBUTIONNAME = DISTRIBUTION_NAME;

namespace DistributionRandomType {
enum DistributionType : std::int32_t {
  BERNOULLI = 0,
  BETA = 1,
  BINOMIAL = 2,
  CAUCHY = 3,
  CHI_SQUARED = 4,
  EXPONENTIAL = 5,
  EXTREME_VALUE = 6,
  FISHER_F = 7,
  GAMMA = 8,
  GEOMETRIC = 9,
  LOGNORMAL = 10,
  NEGATIVE_BINOMIAL = 11,
  NORMAL = 12,
  PERT = 13,
  POISSON = 14,
  STUDENT_T = 15,
  TRIANGULAR = 16,
  UNIFORM = 17,
  WEIBULL = 18,
  UNKNOWN = 19
};
}  // namespace DistributionRandomType
using DistributionType = DistributionRandomType::DistributionType;

inline constexpr int kDistributionCount = 19;

// One parameter of a distribution: its name, default and valid range. An
// open end ("(" or ")") keeps a margin of 1e-7 in the validated read.
struct DistrParaConf {
  const char* name;
  double defaultValue;
  std::uint32_t lowerClosed;
  double lowerBound;
  bool lowerUnbounded;
  std::uint32_t upperClosed;
  double upperBound;
  bool upperUnbounded;
};

struct DistrParaConfList {
  const DistrParaConf* rows;
  std::size_t count;
};

// The names in code order, and the parameters of each code.
extern const char* const DistributionName[kDistributionCount];
extern const DistrParaConfList DistrParaConfs[kDistributionCount];

class DistributionInfo {
public:
  // The code of the name (byte for byte; callers upper-case first), or
  // UNKNOWN.
  DistributionType getDistributionType(std::string_view name) const;
  // Name of parameter `index` of the type; empty for UNKNOWN or an index
  // past the distribution's parameters.
  std::string getParameterName(DistributionType type, int index) const;
  // The parameter row, or null.
  static const DistrParaConf* parameter(DistributionType type, int index);
  static std::size_t parameterCount(DistributionType type);
};

// A distribution parameter table read as texts, name -> value, in the
// allocator it is made with (the host's adaptor allocator by default): the
// map's nodes and its texts alike.
using DistributionParameterMap =
    std::map<qtk::string, qtk::string, std::less<>, qtk::stl_allocator<std::pair<const qtk::string, qtk::string>>>;

// Upper-cases the bytes a to z (every other byte unchanged).
std::string toupper(std::string text);
// Upper-cases every byte with the C library's toupper under the process
// locale (in the default locale the same as toupper above).
std::string toUpperLocale(std::string text);

// Fills `out` from a distribution parameter table: both cells of every row
// read as text and upper-cased (`localeFolding` chooses toUpperLocale over
// toupper); the last row of a name wins. NULL cells read as empty texts.
void readDistributionParameterTable(const KoltCommonObjects::InternalTable* table, DistributionParameterMap& out,
                                    bool localeFolding);

// The number in a parameter text (surrounding blanks allowed). A text that
// is not a finite number raises ERR_KIB_COMM_PARAMETER_INVALID (VAL = the text,
// PARA = name).
double parseDistributionValue(std::string_view text, std::string_view name);

// The value of parameter `index` of the type from the map, without a range
// check: the parsed text when the name is in the map, else the default (0
// for UNKNOWN).
double unvalidatedParameter(const DistributionParameterMap& map, DistributionType type, int index);

// The type named by the map's DISTRIBUTIONNAME entry (UNKNOWN when absent).
DistributionType distributionTypeOf(const DistributionParameterMap& map);

// The inputs of DISTRPROB and DISTRQUANTILE: the tables checked (data against
// dataPattern, distribution parameters "SS", parameters "SIdS", result
// against resultPattern; NULLs refused in the data and the distribution
// parameters), the data column read as doubles, the distribution parameter
// table (case folded under the process locale) and the parameters
// LOWER_UPPER (0 or 1) and _LIB_TYPE (0 to 2).
// The values of one call, in the call's allocator.
using DistributionValues = std::vector<double, qtk::stl_allocator<double>>;
struct DistributionCallInputs {
  DistributionValues values;
  DistributionParameterMap parameters;
  bool upper = false;
  int libType = 0;
};
DistributionCallInputs readDistributionCallInputs(const KoltCommonObjects::InternalTable* data,
                                                  const KoltCommonObjects::InternalTable* distribution,
                                                  const KoltCommonObjects::InternalTable* params,
                                                  const KoltCommonObjects::InternalTable* result,
                                                  const char* dataPattern, const char* resultPattern,
                                                  qtk::allocator& work);
// Writes the result rows (the data column's value, out[i]).
void writeDistributionResult(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* result,
                             const std::vector<double>& out);
// The same for n values at out.
void writeDistributionResult(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* result,
                             const double* out, std::uint64_t n);

}  // namespace ZFN_KIB
