// Missing-value handling of a whole table: the impute strategy (overall
// IMPUTATION_TYPE, per-column <name>_IMPUTATION_TYPE rules, ID and response
// columns), the handler that imputes every column in parallel jobs and
// deletes rows, and the per-column statistics it records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>
#include <KoltUtils/BitVector.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "DataPreProcessing/MissingValues/ImputationColumn.h"
#include "Utilities/FactorModel/ALSModelParameter.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace KoltUtils {
class BitVector;
}

namespace ZFN_KIB {
namespace MVH {

struct SpecifiedValue {
  double number = 0.0;
  std::string text;
};

// A stored imputation model: the code and fill text of a column, false when
// the model has no rules for it.
class ImputeModelBase {
public:
  virtual ~ImputeModelBase() = default;
  virtual bool getImputeStatistics(const std::string& columnName, COLUMN_SPECIFIED_IMPUTATION_TYPE& code,
                                   std::string& text) const = 0;
};

// The key/value statistics table of MISSING_VALUE_HANDLING_ANY read as a
// model; a fill text written over several ".IMPUTED_VALUE_<k>" rows is joined
// back together.
class MissingValueHandlingImputeModel : public ImputeModelBase {
public:
  explicit MissingValueHandlingImputeModel(const KoltCommonObjects::InternalTable* table);
  bool getImputeStatistics(const std::string& columnName, COLUMN_SPECIFIED_IMPUTATION_TYPE& code,
                           std::string& text) const override;

private:
  std::map<std::string, std::string> m_rows;  // first row of each key
};

// The JSON form: root["impute_model"]["column_statistics"], one element per
// column (COLUMN_NAME, NUMBER_OF_NULLS, IMPUTATION_TYPE, IMPUTED_VALUE); the
// first element of a name wins.
class ImputeModelJson : public ImputeModelBase {
public:
  explicit ImputeModelJson(const Json::Value& root);
  bool getImputeStatistics(const std::string& columnName, COLUMN_SPECIFIED_IMPUTATION_TYPE& code,
                           std::string& text) const override;

private:
  std::map<std::string, std::size_t> m_index;
  std::vector<int> m_codes;
  std::vector<std::string> m_texts;
};

// How a parameter table names the imputation types: "IMPUTATION_TYPE" and
// <column>_IMPUTATION_TYPE rows (Default), or the older form where the overall
// type may come from "METHOD" (1, 2, 1000 for none) and a column is
// configured by a row named like the column itself (BackwardCompatible).
enum class ParameterNaming { Default, BackwardCompatible };

class ImputeStrategy {
public:
  ImputeStrategy(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* output)
      : m_data(data), m_output(output) {}
  void setHasId(bool v);
  void setResponseColumnIndex(int index);
  void setIdImputationType(COLUMN_SPECIFIED_IMPUTATION_TYPE code) { m_idType = code; }
  void setResponseImputationType(COLUMN_SPECIFIED_IMPUTATION_TYPE code) { m_responseType = code; }
  // The number of column jobs and of the ALS model's jobs.
  void setThreadNumber(int threads);
  bool addColumnStrategy(const std::string& name, COLUMN_SPECIFIED_IMPUTATION_TYPE code, const SpecifiedValue& v);
  // Reads "IMPUTATION_TYPE" (default 1, 0 to 5), "CATEGORICAL_VARIABLE",
  // the column rows and, when ALS is allowed, the "ALS_..." settings.
  // MODE_ALS and ALS columns are refused unless `allowALS`; NONE unless
  // `allowNone`.
  void parseFromParameterTable(const KoltCommonObjects::InternalTable* params, ParameterNaming naming, bool allowALS,
                               bool allowNone);
  // Rules from a stored model; columns without rules are not imputed.
  void parseFromModel(const ImputeModelBase& model, bool allowNone);
  // The resolved type of column i with attribute type a (value filled for 101, 202, 203).
  COLUMN_SPECIFIED_IMPUTATION_TYPE resolve(std::size_t i, unsigned a, SpecifiedValue& value) const;

