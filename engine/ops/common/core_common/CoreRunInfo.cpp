#include "core_common/CoreRunInfo.h"

#include <algorithm>
#include <cwchar>

#include "core_common/CoreAssert.h"

namespace CORE {

namespace {
const wchar_t* const kRiSrc = L"core_common/core_runinfomgr";
void mismatch(bool ok, const wchar_t* expr, unsigned long line) {
  if (!ok) _corerelassert(expr, kRiSrc, line, true);
}
}  // namespace

bool RunInfoType::operator==(const RunInfoType& o) const {
  return category == o.category && type == o.type && std::wcscmp(name, o.name) == 0;
}

bool RunInfoTypePointerComp::operator()(const RunInfoType* a, const RunInfoType* b) const {
  if (!a || !b) return a < b;
  if (a->category != b->category) return a->category < b->category;
  if (a->type != b->type) return a->type < b->type;
  return std::wcscmp(a->name, b->name) < 0;
}

CoreRunInfo::CoreRunInfo(const RunInfoType& t, bool v, CoreInt ts) : m_runInfoType(&t), m_timestamp(ts) {
  m_value.n = 0;
  m_value.b = v;
  mismatch(t.type == ValueType::BOOL, L"runInfoType.type == ValueType::BOOL", 42);
}
CoreRunInfo::CoreRunInfo(const RunInfoType& t, CoreInt v, CoreInt ts) : m_runInfoType(&t), m_timestamp(ts) {
  m_value.n = v;
  mismatch(t.type == ValueType::INT, L"runInfoType.type == ValueType::INT", 47);
}
CoreRunInfo::CoreRunInfo(const RunInfoType& t, CoreDouble v, CoreInt ts) : m_runInfoType(&t), m_timestamp(ts) {
  m_value.f = v;
  mismatch(t.type == ValueType::DOUBLE, L"runInfoType.type == ValueType::DOUBLE", 52);
}
CoreRunInfo::CoreRunInfo(const RunInfoType& t, const CoreChar* v, CoreInt ts) : m_runInfoType(&t), m_timestamp(ts) {
  m_value.n = 0;
  m_value.s = v;
  mismatch(t.type == ValueType::STRING, L"runInfoType.type == ValueType::STRING", 57);
}

CoreRunInformationManager::CoreRunInformationManager()
    : m_lock(L"CoreRunInformationManager"), m_startTimestamp(std::chrono::steady_clock::now()) {}

CoreInt CoreRunInformationManager::getCurrentTimestamp() const {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_startTimestamp);
  return static_cast<CoreInt>(ns.count() / 1000000);
}

void CoreRunInformationManager::add(const RunInfoType& t, bool v) {
  CoreRunInfo i(t, v, getCurrentTimestamp());
  addAndNotify(i);
}
void CoreRunInformationManager::add(const RunInfoType& t, CoreInt v) {
  CoreRunInfo i(t, v, getCurrentTimestamp());
  addAndNotify(i);
}
void CoreRunInformationManager::add(const RunInfoType& t, CoreDouble v) {
  CoreRunInfo i(t, v, getCurrentTimestamp());
  addAndNotify(i);
}
void CoreRunInformationManager::add(const RunInfoType& t, CoreIdentifier idValue) {
  CoreInt ts = getCurrentTimestamp();
  CoreMutex::Locker l(m_lock);
  auto it = m_storedIdentifiers.insert(idValue).first;
  CoreRunInfo i(t, it->c_str(), ts);
  addAndNotify(i);
}
void CoreRunInformationManager::add(const RunInfoType& t, const CoreChar* pcValue) { add(t, CoreIdentifier(pcValue)); }

void CoreRunInformationManager::addAndNotify(CoreRunInfo& info) {
  CoreMutex::Locker l(m_lock);
  m_runInfos.push_back(info);
  notify(info);
}

