/*
 * Implements the session's central object, which owns the module, context and option managers and
 * forwards much of its interface to them. Performance figures, measured check values and their
 * references go through the same profile store, so a check is configured like an ordinary option.
 * Time is counted in milliseconds from getRealTimeMS: one session-wide limit can be set once, and
 * a thread can stack shorter limits under it. That stack hangs on a thread-local pointer, not on
 * the object, so setting and restoring a limit must be paired on the same thread.
 */
#include "core_supervisor/CoreSuperVisor.h"

#include <chrono>
#include <cmath>
#include <sstream>

#include "core_common/CoreSession.h"
#include "core_ctx/CoreContextManager.h"
#include "core_supervisor/CoreMsgMgr.h"

namespace CORE {

namespace {
const wchar_t* const kSvSrc = L"core_supervisor/core_supervisor";
// Stands for "no limit set" and is compared for equality in setOptimizeTime and getOptimizeTime.
// getRemainingTime uses it as an ordinary number, so an unset limit simply yields a very large
// remainder.
const CoreInt kNoLimit = RT::INT_MAXV / 1000;
// Limits of the current thread, innermost last, each as start time and granted duration in
// milliseconds. Null means no local limit. The list is created by the first
// setThreadLocalOptimizeTime and deleted when the last entry is popped.
thread_local CoreSuperVisor::TimeStampList* sTimestampList = nullptr;
const wchar_t* const kPerf = L"opt_perf_info";
}  // namespace

CoreInt getRealTimeMS() {
  // A test hook replaces the clock entirely: its value is returned as is, without subtracting the
  // session's creation time.
  if (RealTimeMSHook hook = getRealTimeMSTestHook()) return hook();
  using namespace std::chrono;
  long long now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  CoreSession* s = CoreSession::getCurrentSessionOrNull();
  // Inside a session the result counts from the session's creation, otherwise from the system
  // clock's epoch. Times taken with and without a current session must therefore not be subtracted
  // from each other.
  return s ? now - s->getSessionCreationTime() : now;
}

CoreSuperVisor::CoreSuperVisor()
    : CoreBasicModule(L"SuperVisor", 1),
      m_pModMgr(nullptr),
      m_pCtxMgr(nullptr),
      m_pOptionMgr(nullptr),
      m_pComm(nullptr),
      m_nAbsTime(kNoLimit),
      m_pVelquin(nullptr) {
  // Created outside the try block because nothing else needs freeing if this allocation fails.
  m_pModMgr = new CoreModuleManager();
  try {
    m_pCtxMgr = new CoreContextManager();
    m_pOptionMgr = new CoreOptionManager();
    m_pVelquin = new CoreVelquin();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the managers built so
    // far are released here. Those not yet reached are still null, which delete accepts.
    // m_pVelquin is created last and is never set when this handler runs; an allocation added
    // after it would have to be freed here too.
    delete m_pOptionMgr;
    delete m_pCtxMgr;
    delete m_pModMgr;
    throw;
  }
  getMsgMgr().openChannel(*this);
}

CoreSuperVisor::~CoreSuperVisor() {
  // The module manager goes first, while the context and option managers still exist. The message
  // channel is closed only after the last member is gone, so messages sent under this module
  // during teardown still find it open.
  delete m_pModMgr;
  m_pModMgr = nullptr;
  delete m_pCtxMgr;
  m_pCtxMgr = nullptr;
  delete m_pOptionMgr;
  m_pOptionMgr = nullptr;
  delete m_pVelquin;
  m_pVelquin = nullptr;
  getMsgMgr().closeChannel(*this);
}

// ---------------------------------------------------------------- profile facade

const CoreChar* CoreSuperVisor::getProfileValue(const CoreChar* s, const CoreChar* k, const CoreChar* d) const {
  return m_pOptionMgr->getProfileValue(s, k, d);
}
bool CoreSuperVisor::getProfileValue(const CoreChar* s, const CoreChar* k, bool d) const {
  return m_pOptionMgr->getProfileValue(s, k, d);
}
CoreInt CoreSuperVisor::getProfileValue(const CoreChar* s, const CoreChar* k, CoreInt d, CoreInt lo, CoreInt hi) const {
  return m_pOptionMgr->getProfileValue(s, k, d, lo, hi);
}
CoreDouble CoreSuperVisor::getProfileValue(const CoreChar* s, const CoreChar* k, CoreDouble d, CoreDouble lo,
                                           CoreDouble hi) const {
  return m_pOptionMgr->getProfileValue(s, k, d, lo, hi);
}
bool CoreSuperVisor::hasProfileValue(const CoreChar* s, const CoreChar* k) const {
  return m_pOptionMgr->hasProfileValue(s, k);
}
void CoreSuperVisor::setProfileValue(const CoreChar* s, const CoreChar* k, const CoreChar* v) {
  m_pOptionMgr->setProfileValue(s, k, v);
}
void CoreSuperVisor::setProfileValue(const CoreChar* s, const CoreChar* k, bool v) {
  m_pOptionMgr->setProfileValue(s, k, v);
}
void CoreSuperVisor::setProfileValue(const CoreChar* s, const CoreChar* k, CoreInt v) {
  m_pOptionMgr->setProfileValue(s, k, v);
}
void CoreSuperVisor::setProfileValue(const CoreChar* s, const CoreChar* k, CoreDouble v) {
  m_pOptionMgr->setProfileValue(s, k, v);
}
CoreSizeType CoreSuperVisor::getNumOfProfileValues(const CoreChar* s) const {
  return m_pOptionMgr->getNumOfProfileValues(s);
}
CoreOptions::ValueIterator CoreSuperVisor::getValueIterator(const CoreChar* s) const {
  return m_pOptionMgr->getValueIterator(s);
}
CoreOptions::SectionIterator CoreSuperVisor::getSectionIterator() const { return m_pOptionMgr->getSectionIterator(); }
bool CoreSuperVisor::readIniFile(const CoreChar* name, bool bClear) { return m_pOptionMgr->readIniFile(name, bClear); }

void CoreSuperVisor::clearProfileValues() {
  CoreMessageManager& m = getMsgMgr();
  // Announced before the clearing. The option manager also holds the opt_perf_info and
  // CURRENT_CHECK_ values written by this class, so the call is not limited to values read from an
  // ini file.
  m.initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kSvSrc) << L"removing all profile values" << MsgEndline;
  m_pOptionMgr->clearContents();
}

