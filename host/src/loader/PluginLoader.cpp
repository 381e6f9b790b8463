#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <shared_mutex>

#include "ZFN/ZFNBase.h"
#include "ZFN/ZFNClassFactory.h"
#include "ZFN/ZFNException.h"
#include "qtk/exception.h"

#include "../exec/JobPool.h"
#include "../exec/PublishedCopy.h"

namespace zfnhost {

namespace {

// Area object -> plug-in, for the execution-count callback, and the number of
// plug-ins loaded (states are cleared when the last one goes). The maps are
// never destroyed, so that a plug-in unloaded during static destruction still
// finds them. The area map is read without a lock: a change publishes a
// changed copy, and the copies replaced stay (a few per load) for readers
// still on them.
using Registry = std::map<void*, const Plugin*>;
std::shared_mutex g_registryMutex;
detail::PublishedCopy<Registry>& registry() {
  static auto* r = new detail::PublishedCopy<Registry>();
  return *r;
}

// The row of execution counters the calling thread counts in: threads take
// the slots in turn.
std::size_t countSlot() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed);
  return slot;
}
size_t g_loaded = 0;
// Plug-in objects per library handle: loading a library twice gives the same
// handle and the same callback slot, which stays installed while one is left.
std::map<void*, size_t>& handleUsers() {
  static auto* u = new std::map<void*, size_t>();
  return *u;
}

template <class F>
F resolve(void* handle, const std::string& path, const char* name, bool required) {
  dlerror();
  void* sym = dlsym(handle, name);
  if (sym == nullptr && required)
    throw LoadError(path + ": not a plug-in of the framework, export " + name + " is missing");
  F fn;
  static_assert(sizeof(fn) == sizeof(sym));
  std::memcpy(&fn, &sym, sizeof fn);
  return fn;
}

// The catalogues read ahead, by library handle (each handle kept open).
// Never destroyed, as the registry.
std::mutex& readAheadMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::map<void*, std::shared_ptr<const Plugin::ReadCatalogue>>& readAhead() {
  static auto* r = new std::map<void*, std::shared_ptr<const Plugin::ReadCatalogue>>();
  return *r;
}

}  // namespace

std::shared_ptr<const Plugin::ReadCatalogue> Plugin::readLibrary(void* handle, const std::string& path,
                                                                 ZFNIntrospectAppFuncFn introspect) {
  auto read = std::make_shared<ReadCatalogue>();
  try {
    read->entries = readCatalogue(introspect);
  } catch (const CatalogueError& e) {
    throw LoadError(path + ": " + e.what());
  }
  for (const auto& e : read->entries) {
    read->wrappers.push_back(resolve<ZFNWrapperFn>(handle, path, (e.name + "__Wrapper").c_str(), false));
    read->counts.try_emplace(e.name, read->counts.size());
  }
  return read;
}

