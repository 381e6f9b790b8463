// Error records, trace topics and allocators of the business library.
#include "frame/doqDefines.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Diagnose/AssertError.h"
#include "Diagnose/LastSystemErrorCache.h"
#include "Diagnose/TraceTopic.h"
#include "Execution/RunOnce.h"
#include "frame/doqAllocators.h"
#include "qtk/exception.h"
#include "zfnhost/Export.h"

// ---- trace topics -----------------------------------------------------------

extern "C" {
#define DOQ_TOPIC_DEF(OBJ, NAME) __attribute__((visibility("default"))) constinit rte::diag_topic OBJ{NAME};
DOQ_TOPICS(DOQ_TOPIC_DEF)
#undef DOQ_TOPIC_DEF
}

namespace businessFunctions {
namespace {

rte::diag_topic* const kTopics[] = {
#define DOQ_TOPIC_PTR(OBJ, NAME) &OBJ,
    DOQ_TOPICS(DOQ_TOPIC_PTR)
#undef DOQ_TOPIC_PTR
};

// Registers the topics when the library loads and takes them down at unload.
struct TopicRegistration {
  TopicRegistration() {
    for (rte::diag_topic* t : kTopics) t->init(-1);
  }
  ~TopicRegistration() {
    for (size_t i = sizeof(kTopics) / sizeof(kTopics[0]); i-- > 0;) kTopics[i]->destroy();
  }
};
TopicRegistration g_topicRegistration;

struct ErrorInfo {
  const char* name;
  int number;
  const char* text;
};
const ErrorInfo kErrors[] = {
#define DOQ_ERR_INFO(NAME, CODE, TEXT) {#NAME, CODE, TEXT},
    DOQ_ERRORS(DOQ_ERR_INFO)
#undef DOQ_ERR_INFO
};

}  // namespace

int errorNumber(Err e) { return kErrors[static_cast<int>(e)].number; }
const char* errorName(Err e) { return kErrors[static_cast<int>(e)].name; }
const char* errorTemplate(Err e) { return kErrors[static_cast<int>(e)].text; }

bool traceEnabled(Topic t, int level) {
  return Diagnose::traceEnabled(*kTopics[static_cast<int>(t)], static_cast<int8_t>(level));
}

void traceWrite(Topic t, int level, const char* file, int line, const std::string& text) {
  Diagnose::TraceStream(*kTopics[static_cast<int>(t)], static_cast<int8_t>(level), file, line) << text;
}

}  // namespace businessFunctions

// ---- error records ----------------------------------------------------------

namespace {
const qtk::impl::ErrorCodeImpl& buildRecord(qtk::impl::ErrorCodeImpl& rec, int number, const char* text,
                                            const char* name) {
  rec.number = number;
  rec.message_template = text;
  rec.category = &qtk::generic_category();
  rec.name = name;
  rec.registry_link = qtk::impl::ErrorCodeImpl::register_error(rec);
  return rec;
}
}  // namespace

#define DOQ_ERR_FN(NAME, CODE, TEXT)                                                        \
  ZFN_EXPORT const qtk::impl::ErrorCodeImpl& businessFunctions__##NAME() {                  \
    static qtk::impl::ErrorCodeImpl rec{};                                                  \
    static const qtk::impl::ErrorCodeImpl& published = buildRecord(rec, CODE, TEXT, #NAME); \
    return published;                                                                       \
  }
DOQ_ERRORS(DOQ_ERR_FN)
#undef DOQ_ERR_FN