void CoreRunInformationManager::notify(const CoreRunInfo& info) const {
  auto it = m_observers.find(info.getRunInfoType().category);
  if (it == m_observers.end() || it->second.empty()) return;
  // A copy: an observer may attach or detach from within its update. A few
  // observers (the usual case) are copied without an allocation.
  const std::vector<TypedObserver<CoreRunInfo>*>& live = it->second;
  constexpr std::size_t kFew = 8;
  if (live.size() <= kFew) {
    TypedObserver<CoreRunInfo>* few[kFew];
    const std::size_t n = live.size();
    std::copy(live.begin(), live.end(), few);
    for (std::size_t i = 0; i < n; ++i) few[i]->update(info);
    return;
  }
  std::vector<TypedObserver<CoreRunInfo>*> list = live;
  for (auto* o : list) o->update(info);
}

void CoreRunInformationManager::attach(TypedObserver<CoreRunInfo>& o, Category c) {
  CoreMutex::Locker l(m_lock);
  m_observers[c].push_back(&o);
}

void CoreRunInformationManager::detach(TypedObserver<CoreRunInfo>& o, Category c) {
  CoreMutex::Locker l(m_lock);
  auto it = m_observers.find(c);
  if (it == m_observers.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), &o), v.end());
}

void CoreRunInformationManager::detach(TypedObserver<CoreRunInfo>& o) {
  CoreMutex::Locker l(m_lock);
  for (auto& c : m_observers) c.second.erase(std::remove(c.second.begin(), c.second.end(), &o), c.second.end());
}

RunInfoVector CoreRunInformationManager::getAllRunInfos() const {
  CoreMutex::Locker l(m_lock);
  return m_runInfos;
}

RunInfoVector CoreRunInformationManager::getAllRunInfosForCategory(Category c) const {
  CoreMutex::Locker l(m_lock);
  RunInfoVector r;
  for (const auto& i : m_runInfos)
    if (i.getRunInfoType().category == c) r.push_back(i);
  return r;
}

CoreInt CoreRunInformationManager::getPerformanceRunInfoValue(const RunInfoType& t, CoreInt nDefault) const {
  if (!isPerformanceRunInfoCategory(t.category) || t.type != ValueType::INT) return COREINT_UNDEFINED;
  CoreMutex::Locker l(m_lock);
  bool found = false;
  CoreInt r = t.category == RI_PERF_SUM ? 0 : t.category == RI_PERF_MAX ? COREINT_MIN : COREINT_MAX;
  if (t.category == RI_PERF_LATEST) {
    for (auto it = m_runInfos.rbegin(); it != m_runInfos.rend(); ++it)
      if (it->getRunInfoType() == t) return it->getInfoValue().n;
    return nDefault;
  }
  for (const auto& i : m_runInfos) {
    if (!(i.getRunInfoType() == t)) continue;
    found = true;
    CoreInt v = i.getInfoValue().n;
    if (t.category == RI_PERF_SUM)
      r += v;
    else if (t.category == RI_PERF_MAX)
      r = std::max(r, v);
    else
      r = std::min(r, v);
  }
  return found ? r : nDefault;
}

CoreDouble CoreRunInformationManager::getPerformanceRunInfoValue(const RunInfoType& t, CoreDouble fDefault) const {
  if (!isPerformanceRunInfoCategory(t.category) || t.type != ValueType::DOUBLE) return COREDOUBLE_UNDEFINED;
  CoreMutex::Locker l(m_lock);
  if (t.category == RI_PERF_LATEST) {
    for (auto it = m_runInfos.rbegin(); it != m_runInfos.rend(); ++it)
      if (it->getRunInfoType() == t) return it->getInfoValue().f;
    return fDefault;
  }
  bool found = false;
  CoreDouble r = t.category == RI_PERF_SUM ? 0.0 : t.category == RI_PERF_MAX ? COREDOUBLE_MIN : COREDOUBLE_MAX;
  for (const auto& i : m_runInfos) {
    if (!(i.getRunInfoType() == t)) continue;
    found = true;
    CoreDouble v = i.getInfoValue().f;
    if (t.category == RI_PERF_SUM)
      r += v;
    else if (t.category == RI_PERF_MAX) {
      if (v > r) r = v;
    } else if (v < r)
      r = v;
  }
  return found ? r : fDefault;
}

