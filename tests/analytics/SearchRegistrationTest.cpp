// Registration of searched parameters from NAME, NAME_VALUES and NAME_RANGE.
#include <gtest/gtest.h>

#include <sstream>

#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "Utilities/CrossValidation/SearchRegistration.h"
#include "services/kibDefines.h"

namespace search_registration_test {

using namespace kibtest;
using namespace ZFN_KIB::CV;
using ZFN_KIB::KibParameters;

namespace {
// The grid texts of one registered candidate.
std::vector<std::string> grid(const CandidateParameter& c) {
  // gen gets a copy of the index, so the loop counter stays intact even if gen changes its
  // argument. Each candidate is written out as text, which lets the tests compare a whole grid in
  // order.
  SequentialParameterSelector seq;
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < c.size(); ++i) {
    std::uint64_t idx = i;
    std::ostringstream os;
    c.gen(idx, seq, qtk::allocator::adaptor_allocator())->write(os);
    out.push_back(os.str());
  }
  return out;
}
}  // namespace

TEST(SearchRegistration, PlainListAndRange) {
  {
    // no strategy: K_VALUES is never parsed, the plain default is used
    auto p = makeParams({{"K_VALUES", {}, {}, "{bad"}});
    KibParameters<qtk::string> s(p.get());
    KibParameters<int> i(p.get());
    CandidateMap m;
    registerSearchParameterValues<int>(
        "K", 0, s, i, [](KibParameters<int>& r) { r.registerParameter("K", 4); }, {}, m);
    // The malformed "{bad" raises nothing here, and the single candidate is the 4 that the default
    // callback registered.
    EXPECT_EQ(grid(*m["K"]), (std::vector<std::string>{"K=4;"}));
  }
  {
    auto p = makeParams({{"K_VALUES", {}, {}, "{5, 3, 5, 1}"}});
    KibParameters<qtk::string> s(p.get());
    KibParameters<int> i(p.get());
    CandidateMap m;
    registerSearchParameterValues<int>("K", 1, s, i, {}, {}, m);
    // The list comes back ascending and without its duplicate, so four entries give three
    // candidates.
    EXPECT_EQ(grid(*m["K"]), (std::vector<std::string>{"K=1;", "K=3;", "K=5;"}));
  }
  {
    auto p = makeParams({{"X_RANGE", {}, {}, "[0.1,,1]"}});
    KibParameters<qtk::string> s(p.get());
    KibParameters<double> d(p.get());
    CandidateMap m;
    // The empty middle slot of "[0.1,,1]" is a step left out. Strategy 1 refuses that, while
    // strategy 2 below accepts the same text.
    EXPECT_NE(textOf([&] {
                registerSearchParameterValuesOrRange<double>("X", 1, s, d, {}, {}, {}, m);
              }).find("X_RANGE must provide step for grid search"),
              std::string::npos);
    registerSearchParameterValuesOrRange<double>("X", 2, s, d, {}, {}, {}, m);
    // The missing step becomes the whole width, 1 - 0.1 = 0.9, so the grid holds just the two ends
    // of the range.
    EXPECT_EQ(m["X"]->size(), 2u);  // step 0.9
  }
  const struct {
    std::vector<ParamRow> rows;
    std::string message;
  } bad[] = {
      {{{"K", 1, {}, {}}, {"K_VALUES", {}, {}, "{1}"}}, "K and K_VALUES cannot coexist"},
      {{{"K", 1, {}, {}}, {"K_RANGE", {}, {}, "[1,1,3]"}}, "K_RANGE and K_VALUES and K cannot coexist"},
      {{{"K_RANGE", {}, {}, "[1,1,3]"}}, "range of K is invalid"},
      {{{"K_VALUES", {}, {}, "{1,2}"}}, "values of K is invalid"},
      {{{"K_RANGE", {}, {}, "[5,1,3]"}}, "Invalid value:[5,1,3], ."},
      {{{"K_RANGE", {}, {}, "[1,0,5]"}}, "Invalid value:[1,0,5], ."},
      {{{"K_RANGE", {}, {}, "[1,'2,3]"}}, "Invalid value:[1,'2,3], ."},
      {{{"K_RANGE", {}, {}, "[1,3]"}}, "Invalid value:[1,3], ."},
      {{{"K_VALUES", {}, {}, "1,2"}}, "Invalid value:1,2, ."},
  };
  for (const auto& c : bad) {
    auto p = makeParams(c.rows);
    KibParameters<qtk::string> s(p.get());
    KibParameters<int> i(p.get());
    CandidateMap m;
    // Both predicates return true for what is acceptable. {1,2} has size 2, so v.size() < 2 is
    // false and the list is refused; [1,1,3] has max 3, so r.max > 3 is false too. [5,1,3] would
    // also fail its predicate, yet it reports an invalid value, so the text is checked before the
    // predicate is consulted. [1,0,5] would pass the predicate and is refused for its zero step
    // alone.
    const std::string t = textOf([&] {
      registerSearchParameterValuesOrRange<int>(
          "K", 1, s, i, {}, [](const std::vector<int>& v) { return v.size() < 2; },
          [](const ParameterRange<int>& r) { return r.max > 3; }, m);
    });
    EXPECT_NE(t.find(c.message), std::string::npos) << c.message << " / " << t;
    // an invalid value text is named as it stands and nothing else: no placeholder is left in
    // the message
    EXPECT_EQ(t.find("$MSG$"), std::string::npos) << t;
    // A refusal must leave no half-registered candidate behind in the caller's map.
    EXPECT_TRUE(m.empty());
  }
}

}  // namespace search_registration_test