// ---------------------------------------------------------------- modules, contexts

const CoreBasicModule& CoreSuperVisor::getCurrentModule() const {
  const CoreBasicModule* m = m_pModMgr->getCurrentModule();
  // Outside a module call the supervisor itself stands in as the current module, so callers get a
  // valid reference in either case.
  return m ? *m : *this;
}

bool CoreSuperVisor::insertContext(CoreCtx& ctx) { return m_pCtxMgr->insertContext(ctx); }
bool CoreSuperVisor::removeContext(const CoreUserModule&, CoreCtx& ctx) { return m_pCtxMgr->removeContext(ctx); }
CoreSizeType CoreSuperVisor::getNumOfContexts() const { return m_pCtxMgr->getNumOfContexts(); }
CoreIdAllocator& CoreSuperVisor::getCoreObjectIdAllocator() const { return m_pCtxMgr->getCoreObjectIdAllocator(); }
CoreClassInfo* CoreSuperVisor::getClassInfo(const CoreChar* className) const {
  return m_pCtxMgr->getClassInfo(className);
}
CoreClassInfo* CoreSuperVisor::addClassInfo(const CoreChar* className, CoreClassInfo* superClass,
                                            CoreFileInputConstructor reader, const CoreChar* shortClassName) {
  return m_pCtxMgr->addClassInfo(className, superClass, reader, shortClassName);
}

// ---------------------------------------------------------------- time

