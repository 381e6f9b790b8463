// Error records and the formatted text of host exceptions.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <thread>
#include <vector>

#include "Diagnose/AssertError.h"
#include "Diagnose/LastSystemErrorCache.h"
#include "qtk/exception.h"

namespace exception_test {

namespace {

const qtk::impl::ErrorCodeImpl& recordTabNoMatch() {
  static qtk::impl::ErrorCodeImpl def = [] {
    qtk::impl::ErrorCodeImpl r{73001100, "KIB error[$ERROR_CODE$]:Table $TAB$ and $TAB$ does not match: $APPEND$",
                               &qtk::generic_category(), "ERR_TEST_TAB_NO_MATCH", nullptr};
    r.registry_link = qtk::impl::ErrorCodeImpl::register_error(r);
    return r;
  }();
  return def;
}

const qtk::impl::ErrorCodeImpl& recordBare() {
  static qtk::impl::ErrorCodeImpl def = [] {
    qtk::impl::ErrorCodeImpl r{73001001, "Invalid column $COL$.", &qtk::generic_category(), "ERR_TEST_INVALID_COLUMN",
                               nullptr};
    r.registry_link = qtk::impl::ErrorCodeImpl::register_error(r);
    return r;
  }();
  return def;
}

TEST(ExceptionText, RepeatedPlaceholdersFillInStreamingOrder) {
  qtk::exception e(__FILE__, __LINE__, recordTabNoMatch());
  e << qtk::message_argument<int>("ERROR_CODE", 73001100) << qtk::msgarg_text("TAB", "DATA")
    << qtk::msgarg_text("TAB", "MODEL") << qtk::msgarg_text("APPEND", "");
  EXPECT_STREQ("KIB error[73001100]:Table DATA and MODEL does not match: ", e.what());
  EXPECT_EQ(73001100, e.error_no());
  const qtk::string viaAllocator = e.what(qtk::allocator::global_allocator(), true, false);
  EXPECT_EQ(std::string_view(e.what()), std::string_view(viaAllocator));
}

TEST(ExceptionText, MissingArgumentsStayUnnamedAppendNamedUnusedHidden) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> args;  // null name = unnamed
    const char* expected;
  };
  const Case cases[] = {
      {"no arguments", {}, "KIB error[$ERROR_CODE$]:Table $TAB$ and $TAB$ does not match: $APPEND$"},
      {"one TAB only", {{"TAB", "A"}}, "KIB error[$ERROR_CODE$]:Table A and $TAB$ does not match: $APPEND$"},
      {"unnamed appended",
       {{"TAB", "A"}, {nullptr, "x"}, {nullptr, "y"}, {"TAB", "B"}, {"APPEND", "!"}},
       "KIB error[$ERROR_CODE$]:Table A and B does not match: ! x y"},
      {"unknown name not shown",
       {{"OTHER", "z"}, {"APPEND", "ok"}},
       "KIB error[$ERROR_CODE$]:Table $TAB$ and $TAB$ does not match: ok"},
  };
  for (const Case& c : cases) {
    qtk::exception e("file.cpp", 7, recordTabNoMatch());
    for (auto& [n, v] : c.args) {
      if (n)
        e << qtk::msgarg_text(n, v);
      else
        e << v;
    }
    EXPECT_STREQ(c.expected, e.what()) << c.name;
  }
}

TEST(ExceptionText, NumbersAndBareTemplate) {
  qtk::exception e("src/x.cpp", 12, recordBare());
  e << qtk::message_argument<int>("ERROR_CODE", 73001001) << qtk::message_argument<double>("COL", 0.1 + 0.2);
  // ERROR_CODE is not in the bare template: the number does not show.
  EXPECT_STREQ("Invalid column 0.3.", e.what());
  EXPECT_EQ(73001001, e.error_no());
  auto& a = qtk::allocator::global_allocator();
  EXPECT_EQ("Invalid column $COL$.", std::string_view(e.what(a, false, false)));
  EXPECT_EQ("Invalid column 0.3. (src/x.cpp:12)", std::string_view(e.what(a, true, true)));

  qtk::exception big("f", 1, recordBare());
  big << qtk::message_argument<double>("COL", 1234567.0);
  EXPECT_STREQ("Invalid column 1.23457e+06.", big.what());
  qtk::exception neg("f", 1, recordBare());
  neg << qtk::message_argument<int>("COL", -17);
  EXPECT_STREQ("Invalid column -17.", neg.what());
}

