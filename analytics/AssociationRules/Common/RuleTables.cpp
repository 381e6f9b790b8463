/*
 * Appends association rules to result tables, either as one row per rule with joined item texts or
 * as a statistics row plus one row per item in two further tables. The factory functions fix the
 * form by the table pointers they set and take the starting rows from the tables' current sizes.
 * Both public write overloads end in one template, which charges the rule's estimated bytes, fills
 * the cells and then advances the counters.
 */
#include "AssociationRules/Common/RuleTables.h"

#include <string_view>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"
#include "services/kibStepCharge.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// Converting each name to a string_view lets one body serve both string types. Items {2, 0} with
// names {"a","b","c"} give "c&a", in the order passed; no items give an empty text.
template <class Text>
std::string itemSetTextOf(const std::uint32_t* items, std::size_t n, std::span<const Text> names) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += '&';
    s += std::string_view(names[items[i]]);
  }
  return s;
}

}  // namespace

std::string itemSetText(const std::uint32_t* items, std::size_t n, std::span<const std::string> names) {
  return itemSetTextOf(items, n, names);
}

std::string itemSetText(const std::uint32_t* items, std::size_t n, std::span<const qtk::string> names) {
  return itemSetTextOf(items, n, names);
}

RuleWriter RuleWriter::oneTable(InternalTable* rules) {
  RuleWriter w;
  w.m_rules = rules;
  // Starting at the current size keeps rows already in the table. A non-null m_rules is also what
  // writeRule tests to choose the form.
  w.m_row = rules->getColumn(0)->size64();
  return w;
}

RuleWriter RuleWriter::threeTables(InternalTable* statistics, InternalTable* antecedents, InternalTable* consequents) {
  RuleWriter w;
  w.m_stats = statistics;
  w.m_ante = antecedents;
  w.m_cons = consequents;
  // Three separate counters are needed because the item tables grow by the number of items, not by
  // one per rule. Rule ids continue from the rows the statistics table already has.
  w.m_row = statistics->getColumn(0)->size64();
  w.m_anteRow = antecedents->getColumn(0)->size64();
  w.m_consRow = consequents->getColumn(0)->size64();
  return w;
}

// The row is taken by reference, so the caller's counter stands on the next free row afterwards;
// with n of 0 nothing is written.
template <class Text>
void RuleWriter::items(InternalTable* t, std::uint64_t& row, std::int32_t id, const std::uint32_t* items, std::size_t n,
                       std::span<const Text> names) {
  for (std::size_t i = 0; i < n; ++i, ++row) {
    t->getColumn(0)->set(row, id);
    t->getColumn(1)->set(row, std::string_view(names[items[i]]));
  }
}

namespace {
// A row's cells beside its texts, and a text cell beside its characters.
constexpr std::uint64_t kWrittenRowBytes = 64, kWrittenTextBytes = 40;
}  // namespace

void RuleWriter::write(const std::uint32_t* ante, std::size_t nAnte, const std::uint32_t* cons, std::size_t nCons,
                       double support, double confidence, double lift, std::span<const std::string> names) {
  writeRule(ante, nAnte, cons, nCons, support, confidence, lift, names);
}

void RuleWriter::write(const std::uint32_t* ante, std::size_t nAnte, const std::uint32_t* cons, std::size_t nCons,
                       double support, double confidence, double lift, std::span<const qtk::string> names) {
  writeRule(ante, nAnte, cons, nCons, support, confidence, lift, names);
}

template <class Text>
void RuleWriter::writeRule(const std::uint32_t* ante, std::size_t nAnte, const std::uint32_t* cons, std::size_t nCons,
                           double support, double confidence, double lift, std::span<const Text> names) {
  // The charge comes before any cell is set. Two antecedent items of 3 bytes and one consequent
  // item of 5 make 2 * 43 + 45 = 131 bytes of text; the one-table form adds 64, giving 195, and
  // the three-table form adds 64 * (1 + 2 + 1), giving 387.
  if (m_charge != nullptr) {
    // the numbers and IDs of the rule's rows, and its item texts
    std::uint64_t bytes = kWrittenRowBytes * (m_rules ? 1 : 1 + nAnte + nCons);
    for (std::size_t i = 0; i < nAnte; ++i) bytes += kWrittenTextBytes + names[ante[i]].size();
    for (std::size_t i = 0; i < nCons; ++i) bytes += kWrittenTextBytes + names[cons[i]].size();
    (*m_charge)(bytes);
  }
  if (m_rules) {
    // The joined text is a temporary, so the view passed to set is valid only until this statement
    // ends.
    m_rules->getColumn(0)->set(m_row, std::string_view(itemSetTextOf(ante, nAnte, names)));
    m_rules->getColumn(1)->set(m_row, std::string_view(itemSetTextOf(cons, nCons, names)));
    m_rules->getColumn(2)->set(m_row, support);
    m_rules->getColumn(3)->set(m_row, confidence);
    m_rules->getColumn(4)->set(m_row, lift);
  } else {
    // The id is read before m_row advances, and the same value goes into all three tables, which
    // is what ties the item rows to their statistics.
    const auto id = static_cast<std::int32_t>(m_row);
    m_stats->getColumn(0)->set(m_row, id);
    m_stats->getColumn(1)->set(m_row, support);
    m_stats->getColumn(2)->set(m_row, confidence);
    m_stats->getColumn(3)->set(m_row, lift);
    items(m_ante, m_anteRow, id, ante, nAnte, names);
    items(m_cons, m_consRow, id, cons, nCons, names);
  }
  // The two counters differ when the table had rows before: starting from 10 rows, three rules
  // leave m_row at 13 and m_written at 3.
  ++m_row;
  ++m_written;
}

void assertSplittable(std::size_t itemSetLength) {
  // A length of 63 passes and 64 raises: 2^63, the number of subsets of 63 items, still fits an
  // unsigned 64-bit value, while 2^64 does not.
  if (itemSetLength > 63)
    KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", static_cast<int>(itemSetLength), "MSG",
              "a frequent item set holds more than 63 items, too many to split into rules; lower MAXITEMLENGTH");
}

}  // namespace ZFN_KIB