  const KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_output;
  bool m_hasId = false;
  COLUMN_SPECIFIED_IMPUTATION_TYPE m_idType = IMPUTE_NONE;
  int m_responseIndex = -1;
  COLUMN_SPECIFIED_IMPUTATION_TYPE m_responseType = IMPUTE_NONE;
  int m_overall = 0;
  std::map<std::string, std::size_t> m_columnMap;
  std::vector<COLUMN_SPECIFIED_IMPUTATION_TYPE> m_columnTypes;
  std::vector<SpecifiedValue> m_values;
  std::vector<std::string> m_categorical;
  ALSModelParameter m_als;  // settings of the ALS model (thread number follows m_threads)
  bool m_centering = true;  // ALS input: subtract each column's mean
  bool m_scaling = true;    // ALS input: divide by each column's standard deviation
  int m_threads = 1;
  bool m_fromModel = false;
  std::vector<bool> m_columnsInModel;
};

struct ColumnStatistics {
  std::string name;
  int attributeType = 0;
  COLUMN_SPECIFIED_IMPUTATION_TYPE type = IMPUTE_NONE;
  double number = 0.0;
  std::string text;
  std::uint64_t nulls = 0;
  std::string imputedText;
};

// An imputation column made in the call's allocator, returned there.
struct ImputationColumnDrop {
  void operator()(imputation_column* c) const noexcept;
};
using ImputationColumnPtr = std::unique_ptr<imputation_column, ImputationColumnDrop>;
using ImputationColumns = qtk::vector<ImputationColumnPtr>;

// The column objects, their jobs and the statistics are held by the
// handler's allocator (the call's).
class MissingValueHandler {
public:
  // ALS status: not run, model trained and used, no ALS column, every row
  // to impute by ALS was deleted.
  enum ALSStatus : int { ALS_NOT_RUN = -1, ALS_DONE = 0, ALS_NOT_NEEDED = 1, ALS_ALL_DELETED = 2 };

  explicit MissingValueHandler(qtk::allocator& a) : m_alloc(a), m_stats(a) {}
  // A fill value learnt from a column (its mean or median, or the ALS model
  // over the numeric columns) must be a finite number: a NaN or infinite cell
  // that would make it NaN or infinite is refused (ERR_KIB_INVALID_VALUE
  // naming the column and row of the data table) before anything is written,
  // when the value fills a null or is reported.
  void impute(const ImputeStrategy& strategy, bool isOutputCompleteResult);
  // The caller reports the fill values only of the columns that had nulls
  // (the older statistics table); by default every column's is reported.
  void reportFillValuesOfColumnsWithNullsOnly() noexcept { m_everyFillValueReported = false; }
  const qtk::vector<ColumnStatistics>& statistics() const noexcept { return m_stats; }
  // The rows of the data table that DELETE removed from the output (set
  // bits; none when it removed nothing): a caller that names a row of the
  // cleaned table names the row of the table it was given with them.
  const KoltUtils::BitVector& deletedRows() const noexcept { return m_deletedRows; }
  // Entry i; an index out of range raises the handler's error.
  const ColumnStatistics& getColumnStatistics(std::size_t i) const;
  int alsStatus() const noexcept { return m_alsStatus; }
  int alsIterations() const noexcept { return m_alsIterations; }
  double alsCost() const noexcept { return m_alsCost; }
  double alsRMSE() const noexcept { return m_alsRMSE; }
  // Key/value rows from firstRow on: NUMBER_OF_NULLS, IMPUTATION_TYPE,
  // IMPUTED_VALUE (split over IMPUTED_VALUE_k rows beyond 5000 characters).
  void writeColumnStatistics(KoltCommonObjects::InternalTable* table, std::uint64_t firstRow) const;
  // root["impute_model"]["column_statistics"] := one element per column.
  void writeModelToJson(Json::Value& root) const;

private:
  // Fills the nulls of the ALS columns from a factor model of the numeric
  // columns (after the other columns were imputed, before rows are deleted).
  void imputeALSColumns(const ImputeStrategy& s, const ImputationColumns& cols,
                        const KoltUtils::BitVector& rowsToDelete);