TEST(ExceptionText, HolderCopiesAndCopiesOfExceptions) {
  auto* holder = qtk::impl::ExcpStringHolder::create(std::string("temporary ") + "text");
  qtk::exception e("f", 1, recordBare());
  e << qtk::msgarg_text("COL", holder);
  holder->destroy();  // the exception copied the text
  qtk::exception copy = e;
  EXPECT_STREQ("Invalid column temporary text.", copy.what());
  EXPECT_STREQ("temporary text", copy.argument("COL"));
}

// Plug-ins fill records by aggregate initialisation: five members in order.
static_assert(offsetof(qtk::impl::ErrorCodeImpl, number) == 0);
static_assert(offsetof(qtk::impl::ErrorCodeImpl, message_template) == 8);
static_assert(offsetof(qtk::impl::ErrorCodeImpl, category) == 16);
static_assert(offsetof(qtk::impl::ErrorCodeImpl, name) == 24);
static_assert(offsetof(qtk::impl::ErrorCodeImpl, registry_link) == 32);

TEST(ErrorRecords, RegisteredOnceEvenUnderConcurrentFirstCalls) {
  static std::atomic<int> fills{0};
  struct Local {
    static const qtk::impl::ErrorCodeImpl& rec() {
      static qtk::impl::ErrorCodeImpl def = [] {
        fills.fetch_add(1);
        qtk::impl::ErrorCodeImpl r{73009999, "t", &qtk::generic_category(), "ERR_TEST_CONCURRENT", nullptr};
        r.registry_link = qtk::impl::ErrorCodeImpl::register_error(r);
        return r;
      }();
      return def;
    }
  };
  std::vector<std::thread> threads;
  std::vector<const qtk::impl::ErrorCodeImpl*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &Local::rec(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(seen[0], p);
  EXPECT_EQ(1, fills.load());
  EXPECT_EQ(1u, qtk::impl::ErrorCodeImpl::registration_count(73009999));
  EXPECT_NE(nullptr, seen[0]->registry_link);
  EXPECT_EQ(&qtk::generic_category(), seen[0]->category);
}

TEST(HostExceptions, ClassesAndTexts) {
  try {
    qtk::tThrow(qtk::logic_error("planning/api.cpp", 88, "conn != nullptr"));
  } catch (const qtk::exception& e) {  // caught through the base
    EXPECT_STREQ("condition not fulfilled in file planning/api.cpp (line 88): conn != nullptr", e.what());
    EXPECT_NE(nullptr, dynamic_cast<const qtk::logic_error*>(&e));
  }
  int options = 0;
  auto child = qtk::allocator::global_allocator().create_child("LimitedAllocator", options, 3);
  child->set_limit(100);
  try {
    child->allocate(1000);
    FAIL() << "no exception";
  } catch (const qtk::bad_alloc& e) {
    EXPECT_STREQ("allocation of 1000 bytes failed in allocator LimitedAllocator", e.what());
  }
  EXPECT_THROW(qtk::tThrow(qtk::invalid_argument("f", 1, "bad")), qtk::exception);
  // Thrown through a base reference, the object keeps its class.
  const qtk::out_of_range oor("f", 2, "gone");
  const qtk::exception& base = oor;
  EXPECT_THROW(qtk::tThrow(base), qtk::out_of_range);
  // A std::exception handler does not see host exceptions.
  bool caughtAsStd = false;
  try {
    qtk::tThrow(qtk::out_of_range("f", 1, "x"));
  } catch (const std::exception&) {
    caughtAsStd = true;
  } catch (const qtk::exception&) {
  }
  EXPECT_FALSE(caughtAsStd);
}

TEST(Diagnose, LastSystemErrorSurvivesRaiseAndAssertTexts) {
  errno = EACCES;
  Diagnose::LastSystemErrorCache cache;
  qtk::exception e(__FILE__, __LINE__, recordBare());
  errno = 0;
  cache.restore("exception constructor");
  EXPECT_EQ(EACCES, errno);

  try {
    Diagnose::AssertError a(__FILE__, __LINE__, recordBare(), "ok");
    a << qtk::msgarg_text("COL", "VALUES");
    qtk::tThrow(a);
  } catch (const qtk::exception& ex) {
    EXPECT_STREQ("Invalid column VALUES. assertion failed: ok", ex.what());
    EXPECT_EQ(73001001, ex.error_no());
    EXPECT_STREQ("ok", dynamic_cast<const Diagnose::AssertError&>(ex).expression());
  }
}

}  // namespace

}  // namespace exception_test