bool CoreSuperVisor::setOptimizeTime(CoreInt nSeconds) {
  // The first successful call fixes the limit for the life of this object; later calls report an
  // error and leave it unchanged.
  if (m_nAbsTime != kNoLimit) {
    getMsgMgr().initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kSvSrc)
        << L"optimization time can only be set once" << MsgEndline;
    return false;
  }
  // Zero asks for "unlimited" and is stored as the largest 32-bit number of seconds, as are larger
  // requests. This differs from kNoLimit, so it still counts as set: after setOptimizeTime(0),
  // getOptimizeTime returns 2147483647, not 0. The limit is compared with getRealTimeMS, so in a
  // session it runs from the session's creation, not from this call.
  if (nSeconds == 0 || nSeconds >= RT::INT32_MAXV)
    m_nAbsTime = static_cast<CoreInt>(RT::INT32_MAXV) * 1000;
  else
    m_nAbsTime = nSeconds * 1000;
  return true;
}

CoreInt CoreSuperVisor::getOptimizeTime() const { return m_nAbsTime == kNoLimit ? 0 : m_nAbsTime / 1000; }

CoreDouble CoreSuperVisor::getRemainingTime() const {
  CoreInt now = getRealTimeMS();
  // The session limit is tested before the thread's own entries, so once it has passed no local
  // limit can grant more time.
  if (now >= m_nAbsTime) return 0;
  if (!sTimestampList || sTimestampList->empty()) return static_cast<double>(m_nAbsTime - now) / 1000.0;
  // Only the innermost entry counts. It was capped by the remainder of its outer limit when
  // pushed, so the outer entries need not be searched.
  const TimeStamp& last = sTimestampList->back();
  CoreInt elapsed = now - last.first;
  return last.second >= elapsed ? static_cast<double>(last.second - elapsed) / 1000.0 : 0.0;
}

void CoreSuperVisor::setThreadLocalOptimizeTime(CoreDouble seconds) {
  CoreDouble r = getRemainingTime();
  // A nested limit can shorten the time left but not extend it. With 10 s left, a request for 30 s
  // stores 10000 ms. If 4 s later 2 s are requested, 2000 ms are stored; 3 s after that the inner
  // remainder is 0, and once it is restored the outer entry gives 10 - 7 = 3 s.
  CoreDouble s = r < seconds ? r : seconds;
  CoreInt duration = static_cast<CoreInt>(s * 1000.0);
  CoreInt start = getRealTimeMS();
  if (!sTimestampList) sTimestampList = new TimeStampList();
  sTimestampList->push_back({start, duration});
}

void CoreSuperVisor::restoreThreadLocalOptimizeTime() {
  if (!sTimestampList) return;
  if (!sTimestampList->empty()) sTimestampList->pop_back();
  // Freeing the list with its last entry brings the thread back to the null state. Calling restore
  // without a matching set is harmless when no list exists, but otherwise it pops a limit
  // belonging to an outer caller.
  if (sTimestampList->empty()) {
    delete sTimestampList;
    sTimestampList = nullptr;
  }
}

CoreSuperVisor::TimeStampList* CoreSuperVisor::getTimeStampList() const { return sTimestampList; }
// Exchanges the pointer only. The list held before is not freed and stays the caller's concern,
// while the new one is deleted by restoreThreadLocalOptimizeTime when it runs empty, so it must
// come from new and must not be installed on two threads.
void CoreSuperVisor::setTimeStampList(TimeStampList* list) { sTimestampList = list; }

// ---------------------------------------------------------------- host channel

void CoreSuperVisor::setCommunication(CoreCommunication& c) {
  // The channel can be set once and is not owned: the destructor leaves it alone, so it must
  // outlive its use here. The exception is a wide string pointer, which a handler for
  // std::exception does not catch.
  if (m_pComm) throw static_cast<const wchar_t*>(L"CoreCommunication already set");
  m_pComm = &c;
}

CoreCommunication& CoreSuperVisor::getCommunication() const {
  if (!m_pComm) throw static_cast<const wchar_t*>(L"CoreCommunication not set");
  return *m_pComm;
}

