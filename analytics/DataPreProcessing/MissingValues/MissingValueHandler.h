// Missing-value handling of a whole table: the impute strategy (overall
// IMPUTATION_TYPE, per-column <name>_IMPUTATION_TYPE rules, ID and response
// columns), the handler that imputes every column in parallel jobs and
// deletes rows, and the per-column statistics it records.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>
#include <qtk/allocator.h>
#include <qtk/string.h>

#include "DataPreProcessing/MissingValues/ImputationColumn.h"

namespace KoltCommonObjects { class InternalTable; }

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
    std::map<std::string, std::string> m_rows; // first row of each key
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

class ImputeStrategy {
public:
    ImputeStrategy(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* output)
        : m_data(data), m_output(output)
    {
    }
    void setHasId(bool v);
    void setResponseColumnIndex(int index);
    bool addColumnStrategy(const std::string& name, COLUMN_SPECIFIED_IMPUTATION_TYPE code, const SpecifiedValue& v);
    // Reads "IMPUTATION_TYPE" (default 1, 0 to 5), "CATEGORICAL_VARIABLE" and
    // <column>_IMPUTATION_TYPE rows. ALS types are refused in this build.
    // With `backwardCompatible` the overall type may come from "METHOD" (1, 2,
    // 1000 for none) and a column is configured by a row named like it.
    void parseFromParameterTable(const KoltCommonObjects::InternalTable* params, bool allowNone,
                                 bool backwardCompatible = false);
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

class MissingValueHandler {
public:
    explicit MissingValueHandler(qtk::allocator& a) : m_alloc(a) {}
    void impute(const ImputeStrategy& strategy, bool isOutputCompleteResult);
    const std::vector<ColumnStatistics>& statistics() const noexcept { return m_stats; }
    // Key/value rows from firstRow on: NUMBER_OF_NULLS, IMPUTATION_TYPE,
    // IMPUTED_VALUE (split over IMPUTED_VALUE_k rows beyond 5000 characters).
    void writeColumnStatistics(KoltCommonObjects::InternalTable* table, std::uint64_t firstRow) const;
    // root["impute_model"]["column_statistics"] := one element per column.
    void writeModelToJson(Json::Value& root) const;

private:
    qtk::allocator& m_alloc;
    std::vector<ColumnStatistics> m_stats;
};

// The output table must have the data table's columns in order and type.
void checkTableConsistency(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* output);

// The error text of the handler: traced, then raised as ERR_KIB_MISSINGS_HANDLER_ERROR.
[[noreturn]] void missingsError(const std::string& text);

class KIBMissingValueHandlingWithModelDriverPop {
public:
    KIBMissingValueHandlingWithModelDriverPop(const KoltCommonObjects::InternalTable* data,
                                              const KoltCommonObjects::InternalTable* model,
                                              const KoltCommonObjects::InternalTable* params,
                                              KoltCommonObjects::InternalTable* result,
                                              KoltCommonObjects::InternalTable* statistics)
        : m_data(data), m_model(model), m_params(params), m_result(result), m_statistics(statistics)
    {
    }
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
        : m_data(data), m_params(params), m_result(result), m_statistics(statistics)
    {
    }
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
        : m_data(data), m_params(params), m_result(result), m_statistics(statistics)
    {
    }
    void execute();

private:
    const KoltCommonObjects::InternalTable* m_data;
    const KoltCommonObjects::InternalTable* m_params;
    KoltCommonObjects::InternalTable* m_result;
    KoltCommonObjects::InternalTable* m_statistics;
};

} // namespace MVH
} // namespace ZFN_KIB