namespace businessFunctions {

static const qtk::impl::ErrorCodeImpl& recordOf(Err e) {
  switch (e) {
#define DOQ_ERR_CASE(NAME, CODE, TEXT) \
  case Err::NAME:                      \
    return businessFunctions__##NAME();
    DOQ_ERRORS(DOQ_ERR_CASE)
#undef DOQ_ERR_CASE
    default:
      return businessFunctions__ERR_DOQ_COMM_INTERNAL_ERR();
  }
}

namespace {
// "ERROR_CODE" first, then the named arguments in order.
void addArguments(qtk::exception& ex, const qtk::impl::ErrorCodeImpl& rec, std::initializer_list<ErrArg> args) {
  ex << qtk::message_argument<int>("ERROR_CODE", rec.number);
  for (const ErrArg& a : args) {
    if (a.isInt)
      ex << qtk::message_argument<int>(a.name, a.intValue);
    else
      ex << qtk::msgarg_text(a.name, std::string_view(a.text));
  }
}
}  // namespace

void raiseError(const char* file, int line, Err e, std::initializer_list<ErrArg> args) {
  const qtk::impl::ErrorCodeImpl& rec = recordOf(e);
  // Raising never disturbs the thread's last system error.
  Diagnose::LastSystemErrorCache saved;
  qtk::exception ex(file, line, qtk::error_code(rec));
  saved.restore("exception constructor");
  addArguments(ex, rec, args);
  qtk::tThrow(ex);
}

void raiseAssert(const char* file, int line, Err e, const char* expression) {
  Diagnose::LastSystemErrorCache saved;
  Diagnose::AssertError ex(file, line, qtk::error_code(recordOf(e)), expression);
  saved.restore("exception constructor");
  qtk::tThrow(ex);
}

void raiseAssert(const char* file, int line, Err e, const char* expression, std::initializer_list<ErrArg> args) {
  const qtk::impl::ErrorCodeImpl& rec = recordOf(e);
  Diagnose::LastSystemErrorCache saved;
  Diagnose::AssertError ex(file, line, qtk::error_code(rec), expression);
  saved.restore("exception constructor");
  addArguments(ex, rec, args);
  qtk::tThrow(ex);
}

// ---- allocators ---------------------------------------------------------------

namespace {
// Atomic so that the store of the process-lifetime handle is never dropped as
// unread (leak checkers must still see the handle as reachable).
std::atomic<qtk::refcounted_handle<qtk::allocator>*> g_doqAllocatorHandle{nullptr};
std::atomic<qtk::allocator*> g_doqAllocator{nullptr};
Execution::RunOnceFlag g_doqAllocatorOnce;

void createDOQAllocator(void*) {
  if (g_doqAllocator.load(std::memory_order_acquire) != nullptr) return;
  int options = 0;
  // Kept until the library is unloaded.
  auto* h = new qtk::refcounted_handle<qtk::allocator>(
      qtk::allocator::global_allocator().create_child("ZFN_DOQAllocator", options, 3));
  g_doqAllocatorHandle.store(h, std::memory_order_release);
  g_doqAllocator.store(h->get(), std::memory_order_release);
}
}  // namespace

qtk::allocator& getGlobalDOQAllocator() {
  qtk::allocator* a = g_doqAllocator.load(std::memory_order_acquire);
  if (a == nullptr) {
    Execution::runOnceUnchecked(&createDOQAllocator, nullptr, g_doqAllocatorOnce);
    a = g_doqAllocator.load(std::memory_order_acquire);
  }
  return *a;
}

namespace {
thread_local qtk::allocator* t_callAllocator = nullptr;
}  // namespace

qtk::allocator& currentDOQAllocator() {
  qtk::allocator* a = t_callAllocator;
  return a != nullptr ? *a : getGlobalDOQAllocator();
}

CallMemory::CallMemory(qtk::allocator& a) noexcept : m_current(&a), m_previous(t_callAllocator) {
  t_callAllocator = &a;
}

CallMemory::~CallMemory() { t_callAllocator = m_previous; }

namespace {
// Every child made, for findDOQChildAllocator; the nodes live until the
// library unloads.
struct ChildList {
  std::mutex lock;
  std::vector<qtk::allocator*> nodes;
};
ChildList& childList() {
  // Made with the first child, so that it ends after the load-time children.
  static ChildList list;
  return list;
}
}  // namespace

qtk::refcounted_handle<qtk::allocator> createDOQChildAllocator(const char* name) {
  int options = 0;
  qtk::refcounted_handle<qtk::allocator> child = getGlobalDOQAllocator().create_child(name, options, 3);
  ChildList& list = childList();
  const std::lock_guard<std::mutex> guard(list.lock);
  list.nodes.push_back(child.get());
  return child;
}

qtk::allocator* findDOQChildAllocator(const char* name) {
  ChildList& list = childList();
  const std::lock_guard<std::mutex> guard(list.lock);
  for (qtk::allocator* node : list.nodes)
    if (std::strcmp(node->name(), name) == 0) return node;
  return nullptr;
}

namespace {
// Drops the library allocator's handle when the library is unloaded; defined
// before the load-time children so that it is destroyed after them.
struct LibraryAllocatorRelease {
  ~LibraryAllocatorRelease() {
    delete g_doqAllocatorHandle.exchange(nullptr, std::memory_order_acq_rel);
    g_doqAllocator.store(nullptr, std::memory_order_release);
  }
};
LibraryAllocatorRelease g_libraryAllocatorRelease;

// The six children made while the library loads.
struct LoadTimeAllocators {
  qtk::refcounted_handle<qtk::allocator> driver = createDOQChildAllocator("DriverAllocator");
  qtk::refcounted_handle<qtk::allocator> forecast = createDOQChildAllocator("ForecastAllocator");
  qtk::refcounted_handle<qtk::allocator> lease = createDOQChildAllocator("LeaseAllocator");
  qtk::refcounted_handle<qtk::allocator> seasonalSimple = createDOQChildAllocator("SeasonalSimpleAllocator");
  qtk::refcounted_handle<qtk::allocator> seasonalSimulation = createDOQChildAllocator("SeasonalSimulationAllocator");
  qtk::refcounted_handle<qtk::allocator> stockFlow = createDOQChildAllocator("StockFlowAllocator");
};
LoadTimeAllocators g_loadTime;
}  // namespace

qtk::allocator& loadTimeAllocator(const char* name) {
  const std::string n(name);
  if (n == "DriverAllocator") return *g_loadTime.driver;
  if (n == "ForecastAllocator") return *g_loadTime.forecast;
  if (n == "LeaseAllocator") return *g_loadTime.lease;
  if (n == "SeasonalSimpleAllocator") return *g_loadTime.seasonalSimple;
  if (n == "SeasonalSimulationAllocator") return *g_loadTime.seasonalSimulation;
  return *g_loadTime.stockFlow;
}

}  // namespace businessFunctions