void* CoreSuperVisor::getKrpcHandle() const {
  CoreMessageManager& m = getMsgMgr();
  if (!m_pComm) {
    m.initMessage(*this, MSGMGR_WARN_LEVEL, __LINE__, kSvSrc)
        << L"No communication layer specified. 'getKrpcHandle' cannot be performed! Call 'setCommunication' before!"
        << MsgEndline;
    return nullptr;
  }
  if (!m_pComm->isKrpcCommunication()) {
    m.initMessage(*this, MSGMGR_WARN_LEVEL, __LINE__, kSvSrc)
        << L"getKrpcHandle(): specified communication is not KRPC-based!" << MsgEndline;
    return nullptr;
  }
  void* p = m_pComm->getHandle();
  // The channel returns the address of a variable that holds the handle, so one dereference is
  // needed to get the handle itself.
  return p ? *static_cast<void**>(p) : nullptr;
}

void CoreSuperVisor::showOptions(bool bConsole) {
  std::wostringstream os;
  os << L"\n\n* ***************************** MOBRAT - OPTIONS ***************************** *\n\n";
  for (SectionIterator s = getSectionIterator(); s.ok(); ++s) {
    os << L"[" << s.key() << L"]\n";
    for (ValueIterator v = getValueIterator(s.key()); v.ok(); ++v) os << v.key() << L" = " << v.value() << L"\n";
    os << L"\n";
  }
  os << L"* ************************** MOBRAT OPTIONS - END **************************** *\n";
  CoreMessageManager& m = getMsgMgr();
  // Console output can only be suppressed for this one message, not forced: with bConsole true and
  // the console already off, it stays off. The earlier state is put back afterwards because the
  // setting belongs to the message manager and affects later messages.
  bool was = m.isConsoleOut(m);
  m.setConsoleOut(m, (bConsole && was) ? ON : OFF);
  m.initMessage(m, MSGMGR_INFO_LEVEL, __LINE__, kSvSrc) << os.str() << MsgEndline;
  m.setConsoleOut(m, was ? ON : OFF);
}

// ---------------------------------------------------------------- performance and check values

void CoreSuperVisor::setPerfMonValue(const CoreChar* n, const CoreChar* v) { setProfileValue(kPerf, n, v); }
void CoreSuperVisor::setPerfMonValue(const CoreChar* n, bool v) { setProfileValue(kPerf, n, v); }
void CoreSuperVisor::setPerfMonValue(const CoreChar* n, CoreInt v) { setProfileValue(kPerf, n, v); }
void CoreSuperVisor::setPerfMonValue(const CoreChar* n, CoreDouble v) { setProfileValue(kPerf, n, v); }

CoreInt CoreSuperVisor::saveAdd(CoreInt current, CoreInt value) {
  const CoreInt I = RT::INT_MAXV;
  if (current == I || current == -I) return current;
  if (value == I || value == -I) return value;
  if (value > 0) return current <= I - value ? current + value : I;
  return current >= -I - value ? current + value : -I;
}

CoreDouble CoreSuperVisor::saveAdd(CoreDouble current, CoreDouble value) {
  const CoreDouble U = RT::DOUBLE_MAXV, L = RT::DOUBLE_MINV;
  if (current == U || current == L) return current;
  if (value == L || value == U) return value;
  if (value > 0) return current <= U - value ? current + value : U;
  // NaN fails every ordered comparison, so without this test it would reach the last line and be
  // turned into the lower limit L.
  if (std::isnan(value)) return value;
  return current >= L - value ? current + value : L;
}

void CoreSuperVisor::addPerfMonValue(const CoreChar* n, CoreInt v) {
  // A name not yet present counts as 0, so the first call stores v itself. The total is read back
  // from the profile store each time and not cached in the object.
  setPerfMonValue(n, saveAdd(getProfileValue(kPerf, n, CoreInt(0), RT::INT_MINV, RT::INT_MAXV), v));
}

