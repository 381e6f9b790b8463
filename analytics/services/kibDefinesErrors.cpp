// The library's error records: one exported record function per record, each
// filling and registering its record once, on first use, under the guard of
// a function-local static; and the raise of a record.
#include "services/kibDefines.h"

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <vector>
#include <new>
#include <typeinfo>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <Diagnose/LastSystemErrorCache.h>

namespace {

// Fills a record and registers it with the host; used once per record.
struct KibRecordInit {
  qtk::impl::ErrorCodeImpl record;
  // Registration runs in the constructor body, once the record is complete; the null registry link
  // is a placeholder until register_error returns the real one.
  KibRecordInit(std::int32_t number, const char* tmpl, const char* name)
      : record{number, tmpl, &qtk::generic_category(), name, nullptr} {
    record.registry_link = qtk::impl::ErrorCodeImpl::register_error(record);
  }
};

}  // namespace

// The record list is expanded twice in this file, here into functions and below into table rows,
// so one entry in the list yields both. The stringised NAME becomes the record's name.
#define KIB_ERROR_RECORD(NUMBER, NAME, TEMPLATE)              \
  ZFN_EXPORT qtk::impl::ErrorCodeImpl& ZFN_KIB__##NAME() {    \
    static KibRecordInit def_##NAME{NUMBER, TEMPLATE, #NAME}; \
    return def_##NAME.record;                                 \
  }
#include "errors/kibErrorRecords.inc"
#undef KIB_ERROR_RECORD

namespace ZFN_KIB {

// The table stores the address of each record function rather than the record, so listing the
// records does not fill or register them. The array is static, and the returned pointer stays
// valid after the call.
const KibErrorRecordInfo* kibErrorRecords(std::size_t& count) {
  static const KibErrorRecordInfo records[] = {
#define KIB_ERROR_RECORD(NUMBER, NAME, TEMPLATE) {&ZFN_KIB__##NAME, NUMBER, #NAME, TEMPLATE},
#include "errors/kibErrorRecords.inc"
#undef KIB_ERROR_RECORD
  };
  count = sizeof(records) / sizeof(records[0]);
  return records;
}

namespace impl_kib {

namespace {
// Null means that no observer is installed, and a raise then skips the placeholder check.
std::atomic<KibUnfilledRaiseObserver> g_unfilledObserver{nullptr};

bool isPlaceholderChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
}  // namespace

// Returns the placeholders that no argument fills, joined by ", ". Each argument fills one
// occurrence: "$VAL$ in $PARA$" with only VAL gives "PARA", and "$VAL$ $VAL$" with one VAL gives
// "VAL".
std::string unfilledPlaceholders(const char* messageTemplate, const KibMsgArg* args, std::size_t count,
                                 bool withErrorCode) {
  const std::string_view t(messageTemplate != nullptr ? messageTemplate : "");
  std::vector<bool> used(count, false);
  // Without an error code the flag starts as used, so $ERROR_CODE$ then needs an argument of that
  // name like any other placeholder.
  bool errorCodeUsed = !withErrorCode;
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t j = i + 1;
    if (t[i] == '$')
      while (j < t.size() && isPlaceholderChar(t[j])) ++j;
    // A lone '$', an empty "$$" or an unclosed name advances by one character only, so that the
    // next '$' can still open a placeholder: in "$$VAL$" the first '$' is skipped and VAL is found
    // from the second.
    if (t[i] != '$' || j == i + 1 || j >= t.size() || t[j] != '$') {
      ++i;
      continue;
    }
    const std::string_view name = t.substr(i + 1, j - i - 1);
    bool given = false;
    if (name == "ERROR_CODE" && !errorCodeUsed) {
      errorCodeUsed = true;
      given = true;
    }
    for (std::size_t k = 0; k < count && !given; ++k)
      if (!used[k] && args[k].name != nullptr && name == args[k].name) used[k] = given = true;
    if (!given) {
      if (!out.empty()) out += ", ";
      out += name;
    }
    i = j + 1;
  }
  return out;
}

// Returns the previous observer, so a caller can put it back later; passing null switches the
// check off.
KibUnfilledRaiseObserver setUnfilledRaiseObserver(KibUnfilledRaiseObserver observer) {
  return g_unfilledObserver.exchange(observer);
}

void raiseRecord(const char* file, int line, const qtk::impl::ErrorCodeImpl& record, const KibMsgArg* args,
                 std::size_t count, bool withErrorCode) {
  // the failure's own system error survives the construction of the exception
  Diagnose::LastSystemErrorCache keeper;
  // The pointer is loaded once, so an exchange on another thread cannot turn it null between the
  // test and the call. The text handed over lives only until the observer returns.
  if (const KibUnfilledRaiseObserver observer = g_unfilledObserver.load(); observer != nullptr) {
    const std::string unfilled = unfilledPlaceholders(record.message_template, args, count, withErrorCode);
    if (!unfilled.empty()) observer(file, line, record.name, unfilled.c_str());
  }
  qtk::exception e(file, line, record);
  keeper.restore("exception constructor");
  if (withErrorCode) e << qtk::message_argument<int>("ERROR_CODE", record.number);
  for (std::size_t k = 0; k < count; ++k) {
    const KibMsgArg& a = args[k];
    // An argument with a null or empty name is streamed as a bare value, the others as named
    // message arguments; both keep the order of the array.
    const bool unnamed = a.name == nullptr || a.name[0] == '\0';
    switch (a.kind) {
      case KibMsgArg::Int:
        if (unnamed)
          e << a.i;
        else
          e << qtk::message_argument<int>(a.name, a.i);
        break;
      case KibMsgArg::Double:
        if (unnamed)
          e << a.d;
        else
          e << qtk::message_argument<double>(a.name, a.d);
        break;
      case KibMsgArg::Text:
        if (unnamed)
          e << a.text;
        else
          e << qtk::msgarg_text(a.name, a.text);
        break;
    }
  }
  qtk::tThrow(e);
}

// Must be called while an exception is being handled, since a bare throw without one ends the
// process. The order of the handlers matters: host exceptions pass unchanged, and bad_alloc and
// boost exceptions are taken before the general std::exception handler that could also match them.
void rethrowAsHostException() {
  try {
    throw;
  } catch (const qtk::exception&) {
    throw;
  } catch (const std::bad_alloc& e) {
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL", e.what());
  } catch (const boost::exception& e) {
    // boost::exception does not derive from std::exception, so the cast looks for it as a sibling
    // base; without one the diagnostic text is used.
    const auto* se = dynamic_cast<const std::exception*>(&e);
    const std::string text = se ? std::string(se->what()) : boost::diagnostic_information(e);
    KIB_RAISE(ERR_KIB_BOOST, "MSG", text);
  } catch (const std::exception& e) {
    const char* what = e.what();
    // An exception with no text is reported by its type name, so MSG is not left empty.
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", (what && *what) ? what : typeid(e).name());
  } catch (...) {
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "unknown exception");
  }
}

}  // namespace impl_kib

std::string kibExceptionText(const qtk::exception& e) {
  const qtk::basic_string<char> text = e.what(getGlobalKIBAllocator(), true, false);
  return std::string(text.data(), text.size());
}

}  // namespace ZFN_KIB
