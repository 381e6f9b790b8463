// Imputation columns: one object per data column finds the column's nulls,
// works out the fill value (mean, median, most frequent value, a given value,
// or nothing) and writes the filled copy into the matching output column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class ColumnBase;
}

namespace ZFN_KIB {
namespace MVH {

enum COLUMN_SPECIFIED_IMPUTATION_TYPE : std::int32_t {
  IMPUTE_NONE = 0,
  IMPUTE_DELETE = 1,
  IMPUTE_MODE = 100,
  IMPUTE_SPECIFIED_CATEGORICAL_VALUE = 101,
  IMPUTE_MEAN = 200,
  IMPUTE_MEDIAN = 201,
  IMPUTE_SPECIFIED_NUMERICAL_VALUE = 202,
  IMPUTE_SPECIFIED_NUMERICAL_VALUE_2 = 203,
  IMPUTE_ALS = 204,
  IMPUTE_ALLZERO = 205
};

// "NONE", "DELETE", "MODE", ...; "unknown_type" for any other code.
const char* imputationTypeName(std::int32_t code);

// The column's SimpleAttributeType: CONT_DOUBLE_NORANGE for non-integer
// numeric columns, DISCRETE_INT or CONT_INT_NORANGE for integer columns
// (DISCRETE_INT when the name is in `categorical`), DISCRETE_STRING for
// strings; other types raise
// ERR_KIB_COMM_UNSUPPORTED_COL_TYPE.
unsigned getAttributeType(const KoltCommonObjects::ColumnBase* column, const std::vector<std::string>* categorical);

class imputation_column {
public:
  imputation_column(const KoltCommonObjects::ColumnBase* source, unsigned attributeType,
                    COLUMN_SPECIFIED_IMPUTATION_TYPE type, qtk::allocator& a);
  virtual ~imputation_column();
  virtual void impute(KoltCommonObjects::ColumnBase* output, bool storeNulls, bool writeOutput) = 0;
  virtual bool getImputedValue(qtk::string&) const { return false; }
  virtual bool getImputedValue(double&) const { return false; }

  std::uint64_t storeNullsAndValues();
  const qtk::vector<std::uint64_t>& getNullIndex() const;
  const qtk::vector<double>& getNotNullValues() const;

  unsigned attributeType() const noexcept { return m_attributeType; }
  COLUMN_SPECIFIED_IMPUTATION_TYPE imputationType() const noexcept { return m_type; }
  std::uint64_t numberOfNulls() const noexcept { return m_nulls; }
  std::string columnName() const;

protected:
  // Traces and raises the column error: the prefix, the column name, its
  // attribute and imputation types and, when asked, its number of nulls.
  [[noreturn]] void fail(const char* prefix, bool withNulls = false) const;
  // Rows per bulk read and write.
  static constexpr std::uint64_t kChunkRows = std::uint64_t(1) << 16;
  // Copies the source into the output when they differ (nulls stay null),
  // converting to the output's type; a value that does not convert fails.
  void copyToOutput(KoltCommonObjects::ColumnBase* output) const;
  // Traces and raises the column error of a value (`what`) that the output
  // column cannot take.
  [[noreturn]] void failConversion(const KoltCommonObjects::ColumnBase* output, const char* what) const;
  // The source into a separate double output with every NULL cell `fill`, in
  // bulk: what copyToOutput followed by set(row, fill) on the NULL rows
  // writes. False (nothing written) for any other output or a source that
  // does not read in bulk.
  bool writeFilled(KoltCommonObjects::ColumnBase* output, double fill) const;
  // Whether writeFilled takes `output`.
  bool fillsInBulk(const KoltCommonObjects::ColumnBase* output) const;
  // The sum of the source's non-NULL values in row order and their count,
  // read in bulk. False (nothing set) for a source that does not read in bulk.
  bool sumInBulk(double& sum, std::uint64_t& values) const;

  const KoltCommonObjects::ColumnBase* m_source;
  unsigned m_attributeType;
  COLUMN_SPECIFIED_IMPUTATION_TYPE m_type;
  bool m_hasStoredNulls = false;
  bool m_hasStoredValues = false;
  std::uint64_t m_nulls = 0;
  qtk::vector<std::uint64_t> m_nullIndex;
  qtk::vector<double> m_values;
};

class none_imputation_column : public imputation_column {
public:
  using imputation_column::imputation_column;
  void impute(KoltCommonObjects::ColumnBase* output, bool storeNulls, bool writeOutput) override;
};

// T is double (numbers, categorical integers) or qtk::string.
template <class T>
class notnone_imputation_column : public imputation_column {
public:
  using imputation_column::imputation_column;
  bool getImputedValue(qtk::string& out) const override;
  bool getImputedValue(double& out) const override;
  virtual void imputeCore() = 0;

  T m_imputed{};

protected:
  void postprocess(KoltCommonObjects::ColumnBase* output, bool writeOutput);
  void postprocessWithoutNullsStored(KoltCommonObjects::ColumnBase* output, bool writeOutput);
  void writeAt(KoltCommonObjects::ColumnBase* output, std::uint64_t row) const;
};

class mean_imputation_column : public notnone_imputation_column<double> {
public:
  using notnone_imputation_column<double>::notnone_imputation_column;
  void impute(KoltCommonObjects::ColumnBase* output, bool storeNulls, bool writeOutput) override;
  void imputeCore() override;
};

class median_imputation_column : public notnone_imputation_column<double> {
public:
  using notnone_imputation_column<double>::notnone_imputation_column;
  void impute(KoltCommonObjects::ColumnBase* output, bool storeNulls, bool writeOutput) override;
  void imputeCore() override;
};

template <class T>
class mode_imputation_column : public notnone_imputation_column<T> {
public:
  using notnone_imputation_column<T>::notnone_imputation_column;
  void impute(KoltCommonObjects::ColumnBase* output, bool storeNulls, bool writeOutput) override;
  void imputeCore() override;
};

template <class T>
class specified_imputation_column : public notnone_imputation_column<T> {
public:
  specified_imputation_column(const KoltCommonObjects::ColumnBase* source, unsigned attributeType,
                              COLUMN_SPECIFIED_IMPUTATION_TYPE type, qtk::allocator& a, const T& value)
      : notnone_imputation_column<T>(source, attributeType, type, a) {
    this->m_imputed = value;
  }
  void impute(KoltCommonObjects::ColumnBase* output, bool storeNulls, bool writeOutput) override;
  void imputeCore() override {}
};

extern template class notnone_imputation_column<double>;
extern template class notnone_imputation_column<qtk::string>;
extern template class mode_imputation_column<double>;
extern template class mode_imputation_column<qtk::string>;
extern template class specified_imputation_column<double>;
extern template class specified_imputation_column<qtk::string>;

}  // namespace MVH
}  // namespace ZFN_KIB