void CoreSuperVisor::addPerfMonValue(const CoreChar* n, CoreDouble v) {
  setPerfMonValue(n, saveAdd(getProfileValue(kPerf, n, 0.0, RT::DOUBLE_MINV, RT::DOUBLE_MAXV), v));
}

// The measured value is recorded even if no reference exists, so a run without references can be
// used to collect them. A missing reference passes; only a stored one that differs reports an
// error and returns false.
bool CoreSuperVisor::checkEqual(const CoreChar* name, CoreInt v) {
  setProfileValue(L"CURRENT_CHECK_EQUAL", name, v);
  if (!hasProfileValue(L"CHECK_EQUAL", name)) return true;
  CoreInt r = getProfileValue(L"CHECK_EQUAL", name, CoreInt(0), RT::INT_MINV, RT::INT_MAXV);
  if (v == r) return true;
  getMsgMgr().initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kSvSrc)
      << L"CHECK_EQUAL '" << name << L"' failed: " << v << L" != " << r << L"!" << MsgEndline;
  return false;
}

bool CoreSuperVisor::checkEqual(const CoreChar* name, CoreDouble v, CoreDouble e) {
  setProfileValue(L"CURRENT_CHECK_EQUAL", name, v);
  if (!hasProfileValue(L"CHECK_EQUAL", name)) return true;
  CoreDouble r = getProfileValue(L"CHECK_EQUAL", name, 0.0, RT::DOUBLE_MINV, RT::DOUBLE_MAXV);
  // Near zero a relative error would blow up, so the absolute difference is used as soon as either
  // magnitude is below 1. Otherwise the difference is divided by the mean magnitude: v = 100 and r
  // = 102 give 2 / 101, about 0.0198, which passes with e = 0.02. The comparison is strict, so e
  // must be above 0 even for equal values.
  bool pass = (std::fabs(v) < 1 || std::fabs(r) < 1)
                  ? e > std::fabs(v - r)
                  : e > std::fabs((v - r) / (0.5 * std::fabs(v) + 0.5 * std::fabs(r)));
  if (pass) return true;
  getMsgMgr().initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kSvSrc)
      << L"CHECK_EQUAL '" << name << L"' failed: " << v << L" != " << r << L" (+-" << e << L")!" << MsgEndline;
  return false;
}

bool CoreSuperVisor::checkUpperBound(const CoreChar* name, CoreInt v, CoreDouble f) {
  setProfileValue(L"CURRENT_CHECK_UPPERBOUND", name, v);
  if (!hasProfileValue(L"CHECK_UPPERBOUND", name)) return true;
  CoreInt r = getProfileValue(L"CHECK_UPPERBOUND", name, CoreInt(0), RT::INT_MINV, RT::INT_MAXV);
  // The factor widens or narrows the stored reference: with r = 200 and f = 1.5 a value of 300
  // passes and 301 fails.
  if (static_cast<double>(r) * f >= static_cast<double>(v)) return true;
  getMsgMgr().initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kSvSrc)
      << L"CHECK_UPPERBOUND '" << name << L"' failed: " << v << L" > " << r << L"*" << f << L"!" << MsgEndline;
  return false;
}

bool CoreSuperVisor::checkUpperBound(const CoreChar* name, CoreDouble v, CoreDouble f, CoreDouble e) {
  setProfileValue(L"CURRENT_CHECK_UPPERBOUND", name, v);
  if (!hasProfileValue(L"CHECK_UPPERBOUND", name)) return true;
  CoreDouble r = getProfileValue(L"CHECK_UPPERBOUND", name, 0.0, RT::DOUBLE_MINV, RT::DOUBLE_MAXV);
  // The tolerance e is absolute and is added after scaling, so it is not multiplied by f.
  if (r * f + e >= v) return true;
  getMsgMgr().initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kSvSrc)
      << L"CHECK_UPPERBOUND '" << name << L"' failed: " << v << L" > " << r << L"*" << f << L" (+" << e << L")!"
      << MsgEndline;
  return false;
}

