// Run information: typed, time-stamped values recorded per session (session
// singleton 12), passed at once to the observers of their category and
// condensed into one performance value per type (latest, sum, max, min).
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <vector>
#include <chrono>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreIdentifier.h"
#include "core_common/CoreJson.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreObserver.h"
#include "core_common/CoreSingleton.h"

namespace CORE {

enum class ValueType : int { BOOL = 0, INT = 1, DOUBLE = 2, STRING = 3 };

// Categories: 1 progress, 2 latest, 3 summed, 4 maximum, 5 minimum,
// 7 to 20 statistics groups of calling applications, 21 solution-status flags.
enum Category : int {
  RI_PROGRESS = 1,
  RI_PERF_LATEST = 2,
  RI_PERF_SUM = 3,
  RI_PERF_MAX = 4,
  RI_PERF_MIN = 5,
  RI_SOLUTION_STATUS = 21
};
inline bool isPerformanceRunInfoCategory(Category c) { return c >= 2 && c <= 5; }

struct RunInfoType {
  const Category category;
  const ValueType type;
  const CoreChar* const name;
  bool operator==(const RunInfoType& o) const;
};

struct RunInfoTypePointerComp {
  bool operator()(const RunInfoType* a, const RunInfoType* b) const;
};

union InfoValue {
  bool b;
  CoreInt n;
  CoreDouble f;
  const CoreChar* s;
};

class CoreRunInfo {
public:
  CoreRunInfo(const RunInfoType& t, bool v, CoreInt ts);
  CoreRunInfo(const RunInfoType& t, CoreInt v, CoreInt ts);
  CoreRunInfo(const RunInfoType& t, CoreDouble v, CoreInt ts);
  CoreRunInfo(const RunInfoType& t, const CoreChar* v, CoreInt ts);
  const RunInfoType& getRunInfoType() const { return *m_runInfoType; }
  const InfoValue& getInfoValue() const { return m_value; }
  CoreInt getTimeStamp() const { return m_timestamp; }

private:
  const RunInfoType* m_runInfoType;
  InfoValue m_value;
  CoreInt m_timestamp;
};

using RunInfoVector = std::vector<CoreRunInfo>;

class CoreRunInformationManager : public SessionSingleton<12> {
public:
  CoreRunInformationManager();
  ~CoreRunInformationManager() override = default;
  CORE_MEMMGR_OPERATORS

  void add(const RunInfoType& t, bool v);
  void add(const RunInfoType& t, CoreInt v);
  void add(const RunInfoType& t, CoreDouble v);
  void add(const RunInfoType& t, CoreIdentifier idValue);
  void add(const RunInfoType& t, const CoreChar* pcValue);
  void addAndNotify(CoreRunInfo& info);
  void notify(const CoreRunInfo& info) const;
  CoreInt getCurrentTimestamp() const;

  void attach(TypedObserver<CoreRunInfo>& o, Category c);
  void detach(TypedObserver<CoreRunInfo>& o, Category c);
  void detach(TypedObserver<CoreRunInfo>& o);

  RunInfoVector getAllRunInfos() const;
  RunInfoVector getAllRunInfosForCategory(Category c) const;
  // Performance queries take the journal's lock, so they may run while other
  // threads record.
  CoreInt getPerformanceRunInfoValue(const RunInfoType& t, CoreInt nDefault) const;
  CoreDouble getPerformanceRunInfoValue(const RunInfoType& t, CoreDouble fDefault) const;
  const CoreChar* getPerformanceRunInfoValue(const RunInfoType& t, const CoreChar* pcDefault) const;
  bool getPerformanceRunInfoValue(const RunInfoType& t, bool bDefault) const;
  void clearRunInfosAndStoredIdentifiers();

private:
  mutable CoreMutex m_lock;
  RunInfoVector m_runInfos;
  std::set<CoreIdentifier> m_storedIdentifiers;
  std::map<Category, std::vector<TypedObserver<CoreRunInfo>*>> m_observers;
  std::chrono::steady_clock::time_point m_startTimestamp;
};

std::wostream& operator<<(std::wostream& os, const CoreRunInfo& info);
CoreString& operator<<(CoreString& s, const CoreRunInfo& info);

}  // namespace CORE

namespace COREHelpers {
JsonObject& operator+=(JsonObject& json, const CORE::RunInfoType& type);
JsonObject& operator+=(JsonObject& json, const CORE::CoreRunInfo& info);
}  // namespace COREHelpers

// The predefined run-information types (ri_..., riAdd_..., riMax_..., riMin_...,
// riSOP_..., riRME_..., riJOX_...), generated from core_common/data/run_info_types.tsv.
#include "CoreRunInfoTypes.h"