bool Plugin::readCatalogueAhead(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(readAheadMutex());
    if (readAhead().count(handle) != 0) {
      dlclose(handle);  // read already; its first handle stays open
      return true;
    }
  }
  std::shared_ptr<const ReadCatalogue> read;
  try {
    auto introspect = resolve<ZFNIntrospectAppFuncFn>(handle, path, "IntrospectAppFunc", true);
    read = readLibrary(handle, path, introspect);
  } catch (const LoadError&) {
    dlclose(handle);
    return false;
  }
  std::lock_guard<std::mutex> lock(readAheadMutex());
  readAhead().emplace(handle, std::move(read));
  return true;
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path) {
  std::unique_ptr<Plugin> p(new Plugin());
  p->m_path = path;
  p->m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (p->m_handle == nullptr) {
    const char* err = dlerror();
    throw LoadError("cannot load " + path + ": " + (err ? err : "unknown error"));
  }
  {
    std::lock_guard<std::shared_mutex> lock(g_registryMutex);
    ++g_loaded;
    ++handleUsers()[p->m_handle];
  }
  // From here on the destructor cleans up whatever exists.
  auto create = resolve<ZFNCreateClassFactoryFn>(p->m_handle, path, "CreateZFNClassFactory", true);
  auto introspectZfn = resolve<ZFNIntrospectFn>(p->m_handle, path, "IntrospectZFN", true);
  auto introspectType = resolve<ZFNIntrospectTypeFn>(p->m_handle, path, "IntrospectZFNType", true);
  auto version = resolve<ZFNBuildVersionFn>(p->m_handle, path, "GetBuildVersionString", true);
  p->m_introspect = resolve<ZFNIntrospectAppFuncFn>(p->m_handle, path, "IntrospectAppFunc", true);
  p->m_setCallback =
      resolve<ZFNSetExecutionCountCallbackFn>(p->m_handle, path, "Set_IncrementExecutionCount_Callback", true);

  uint8_t clsid[16] = {}, iid[16] = {};
  introspectZfn(clsid, iid);
  std::memcpy(&p->m_clsid, clsid, 16);
  std::memcpy(&p->m_iid, iid, 16);
  introspectType(&p->m_type);
  const char* v = version();
  p->m_buildVersion = v ? v : "";

  void* factory = nullptr;
  if (create(p->m_clsid, ZFNClassFactory_IID, &factory) != 0 || factory == nullptr)
    throw LoadError(path + ": the plug-in refused to create its class factory");
  p->m_factory = static_cast<IZFNClassFactory_Internal*>(factory);

  void* base = nullptr;
  void* area = nullptr;
  if (p->m_factory->CreateInstance(p->m_iid, &base, &area) != 0 || base == nullptr || area == nullptr)
    throw LoadError(path + ": the class factory refused to create an area object");
  p->m_area = area;
  p->m_base = static_cast<ZFNBase*>(base);
  fillZFNBase(p->m_base);

  {
    std::lock_guard<std::mutex> lock(readAheadMutex());
    const auto ahead = readAhead().find(p->m_handle);
    if (ahead != readAhead().end()) p->m_read = ahead->second;
  }
  if (!p->m_read) p->m_read = readLibrary(p->m_handle, path, p->m_introspect);
  p->m_countLinesPerSlot = (p->m_read->counts.size() + 7) / 8;
  p->m_countLines = std::make_unique<CountLine[]>(kCountSlots * p->m_countLinesPerSlot);

  {
    std::lock_guard<std::shared_mutex> lock(g_registryMutex);
    registry().change([&](Registry& r) { r[p->m_area] = p.get(); });
  }
  p->m_setCallback(&Plugin::countExecution);
  SqlRegistry::instance().addProvider(p.get());
  // The workers start with the first plug-in, as a database host's do long
  // before its first call, so that the first call's jobs do not wait for
  // their threads to be made.
  detail::Pool::instance();
  return p;
}

Plugin::~Plugin() {
  if (m_handle == nullptr) return;
  SqlRegistry::instance().removeProvider(this);
  bool last = false, lastOfLibrary = false;
  {
    std::lock_guard<std::shared_mutex> lock(g_registryMutex);
    if (m_area) registry().change([&](Registry& r) { r.erase(m_area); });
    last = --g_loaded == 0;
    auto it = handleUsers().find(m_handle);
    if (it != handleUsers().end() && --it->second == 0) {
      handleUsers().erase(it);
      lastOfLibrary = true;
    }
  }
  if (m_setCallback && lastOfLibrary) m_setCallback(nullptr);
  if (m_factory) {
    if (m_area) m_factory->DropInstance(m_iid, &m_area);
    delete m_factory;
    m_factory = nullptr;
  }
  // States hold objects whose code lives in a plug-in: with the last plug-in
  // they go; while other plug-ins remain and states exist, the library stays
  // mapped so that no state outlives its code.
  if (last) clearStates();
  if (last || stateCount() == 0) dlclose(m_handle);
  m_handle = nullptr;
}