bool CoreSuperVisor::checkLowerBound(const CoreChar* name, CoreInt v, CoreDouble f) {
  setProfileValue(L"CURRENT_CHECK_LOWERBOUND", name, v);
  if (!hasProfileValue(L"CHECK_LOWERRBOUND", name)) return true;
  CoreInt r = getProfileValue(L"CHECK_LOWERRBOUND", name, CoreInt(0), RT::INT_MINV, RT::INT_MAXV);
  // Mirrors the upper bound: with r = 200 and f = 0.5 a value of 100 passes and 99 fails.
  if (static_cast<double>(v) >= static_cast<double>(r) * f) return true;
  getMsgMgr().initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kSvSrc)
      << L"CHECK_LOWERRBOUND '" << name << L"' failed: " << v << L" < " << r << L"*" << f << L"!" << MsgEndline;
  return false;
}

bool CoreSuperVisor::checkLowerBound(const CoreChar* name, CoreDouble v, CoreDouble f, CoreDouble e) {
  setProfileValue(L"CURRENT_CHECK_LOWERBOUND", name, v);
  if (!hasProfileValue(L"CHECK_LOWERRBOUND", name)) return true;
  CoreInt r = getProfileValue(L"CHECK_LOWERRBOUND", name, CoreInt(0), RT::INT_MINV, RT::INT_MAXV);
  if (v + e >= static_cast<double>(r) * f) return true;
  getMsgMgr().initMessage(*this, MSGMGR_ERROR_LEVEL, __LINE__, kSvSrc)
      << L"CHECK_LOWERRBOUND '" << name << L"' failed: " << v << L" (+" << e << L") < " << r << L"*" << f << L"!"
      << MsgEndline;
  return false;
}

// ---------------------------------------------------------------- reports

void CoreSuperVisor::reportStartOfScript(const CoreBaseScriptFunc& script, CoreDouble t) const {
  getMsgMgr().initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kSvSrc)
      << L"<SCR> Starting script '" << script.getName() << L"' with " << t << L" seconds left" << MsgEndline;
}

void CoreSuperVisor::reportEndOfScript(const CoreBaseScriptFunc& script, bool ok) const {
  getMsgMgr().initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kSvSrc)
      << L"<SCR> Finishing script '" << script.getName() << L"' with return status: " << (ok ? L"success" : L"FAILED")
      << MsgEndline;
}

void CoreSuperVisor::reportModuleCallBegin(const CoreUserModule& module, const CoreChar* method) const {
  getMsgMgr().initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kSvSrc)
      << L"<M> Invoking module '" << module.getModuleID() << L"' [" << module.getInstanceID() << L"]->" << method
      << MsgEndline;
}

void CoreSuperVisor::reportModuleCallEnd(const CoreUserModule& module, const CoreChar* method, CoreInt n,
                                         CoreSizeType nCtxSize) const {
  std::wstring status;
  // The same return code means different things depending on the method. For "state", -1 means not
  // finished and 1 means finished with failure; for other methods -1 means failed and 1 has no
  // fixed meaning. Codes without an entry for their group are shown as "user val", for example -2
  // from "state".
  bool isState = std::wstring(method ? method : L"") == L"state";
  if (isState && n == 0)
    status = L"finished success";
  else if (isState && n == 1)
    status = L"finished failed";
  else if (isState && n == -1)
    status = L"not finished -> continue";
  else if (!isState && n == 0)
    status = L"success";
  else if (!isState && n == -1)
    status = L"failed";
  else if (!isState && n == -2)
    status = L"timeout";
  else if (!isState && n == -3)
    status = L"undefined";
  else if (!isState && n == -4)
    status = L"infeasible";
  else
    status = L"user val : " + std::to_wstring(n);
  getMsgMgr().initMessage(*this, MSGMGR_INFO_LEVEL, __LINE__, kSvSrc)
      << L"<M> Returning from module '" << module.getModuleID() << L"' [" << module.getInstanceID() << L"]->" << method
      << L" = " << status << L" [ctx size : " << static_cast<unsigned long long>(nCtxSize) << L"]" << MsgEndline;
}

}  // namespace CORE
