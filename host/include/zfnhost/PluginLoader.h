// The calling side of the framework: loads a plug-in through its exported
// protocol, reads its catalogue, creates one area object and calls catalogue
// functions through their "<NAME>__Wrapper" exports with host cells.
//
// Cells: each argument of a call is one cell of a CallArgs. A table cell owns
// one reference on its table; after a normal return an output cell holds the
// table the function left in it (with the one reference), after an exception
// every cell is as it was. CallArgs drops the references its cells own when it
// is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZFN/ZFNCatalog.h"
#include "ZFN/ZFNID.h"
#include "zfnhost/Catalogue.h"
#include "zfnhost/Export.h"

class IZFNClassFactory_Internal;
class ZFNBase;
namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace zfnhost {

// A plug-in that cannot be loaded: missing file, missing export, refused
// factory or instance, malformed catalogue.
class ZFNHOST_API LoadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The argument cells of one call.
class ZFNHOST_API CallArgs {
public:
  CallArgs();
  ~CallArgs();
  CallArgs(const CallArgs&) = delete;
  CallArgs& operator=(const CallArgs&) = delete;

  // A table cell; it takes over one reference of the caller on `table`
  // (which may be null: an output cell without a table).
  size_t addTable(KoltCommonObjects::InternalTable* table);
  // A text scalar; the cell points to a host text holding `text`.
  size_t addText(const std::string& text);
  // A column cell; it takes over one reference of the caller.
  size_t addColumn(KoltCommonObjects::ColumnBase* column);
  // An integer scalar held in the cell itself.
  size_t addInt(int32_t value);
  // A scalar output: the cell holds a pointer to the host's int slot.
  size_t addIntOut(int32_t initial = 0);

  size_t size() const { return m_cells.size(); }
  // Current content of a table cell (after a call: the output's table).
  KoltCommonObjects::InternalTable* table(size_t k) const;
  // The value of an int cell, or the slot of an int output cell.
  int32_t intValue(size_t k) const;
  // The argument array handed to a wrapper: element k points to cell k.
  void** argv();

private:
  enum class Kind { Table, Text, Column, Int, IntOut };
  struct Cell {
    Kind kind;
    void* ptr = nullptr;  // the cell's content (table, text, column, int slot)
    int32_t value = 0;    // Int: the value; IntOut: the slot
  };
  std::deque<Cell> m_cells;  // stable addresses
  std::vector<void*> m_argv;
  struct Texts;
  std::unique_ptr<Texts> m_texts;
};

// Result of one call.
struct CallOutcome {
  enum class Status {
    Ok,         // wrapper returned 0
    Refused,    // wrapper returned 1 (argument count)
    Failed,     // the function raised an exception
    NotFound,   // no catalogue entry of that name
    NoWrapper,  // the entry has no "<NAME>__Wrapper" export
  };
  Status status = Status::Ok;
  int result = 0;       // the wrapper's result where it returned
  std::string kind;     // exception kind: "framework", "qtk", "std", "unknown"
  std::string message;  // the error message (what())
  bool ok() const { return status == Status::Ok; }
};

class ZFNHOST_API Plugin {
public:
  // Opens the library (RTLD_NOW | RTLD_LOCAL), checks the protocol exports,
  // creates the factory and one area object, fills its ZFNBase and reads the
  // whole catalogue. Throws LoadError.
  static std::unique_ptr<Plugin> load(const std::string& path);
  // Reads the catalogue of the library at `path` (and resolves its wrapper
  // exports) now, once, for every later load of that library in this process
  // and in the processes forked from it, which then share what it read
  // instead of reading it again. The library stays mapped. False (and nothing
  // kept) where the library does not load or its catalogue does not read: a
  // load then reads it and reports why.
  static bool readCatalogueAhead(const std::string& path);
  // Drops the area object, deletes the factory and closes the library.
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& path() const { return m_path; }
  const std::string& buildVersion() const { return m_buildVersion; }
  uint8_t pluginType() const { return m_type; }
  const ZFNID& classId() const { return m_clsid; }
  const ZFNID& interfaceId() const { return m_iid; }
  void* area() const { return m_area; }
  ZFNBase* zfnBase() const { return m_base; }

  const std::vector<CatalogueEntry>& catalogue() const { return m_read->entries; }
  // Entry of that exact name, found through the plug-in's own lookup by name;
  // null when there is none.
  const CatalogueEntry* find(const std::string& name) const;
  // The entry's wrapper export, or null.
  ZFNWrapperFn wrapper(const std::string& name) const;

  // Calls the entry's wrapper with the cells and reports how it ended. Never
  // throws for a failure of the function.
  CallOutcome call(const std::string& name, CallArgs& args) const;

  // How often the plug-in's wrappers reported an execution of `name` through
  // the execution-count callback the loader installs.
  uint64_t executionCount(const std::string& name) const;
  // Installs another execution-count callback (null: none); the loader's own
  // counting stops until restoreExecutionCounting().
  void setExecutionCountCallback(ZFNExecutionCountCallback cb) const;
  void restoreExecutionCounting() const;

  // What a load reads of the library: its catalogue, the wrapper export of
  // each entry and the index of each name's counter. Never changed once read,
  // so that the loads of a library can share one (readCatalogueAhead).
  struct ReadCatalogue {
    std::vector<CatalogueEntry> entries;
    std::vector<ZFNWrapperFn> wrappers;  // of the entries, in their order
    std::map<std::string, std::size_t, std::less<>> counts;
  };

private:
  Plugin() = default;
  static void countExecution(void* area, const char* name);

  std::string m_path;
  void* m_handle = nullptr;
  IZFNClassFactory_Internal* m_factory = nullptr;
  void* m_area = nullptr;
  ZFNBase* m_base = nullptr;
  ZFNID m_clsid{};
  ZFNID m_iid{};
  uint8_t m_type = 0;
  std::string m_buildVersion;
  ZFNIntrospectAppFuncFn m_introspect = nullptr;
  ZFNSetExecutionCountCallbackFn m_setCallback = nullptr;
  static std::shared_ptr<const ReadCatalogue> readLibrary(void* handle, const std::string& path,
                                                          ZFNIntrospectAppFuncFn introspect);
  std::shared_ptr<const ReadCatalogue> m_read;
  // Counters of the catalogue's names, made at load and counted without a
  // lock: the index of each name's counter (m_read's counts), and kCountSlots rows of counters
  // (a thread counts in its slot's row, on cache lines no other row shares;
  // a count is the sum over the rows). Other names are counted in
  // m_otherCounts under m_countMutex.
  static constexpr std::size_t kCountSlots = 16;
  struct alignas(64) CountLine {
    std::atomic<uint64_t> counts[8];
  };
  std::size_t m_countLinesPerSlot = 0;
  std::unique_ptr<CountLine[]> m_countLines;  // kCountSlots rows of m_countLinesPerSlot lines
  std::atomic<uint64_t>& slotCounter(std::size_t slot, std::size_t index) const {
    return m_countLines[slot * m_countLinesPerSlot + index / 8].counts[index % 8];
  }
  mutable std::mutex m_countMutex;
  mutable std::map<std::string, uint64_t, std::less<>> m_otherCounts;
};

}  // namespace zfnhost
