// Host tables and columns for the sweep: cells by generator, owned
// references, the well-formed baseline values, the broken model texts, and a
// fingerprint that tells whether a call changed a table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/TableLayout.h"

namespace robustness {

// One reference on a host object (table or column), dropped at the end.
template <class T>
class Ref {
public:
  Ref() = default;
  // Takes over a reference the caller owns.
  explicit Ref(T* p) : m_p(p) {}
  Ref(const Ref& o) : m_p(o.m_p) {
    if (m_p) m_p->addReference();
  }
  Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }
  ~Ref() {
    if (m_p) m_p->release();
  }
  T* get() const { return m_p; }
  // A new reference for a call cell, which takes it over.
  T* share() const {
    if (m_p) m_p->addReference();
    return m_p;
  }
  explicit operator bool() const { return m_p != nullptr; }

private:
  T* m_p = nullptr;
};

using TableRef = Ref<KoltCommonObjects::InternalTable>;
using ColumnRef = Ref<KoltCommonObjects::ColumnBase>;

// A cell to store: NULL, a number or a text. Each is stored with the host's
// typed write into whatever type the column has (a number into a text column
// becomes its text, a text into a number column is parsed or left NULL).
struct Cell {
  enum class Kind { Null, Int, Int64, Double, Text } kind = Kind::Null;
  std::int64_t i = 0;
  double d = 0;
  std::string s;
  static Cell null() { return {}; }
  static Cell ofInt(std::int32_t v) { return {Kind::Int, v, 0, {}}; }
  static Cell ofInt64(std::int64_t v) { return {Kind::Int64, v, 0, {}}; }
  static Cell ofDouble(double v) { return {Kind::Double, 0, v, {}}; }
  static Cell ofText(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
};

// Cell of column `column` at row `row`.
using CellFn = std::function<Cell(std::size_t column, std::uint64_t row)>;

TableRef makeTable(const std::string& name, const zfnhost::Layout& layout, std::uint64_t rows, const CellFn& cell);
ColumnRef makeColumn(const zfnhost::ColumnSpec& spec, std::uint64_t rows,
                     const std::function<Cell(std::uint64_t)>& cell);

// The well-formed value of a column of this type: column 0 of an integer
// kind counts the rows (an ID), other integer columns take a few small
// classes, doubles a spread of values, texts three classes.
Cell baselineCell(const zfnhost::ColumnType& type, std::size_t column, std::uint64_t row);

// Everything a call may not change of an input: layout, row count and every
// cell (NaN and -0.0 told apart by their bits).
std::string fingerprint(const KoltCommonObjects::InternalTable* table);
std::string fingerprint(const KoltCommonObjects::ColumnBase* column);
// What a call answered in an output table, to compare two runs of one call:
// its fingerprint, except that the values of a "STATE_ID" row or column (a
// kept model's id, which the host gives anew on every call) are left out.
// With `rowsInAnyOrder` the rows count as a set: for entries whose jobs append
// their rows to a shared table as each job ends, an order no run repeats.
std::string answerFingerprint(const KoltCommonObjects::InternalTable* table, bool rowsInAnyOrder = false);

// What a call's outputs say when they answer nothing: "every output is
// empty", or "every number is NaN or NULL" (every double cell of every
// output, with at least one such cell); empty when they answer something.
std::string resultOfNothing(const std::vector<const KoltCommonObjects::InternalTable*>& outputs);

// A table as text and back (typed CSV), to hand tables across processes.
std::string tableText(const KoltCommonObjects::InternalTable* table);
TableRef tableFromText(const std::string& name, const std::string& text);

// Broken model texts.
struct ModelText {
  const char* name;
  std::string text;
};
// A decision-tree JSON model as the trainers write it (the source of the
// truncated forms): the text of `path` once loaded, else a short model.
void loadSampleJsonModel(const std::string& path);
const std::string& sampleJsonModel();
// The texts every model-reading entry is given: truncated JSON (the final
// brace missing, cut in the middle), 200,000-deep nesting, a PMML document
// with an external-entity DOCTYPE, and random bytes from `seed`.
std::vector<ModelText> brokenModelTexts(std::uint64_t seed);

}  // namespace robustness
