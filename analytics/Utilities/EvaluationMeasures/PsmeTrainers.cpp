/*
 * Keeps one map from names to trainers, with each access made under one mutex.
 */
#include "Utilities/EvaluationMeasures/PsmeTrainers.h"

#include <map>
#include <mutex>

namespace ZFN_KIB {

namespace {
// Function-local statics are built on first use, so registrations during static initialization
// find them ready.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, PsmeTrainer>& registry() {
  static std::map<std::string, PsmeTrainer> r;
  return r;
}
}  // namespace

bool registerPsmeTrainer(const std::string& name, PsmeTrainer trainer) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry()[name] = std::move(trainer);
  return true;
}

bool unregisterPsmeTrainer(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex());
  return registry().erase(name) != 0;
}

// Returns a copy, so the caller runs the trainer after the lock is released.
PsmeTrainer findPsmeTrainer(const std::string& name) {
  std::lock_guard<std::mutex> lock(registryMutex());
  const auto it = registry().find(name);
  return it == registry().end() ? PsmeTrainer() : it->second;
}

}  // namespace ZFN_KIB
