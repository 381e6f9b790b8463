/*
 * Reads the item restriction lists out of the parameter table and turns them into a per-side
 * filter for rules. Texts become sorted lists first, then ascending item numbers by matching them
 * against the names of the data's items, so every later test is a binary search. RestrictItems has
 * to be read before an ItemSetFilter is built from it, because the filter chooses its case once,
 * in the constructor, and keeps no link to the lists.
 */
#include "AssociationRules/Common/RestrictItems.h"

#include <algorithm>
#include <string_view>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

std::size_t RestrictItems::readRestrictItems(const InternalTable* params, const char* name,
                                             std::optional<std::vector<std::string>>& list) {
  // Row lookup goes by the name in column index 0, and the text is taken from column index 3.
  const auto rows = params->getColumn(0)->find(std::string_view(name));
  if (rows.empty()) return 0;
  // (the rows are read here, not by the parameter reader: their lookup is traced as the reader's)
  kibTraceParameterLookup(name, 3, params);
  // Made before any text is read, so rows holding only NULLs leave a present, empty list, although
  // the return value is 0 just as for no rows.
  list.emplace();
  list->reserve(rows.size());
  for (std::uint32_t r : rows) {
    std::string text;
    if (params->getColumn(3)->isNull(r) || !params->getColumn(3)->get(r, text)) continue;
    list->push_back(std::move(text));
  }
  // The set_union in read() needs sorted input. Duplicate texts stay and are counted in the
  // result.
  std::sort(list->begin(), list->end());
  return list->size();
}

void RestrictItems::read(const InternalTable* params) {
  const std::size_t a = readRestrictItems(params, "LHS_RESTRICT", antecedents);
  const std::size_t c = readRestrictItems(params, "RHS_RESTRICT", consequents);
  // A count of 0 means an absent or an empty list; either way no union is made, so dereferencing
  // both lists below is valid.
  if (a == 0 || c == 0) return;
  both.emplace();
  std::set_union(antecedents->begin(), antecedents->end(), consequents->begin(), consequents->end(),
                 std::back_inserter(*both));
}

namespace {

template <class Text>
std::vector<std::uint32_t> idsOfTexts(const std::vector<std::string>& texts, std::span<const Text> names) {
  std::vector<std::uint32_t> ids;
  if (texts.empty()) return ids;
  // Sorts views rather than copies, so callers may pass texts in any order; the views are valid as
  // long as texts is.
  std::vector<std::string_view> sorted(texts.begin(), texts.end());
  std::sort(sorted.begin(), sorted.end());
  // Walking the names by number yields ascending ids without duplicates, which in() relies on.
  // Texts {"c","a","x"} against names {"a","b","c"} give {0, 2}; "x" matches nothing and is
  // dropped.
  for (std::uint32_t k = 0; k < names.size(); ++k)
    if (std::binary_search(sorted.begin(), sorted.end(), std::string_view(names[k]))) ids.push_back(k);
  return ids;
}

}  // namespace

std::vector<std::uint32_t> convStrItem2ID(const std::vector<std::string>& texts, std::span<const std::string> names) {
  return idsOfTexts(texts, names);
}

std::vector<std::uint32_t> convStrItem2ID(const std::vector<std::string>& texts, std::span<const qtk::string> names) {
  return idsOfTexts(texts, names);
}

ItemSetFilter::ItemSetFilter(const RestrictItems& r, const RulesMiningFilter& f, std::span<const std::string> names) {
  choose(r, f, names);
}

ItemSetFilter::ItemSetFilter(const RestrictItems& r, const RulesMiningFilter& f, std::span<const qtk::string> names) {
  choose(r, f, names);
}

template <class Text>
void ItemSetFilter::choose(const RestrictItems& r, const RulesMiningFilter& f, std::span<const Text> names) {
  if (r.antecedents) m_left = idsOfTexts(*r.antecedents, names);
  if (r.consequents) m_right = idsOfTexts(*r.consequents, names);
  // With both lists present the complement flags have no effect.
  if (r.antecedents && r.consequents) {
    m_ante = m_cons = Side::List;
  } else if (r.antecedents) {
    m_ante = Side::List;
    // For names {"a","b","c"} and the antecedent list {"b"}, m_left is {1}: with the flag
    // consequents may hold items 0 and 2, without it any item.
    m_cons = f.rhsIsComplementaryLhs ? Side::Complement : Side::None;
  } else if (r.consequents) {
    m_cons = Side::List;
    m_ante = f.lhsIsComplementaryRhs ? Side::Complement : Side::None;
  }
}

bool ItemSetFilter::in(const std::vector<std::uint32_t>& list, std::uint32_t item) {
  return std::binary_search(list.begin(), list.end(), item);
}

bool ItemSetFilter::antecedentAllowed(std::uint32_t item) const {
  switch (m_ante) {
    case Side::List:
      return in(m_left, item);
    case Side::Complement:
      // The complement is taken of the other side's list, so an empty m_right admits every item
      // here.
      return !in(m_right, item);
    case Side::None:
      break;
  }
  return true;
}

bool ItemSetFilter::consequentAllowed(std::uint32_t item) const {
  switch (m_cons) {
    case Side::List:
      return in(m_right, item);
    case Side::Complement:
      return !in(m_left, item);
    case Side::None:
      break;
  }
  return true;
}

// A set passes only if each of its items does; an empty set passes.
bool ItemSetFilter::antecedentAllowed(const std::uint32_t* items, std::size_t n) const {
  for (std::size_t i = 0; i < n; ++i)
    if (!antecedentAllowed(items[i])) return false;
  return true;
}

bool ItemSetFilter::consequentAllowed(const std::uint32_t* items, std::size_t n) const {
  for (std::size_t i = 0; i < n; ++i)
    if (!consequentAllowed(items[i])) return false;
  return true;
}

}  // namespace ZFN_KIB