void Plugin::countExecution(void* area, const char* name) {
  const Plugin* p = nullptr;
  {
    const Registry& areas = registry().read();
    auto it = areas.find(area);
    if (it != areas.end()) p = it->second;
  }
  if (p == nullptr) return;
  const std::string_view key = name ? name : "";
  auto it = p->m_read->counts.find(key);
  if (it != p->m_read->counts.end()) {
    p->slotCounter(countSlot() % kCountSlots, it->second).fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::lock_guard<std::mutex> lock(p->m_countMutex);
  ++p->m_otherCounts.try_emplace(std::string(key), 0).first->second;
}

uint64_t Plugin::executionCount(const std::string& name) const {
  auto it = m_read->counts.find(name);
  if (it != m_read->counts.end()) {
    uint64_t count = 0;
    for (std::size_t slot = 0; slot < kCountSlots; ++slot)
      count += slotCounter(slot, it->second).load(std::memory_order_relaxed);
    return count;
  }
  std::lock_guard<std::mutex> lock(m_countMutex);
  auto other = m_otherCounts.find(name);
  return other == m_otherCounts.end() ? 0 : other->second;
}

void Plugin::setExecutionCountCallback(ZFNExecutionCountCallback cb) const { m_setCallback(cb); }

void Plugin::restoreExecutionCounting() const { m_setCallback(&Plugin::countExecution); }

const CatalogueEntry* Plugin::find(const std::string& name) const {
  // The plug-in's own lookup by name; its index selects the row read at load.
  const char* text = name.c_str();
  uint16_t outIndex = 0, rowCount = 0, propCount = 0;
  ZFNParamFn paramFn = nullptr;
  ZFNPropFn propFn = nullptr;
  int32_t hostAttr = 0, sigKind = 0;
  const char* tag = nullptr;
  m_introspect(0, &text, 0, &outIndex, &rowCount, &paramFn, &hostAttr, &sigKind, &propCount, &propFn, &tag);
  if (paramFn == nullptr) return nullptr;
  for (const auto& e : m_read->entries)
    if (e.index == outIndex && e.name == name) return &e;
  for (const auto& e : m_read->entries)
    if (e.name == name) return &e;
  return nullptr;
}

ZFNWrapperFn Plugin::wrapper(const std::string& name) const {
  std::string sym = name + "__Wrapper";
  return resolve<ZFNWrapperFn>(m_handle, m_path, sym.c_str(), false);
}

CallOutcome Plugin::call(const std::string& name, CallArgs& args) const {
  CallOutcome out;
  const CatalogueEntry* entry = find(name);
  if (entry == nullptr) {
    out.status = CallOutcome::Status::NotFound;
    out.message = "no function " + name + " in " + m_path;
    return out;
  }
  ZFNWrapperFn fn = m_read->wrappers[static_cast<size_t>(entry - m_read->entries.data())];
  if (fn == nullptr) {
    out.status = CallOutcome::Status::NoWrapper;
    out.message = m_path + " has no export " + name + "__Wrapper";
    return out;
  }
  auto fail = [&](const char* kind, std::string message) {
    out.status = CallOutcome::Status::Failed;
    out.kind = kind;
    out.message = message.empty() ? std::string("the function failed without a message") : std::move(message);
  };
  try {
    out.result = fn(m_area, args.argv(), static_cast<int32_t>(args.size()));
    if (out.result != 0) {
      out.status = CallOutcome::Status::Refused;
      out.message = name + " refused the call: " + std::to_string(args.size()) + " arguments given (result " +
                    std::to_string(out.result) + ")";
    }
  } catch (const tulm::ZFNTech::ZFNBaseException2& e) {
    fail("framework", e.what() ? e.what() : "");
  } catch (const qtk::exception& e) {
    fail("qtk", e.what());
  } catch (const std::exception& e) {
    fail("std", e.what());
  } catch (...) {
    fail("unknown", "the function raised an exception of an unknown type");
  }
  return out;
}

}  // namespace zfnhost