const CoreChar* CoreRunInformationManager::getPerformanceRunInfoValue(const RunInfoType& t,
                                                                      const CoreChar* pcDefault) const {
  if (t.category != RI_PERF_LATEST || t.type != ValueType::STRING) return L"";
  CoreMutex::Locker l(m_lock);
  for (auto it = m_runInfos.rbegin(); it != m_runInfos.rend(); ++it)
    if (it->getRunInfoType() == t) return it->getInfoValue().s;
  return pcDefault;
}

bool CoreRunInformationManager::getPerformanceRunInfoValue(const RunInfoType& t, bool bDefault) const {
  if (t.category != RI_PERF_LATEST || t.type != ValueType::BOOL) return bDefault;
  CoreMutex::Locker l(m_lock);
  for (auto it = m_runInfos.rbegin(); it != m_runInfos.rend(); ++it)
    if (it->getRunInfoType() == t) return it->getInfoValue().b;
  return bDefault;
}

void CoreRunInformationManager::clearRunInfosAndStoredIdentifiers() {
  CoreMutex::Locker l(m_lock);
  m_runInfos.clear();
  m_storedIdentifiers.clear();
}

std::wostream& operator<<(std::wostream& os, const CoreRunInfo& info) {
  const InfoValue& v = info.getInfoValue();
  switch (info.getRunInfoType().type) {
    case ValueType::BOOL:
      os << (v.b ? L"true" : L"false");
      break;
    case ValueType::INT:
      os << v.n;
      break;
    case ValueType::DOUBLE:
      os << v.f;
      break;
    case ValueType::STRING:
      if (v.s)
        os << v.s;
      else
        os.setstate(std::ios::badbit);
      break;
    default:
      _corerelassert(L"false && \"unsupported type\"", kRiSrc, 74, true);
  }
  return os;
}

CoreString& operator<<(CoreString& s, const CoreRunInfo& info) {
  const InfoValue& v = info.getInfoValue();
  switch (info.getRunInfoType().type) {
    case ValueType::BOOL:
      s += v.b ? L"true" : L"false";
      break;
    case ValueType::INT:
      s += COREHelpers::jsonNumber(v.n);
      break;
    case ValueType::DOUBLE: {
      char buf[64];
      if (v.f != v.f)
        s += L"nan(ind)";
      else if (v.f == 1.0 / 0.0 || v.f == -1.0 / 0.0)
        s += L"inf";
      else {
        std::snprintf(buf, sizeof buf, "%.17g", v.f);
        s += coreCharWiden(buf);
      }
      break;
    }
    case ValueType::STRING:
      if (v.s) s += v.s;
      break;
    default:
      _corerelassert(L"false && \"unsupported type\"", kRiSrc, 92, true);
  }
  return s;
}

}  // namespace CORE

namespace COREHelpers {

JsonObject& operator+=(JsonObject& json, const CORE::RunInfoType& type) {
  json += buildRootJsonObject<CoreInt, const CoreChar*>(L"RunInfoType", L"category, name",
                                                        static_cast<CoreInt>(type.category), type.name);
  return json;
}

JsonObject& operator+=(JsonObject& json, const CORE::CoreRunInfo& info) {
  JsonObject e;
  e += info.getRunInfoType();
  e += JsonObject(L"time", info.getTimeStamp());
  const CORE::InfoValue& v = info.getInfoValue();
  switch (info.getRunInfoType().type) {
    case CORE::ValueType::BOOL:
      e += JsonObject(L"value", v.b);
      break;
    case CORE::ValueType::INT:
      e += JsonObject(L"value", v.n);
      break;
    case CORE::ValueType::DOUBLE:
      e += JsonObject(L"value", v.f);
      break;
    case CORE::ValueType::STRING:
      e += JsonObject(L"value", v.s ? v.s : L"");
      break;
    default:
      CORE::_corerelassert(L"false && \"unsupported type\"", L"core_common/core_runinfomgr", 114, true);
  }
  json += JsonObject::raw(L"RunInfo", e.getJsonString());
  return json;
}

}  // namespace COREHelpers