  qtk::allocator& m_alloc;
  qtk::vector<ColumnStatistics> m_stats;
  KoltUtils::BitVector m_deletedRows;
  int m_alsStatus = ALS_NOT_RUN;
  int m_alsIterations = 0;
  double m_alsCost = 0.0;
  double m_alsRMSE = 0.0;
  bool m_hasALS = false;
  bool m_everyFillValueReported = true;
};

// ---- entry points for algorithms -------------------------------------------
// Each builds a strategy over the caller's tables, runs a handler and hands it
// back (statistics, JSON model); the handler lives in the given allocator.

struct MissingValueHandlerDeleter {
  void operator()(MissingValueHandler* h) const noexcept;
};
using MissingValueHandlerPtr = std::unique_ptr<MissingValueHandler, MissingValueHandlerDeleter>;

// Imputation by a parameter table into `output` (the data's columns in order
// and type). An empty data table raises ERR_KIB_COMM_TABLE_EMPTY.
MissingValueHandlerPtr imputeMissings(const KoltCommonObjects::InternalTable* data,
                                      KoltCommonObjects::InternalTable* output, bool hasId,
                                      COLUMN_SPECIFIED_IMPUTATION_TYPE idImputationType, int responseColumnIndex,
                                      COLUMN_SPECIFIED_IMPUTATION_TYPE responseImputationType,
                                      const KoltCommonObjects::InternalTable* parameters, bool allowALS, bool allowNone,
                                      int threadNumber, qtk::allocator& allocator);
// The same in place; a table left without rows raises the handler's error.
MissingValueHandlerPtr imputeMissings(KoltCommonObjects::InternalTable* data, bool hasId,
                                      COLUMN_SPECIFIED_IMPUTATION_TYPE idImputationType, int responseColumnIndex,
                                      COLUMN_SPECIFIED_IMPUTATION_TYPE responseImputationType,
                                      const KoltCommonObjects::InternalTable* parameters, bool allowALS, bool allowNone,
                                      int threadNumber, qtk::allocator& allocator);
// Optional in-place cleaning by the caller's "NULL_VALUE_ELIMINATE": 0 (or
// absent) nothing (empty pointer), 1 zeros and empty texts, 2 rows with a
// null deleted; "HAS_ID" leaves the first column alone.
MissingValueHandlerPtr imputeMissings(KoltCommonObjects::InternalTable* data,
                                      const KoltCommonObjects::InternalTable* parameters, qtk::allocator& allocator);
// Imputation by a stored model (columns without rules are left alone when
// `allowNone`).
MissingValueHandlerPtr imputeMissingsWithModel(const KoltCommonObjects::InternalTable* data,
                                               KoltCommonObjects::InternalTable* output, bool hasId,
                                               COLUMN_SPECIFIED_IMPUTATION_TYPE idImputationType,
                                               int responseColumnIndex,
                                               COLUMN_SPECIFIED_IMPUTATION_TYPE responseImputationType,
                                               const ImputeModelBase* model, bool allowNone, int threadNumber,
                                               qtk::allocator& allocator);

// The output table must have the data table's columns in order and type.
void checkTableConsistency(const KoltCommonObjects::InternalTable* data,
                           const KoltCommonObjects::InternalTable* output);

// The error text of the handler: traced, then raised as ERR_KIB_MISSINGS_HANDLER_ERROR.
[[noreturn]] void missingsError(const std::string& text);

class KIBMissingValueHandlingWithModelDriverPop {
public:
  KIBMissingValueHandlingWithModelDriverPop(const KoltCommonObjects::InternalTable* data,
                                            const KoltCommonObjects::InternalTable* model,
                                            const KoltCommonObjects::InternalTable* params,
                                            KoltCommonObjects::InternalTable* result,
                                            KoltCommonObjects::InternalTable* statistics)
      : m_data(data), m_model(model), m_params(params), m_result(result), m_statistics(statistics) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_model;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

class KIBMissingValueHandlingDriverPop {
public:
  KIBMissingValueHandlingDriverPop(const KoltCommonObjects::InternalTable* data,
                                   const KoltCommonObjects::InternalTable* params,
                                   KoltCommonObjects::InternalTable* result,
                                   KoltCommonObjects::InternalTable* statistics)
      : m_data(data), m_params(params), m_result(result), m_statistics(statistics) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

// SUBSTITUTE_MISSING_VALUES (and its _ANY and _NOEXCEPTION forms): the
// backward-compatible parameters and a statistics table (name, imputed value
// text, number of nulls) with one row per imputed column that had nulls.
class KIBImputationDriverPop {
public:
  KIBImputationDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                         KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics)
      : m_data(data), m_params(params), m_result(result), m_statistics(statistics) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistics;
};

}  // namespace MVH
}  // namespace ZFN_KIB
