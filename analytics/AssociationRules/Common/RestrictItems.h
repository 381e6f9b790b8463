// Item restrictions of the Apriori rules: the texts of the parameter rows
// "LHS_RESTRICT" (items an antecedent may hold) and "RHS_RESTRICT" (items a
// consequent may hold), and the rule filter a writer builds from them.
//
// A list is present as soon as its name has a row, even when no text could be
// read (NULL texts are passed over), and a present list that names no item
// admits nothing on its side. With one list only, its complement flag
// (RHS_IS_COMPLEMENTARY_LHS for the antecedent list, LHS_IS_COMPLEMENTARY_RHS
// for the consequent list) makes the other side take the items outside it.
//
//   RestrictItems r;  r.read(params);
//   ItemSetFilter f(r, filter, names);        // names: texts by item number
//   if (f.antecedentAllowed(set, n) && f.consequentAllowed(set2, n2)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AssociationRules/Common/RuleTables.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct RestrictItems {
  std::optional<std::vector<std::string>> antecedents;  // sorted
  std::optional<std::vector<std::string>> consequents;  // sorted
  std::optional<std::vector<std::string>> both;         // sorted union, when both lists hold a text

  // Reads the rows of `name` (column 1) into a sorted list of their texts
  // (column 4); returns how many texts were read; no row leaves it absent.
  static std::size_t readRestrictItems(const KoltCommonObjects::InternalTable* params, const char* name,
                                       std::optional<std::vector<std::string>>& list);
  // Both lists and their union.
  void read(const KoltCommonObjects::InternalTable* params);
};

// Ascending item numbers whose texts are in `texts` (names by item number).
std::vector<std::uint32_t> convStrItem2ID(const std::vector<std::string>& texts, std::span<const std::string> names);
std::vector<std::uint32_t> convStrItem2ID(const std::vector<std::string>& texts, std::span<const qtk::string> names);

class ItemSetFilter {
public:
  enum class Side { None, List, Complement };

  // Chooses the case from the present lists and the filter's flags.
  ItemSetFilter(const RestrictItems& restrict, const RulesMiningFilter& filter, std::span<const std::string> names);
  ItemSetFilter(const RestrictItems& restrict, const RulesMiningFilter& filter, std::span<const qtk::string> names);

  bool antecedentAllowed(std::uint32_t item) const;
  bool consequentAllowed(std::uint32_t item) const;
  bool antecedentAllowed(const std::uint32_t* items, std::size_t n) const;
  bool consequentAllowed(const std::uint32_t* items, std::size_t n) const;
  bool unrestricted() const { return m_ante == Side::None && m_cons == Side::None; }

private:
  template <class Text>
  void choose(const RestrictItems& restrict, const RulesMiningFilter& filter, std::span<const Text> names);
  static bool in(const std::vector<std::uint32_t>& list, std::uint32_t item);

  Side m_ante = Side::None, m_cons = Side::None;
  std::vector<std::uint32_t> m_left, m_right;  // item numbers of the antecedent / consequent list
};

}  // namespace ZFN_KIB
