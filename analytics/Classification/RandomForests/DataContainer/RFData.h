// The training and scoring data of a random forest: one typed field per
// column (category codes or numbers, null flags, category texts), the
// field kinds and data types as the forest's model describes them, and the
// per-class null filling of the training features.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/random.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace rf {

// One hundred times the double epsilon: ties between candidates and
// comparisons with a threshold.
constexpr double kRfTolerance = 2.220446049250313e-14;

enum class RFFieldKind : std::int32_t { Categorical = 0, Continuous = 2 };
// Data types as the model writes them.
enum class RFDataType : std::int32_t { String = 0, Integer = 1, Double = 3 };

// A field's values, null flags, category texts and fills live in the
// allocator it is made with (a run's or a test's).
struct RFField {
  explicit RFField(qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : values(a), nulls(a), categories(a), fills(a) {}
  std::string name;
  std::int32_t id = 0;  // column position in the training data
  RFFieldKind kind = RFFieldKind::Continuous;
  RFDataType dataType = RFDataType::Double;  // of the source column
  qtk::vector<double> values;                // category codes or numbers
  qtk::vector<std::uint8_t> nulls;           // 1: the cell was null
  std::uint32_t nullCount = 0;
  qtk::vector<qtk::string> categories;  // text of code k at k
  qtk::vector<double> fills;            // fill value per group (codes for a categorical field)

  bool categorical() const noexcept { return kind == RFFieldKind::Categorical; }
  int code(std::uint32_t row) const noexcept { return static_cast<int>(values[row]); }
};

struct RFData {
  explicit RFData(qtk::allocator& a = qtk::allocator::adaptor_allocator()) : features(a), target(a), valid(a) {}
  qtk::vector<RFField> features;     // every feature column, in column order
  RFField target;                    // categorical: classification; continuous: regression
  qtk::vector<std::uint32_t> valid;  // features with at least one non-null value
  std::uint32_t rows = 0;

  bool classification() const noexcept { return target.categorical(); }
};

// Copies a column into a field of the given kind: null cells are flagged
// (value 0), a continuous field gets its numbers; a categorical field's
// values wait for codeField. The field's allocator holds what it loads.
void copyField(const KoltCommonObjects::InternalTable* table, std::size_t column, RFFieldKind kind, RFField& field);
// Codes a copied categorical field from its column: codes 0 .. K-1 in order
// of first appearance, the code's text kept (and the coding's text index in
// the field's allocator). A continuous field stays as it is.
void codeField(const KoltCommonObjects::InternalTable* table, std::size_t column, RFField& field);

// Visits fields 0 .. fields-1 as the container visits them: one after the
// other below two threads, else by min(threads, fields) jobs of the job
// context "KIB_KIBDataContainer_Accept" that claim them one at a time.
void visitFields(std::uint32_t threads, std::uint32_t fields, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& visit);

// Groups of the null filling: class code -> ascending rows (classification),
// or the single group 1 holding every row (regression); in `allocator`.
using RFGroups = qtk_adp::map<std::uint32_t, qtk::vector<std::uint32_t>>;
RFGroups groupRows(const RFData& data, qtk::allocator& allocator);

// Fills the nulls of every feature with the value of the row's group: the
// most frequent code (smallest on ties) or the median (int fields truncated);
// a group without values takes a random code, a random earlier median, or 0.
// The fill value of every group goes to the field's `fills`. A field without
// any non-null value is left as it is. Works in the features' allocator. The
// fields are visited by visitFields; with two or more threads a field with
// a group that needs a draw of the generator is filled after the jobs, in
// field order, so the result is the one-thread result whatever the threads.
void fillNulls(RFData& data, const RFGroups& groups, qtk::rng_48& generator, std::uint32_t threads = 1,
               qtk::allocator* allocator = nullptr);

// Ascending order of numbers with NaN after every other value (a strict
// weak order, unlike operator< over NaN).
inline bool lessNanLast(double a, double b) { return a == a && (b != b || a < b); }

// A double as the model writes it: the shortest text that reads back exactly.
std::string numberText(double v);

// The median rule of the null filling over a copy of the values.
double medianFill(qtk::vector<double> values, bool integerField);

}  // namespace rf
}  // namespace ZFN_KIB
