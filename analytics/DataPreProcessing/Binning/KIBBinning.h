// BINNING: every value of one numeric column gets a 1-based bin number and a
// smoothed value; with a model table the bin layout is written as a JSON text
// (pieces of 5000 characters) that BINNINGASSIGNMENT applies to new data.
//
// Binning methods: 0 equal widths from "BIN_NUMBER", 1 equal widths from
// "BIN_DISTANCE", 2 equal record counts, 3 whole standard deviations ("SD")
// around the mean. Smoothing: 0 bin means, 1 bin medians, 2 bin boundaries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/json.h>
#include <qtk/allocator.h>

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

// The minimal-standard generator of the bin draws of constant columns; its
// state is seeded from the processor clock, so these bins change from call
// to call.
std::int32_t binningDraw(std::int32_t& state);
// Bin trunc(B * x / 2147483647) + 1 of one draw.
int binningRandomBin(std::int32_t& state, std::uint32_t binCount);
// The cancel poll of the loops over bins, whose count only a parameter
// bounds: every 2^16-th bin.
void binningPollAtBin(std::uint64_t bin);

// All rows of a numeric column as doubles (bulk read; NULL cells read as 0).
std::vector<double> readDoubles(const KoltCommonObjects::ColumnBase* column);
// Writes the values into rows 0.. of a column (bulk for number columns).
void writeDoubles(KoltCommonObjects::ColumnBase* column, const std::vector<double>& values);
void writeInts(KoltCommonObjects::ColumnBase* column, const std::vector<std::int32_t>& values);
// Writes rows [0, rows) of a number column chunk by chunk, on the row jobs:
// fill(first, end, buffer) gives the values of rows [first, end).
void writeDoublesBy(KoltCommonObjects::ColumnBase* column, std::uint32_t rows,
                    const std::function<void(std::uint32_t, std::uint32_t, double*)>& fill);

// Splits a model text into rows (j, characters 5000j .. 5000j+4999) of the
// model table (integer index column, text column), first index `firstIndex`.
void writeModelPieces(KoltCommonObjects::InternalTable* model, const std::string& text, int firstIndex,
                      std::size_t pieceLength = 5000);
// Joins the text pieces of a model table in the order of its index column.
std::string readModelPieces(const KoltCommonObjects::InternalTable* model);

class KIBBinning {
public:
  // The values of a call, in the call's allocator.
  using BinValues = std::vector<double, qtk::stl_allocator<double>>;
  KIBBinning(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
             KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* model = nullptr);
  void execute();

private:
  // How the rows get their bins: by a rule of the value alone (equal widths,
  // standard deviations), by rank (equal counts), or drawn (a constant column).
  enum class Plan { ByRule, ByRank, Drawn };
  // The bin (1-based) of a value: trunc((v - origin) / width) + 1, the last
  // value in the bin below; or, with deviations, 1 below `lower`, 2 k + 1
  // above `upper` and whole widths (standard deviations) between.
  struct Rule {
    bool deviations = false;
    double origin = 0.0, width = 0.0, last = 0.0, lower = 0.0, upper = 0.0;
    std::uint32_t k = 0;
    std::int32_t operator()(double v) const;
    // The bins of n values.
    void apply(const double* values, std::uint32_t n, std::int32_t* bins) const;
  };
  // Each bin's smoothed value: the mean (sums in row order), the median, or
  // the low and up boundary; slot 0 holds the rows outside the bins.
  class Slots {
  public:
    Slots(std::uint32_t bins, int smoothing);
    void add(std::int32_t bin, double v);  // means and boundaries, row by row
    void medians(const BinValues& values, const std::vector<std::int32_t>& bins);
    // the bins' means; then, with a model, writes its smoothing arrays
    void finish(Json::Value* model);
    double smoothed(std::int32_t bin, double v) const;
    // add() of n rows in their order.
    void addAll(const std::int32_t* bins, const double* values, std::uint32_t n);
    // smoothed() of n rows by their bins alone (every smoothing but boundaries).
    void smoothedByBin(const std::int32_t* bins, std::uint32_t n, double* out) const;

  private:
    std::size_t slotOf(std::int32_t bin) const;
    int m_smoothing;
    std::vector<std::size_t> m_count;
    std::vector<double> m_a, m_b;
  };

  // Sets the bin count, the model's bin bounds (with a model table) and the
  // rule for ByRule.
  Plan planBins(const BinValues& values, Json::Value& root, Rule& rule);
  void drawBins(std::vector<std::int32_t>& bins);
  // Equal record counts: bins by rank (ties in row order).
  void assignByRank(const BinValues& values, std::vector<std::int32_t>& bins, Json::Value& starts,
                    Json::Value& ends) const;

  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_model;
  int m_method = 0;
  int m_smooth = 0;
  std::uint32_t m_bins = 2;
  int m_distance = 10;
  int m_sd = 1;
  double m_min = 0.0, m_max = 0.0;
  std::int32_t m_random = 0;
};

// The loaded binning model of BINNINGASSIGNMENT.
struct BinningModel {
  int bins = 0;
  int binningMethod = 0;
  int smoothMethod = 0;
  double q1 = 0.0, q3 = 0.0;
  std::vector<double> binStarts, binEnds, smoothA, smoothB;

  // Reads a model text; raises ERR_KIB_FUNCTION_ERROR for a text that is
  // not a complete binning model.
  void load(const std::string& text);
};

class KIBBinningAssignmentDriverPop {
public:
  KIBBinningAssignmentDriverPop(const KoltCommonObjects::InternalTable* data,
                                const KoltCommonObjects::InternalTable* model,
                                const KoltCommonObjects::InternalTable* params,
                                KoltCommonObjects::InternalTable* result)
      : m_data(data), m_modelTable(model), m_params(params), m_result(result) {}
  void execute();
  void checkTableType() const;
  void checkScoringTableType() const;
  void loadModel();
  void assign(qtk::allocator& allocator) const;

  // The state road: the loaded model, and scoring with another call's tables.
  const BinningModel& model() const noexcept { return m_model; }
  // The result's columns are built in `allocator`.
  static void assignWith(const BinningModel& model, const KoltCommonObjects::InternalTable* data,
                         KoltCommonObjects::InternalTable* result, qtk::allocator& allocator);
  static void checkScoringTables(const KoltCommonObjects::InternalTable* data,
                                 const KoltCommonObjects::InternalTable* result);

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_modelTable;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  BinningModel m_model;
};

}  // namespace ZFN_KIB
