// The registry behind the host's SQL stand-in and partition runner: which
// schema-qualified names denote which in-memory tables (each kept as one or
// more partitions), and which loaded plug-ins serve procedure calls and
// partition runs (their catalogue entries, found by name or by the
// ANY_PROCEDURE_NAME property).
//
// One registry per process (instance()). Every component that resolves a
// table name or runs an entry on behalf of SQL (the EAPI callable statement,
// the KoltAPI temporary tables, the ZFNBase partition-runner slots, zfncall's
// registered tables) goes through it; there is no second table map.
//
// Names are kept as given (quoted identifiers unquoted, doubled quotes
// undone); lookups compare them byte for byte. Tables are held by reference:
// registering takes one reference on every partition, dropping or replacing
// gives it back. All operations are safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <qtk/smartptr_handle.h>

#include "zfnhost/Export.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace zfnhost {

class Plugin;
struct CatalogueEntry;

using TableRef = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;

// A registered table: its partitions in partition order (one for a table that
// is not partitioned).
struct ZFNHOST_API RegisteredTable {
  std::string schema;
  std::string name;
  std::vector<TableRef> partitions;
  // All partitions' rows in one new table (the first partition's columns);
  // the caller owns one reference.
  KoltCommonObjects::InternalTable* whole() const;
};

class ZFNHOST_API SqlRegistry {
public:
  static SqlRegistry& instance();

  // Registers schema.name (replacing an earlier registration of the name).
  // Every partition must have the first one's column count.
  void registerTable(const std::string& schema, const std::string& name,
                     const std::vector<KoltCommonObjects::InternalTable*>& partitions);
  // One table split into partitions by the text of column `partitionColumn`
  // (partitions in order of first appearance); npos: one partition.
  void registerPartitioned(const std::string& schema, const std::string& name,
                           const KoltCommonObjects::InternalTable* table, size_t partitionColumn);
  // False when the name is not registered.
  bool dropTable(const std::string& schema, const std::string& name);
  // A copy of the registration (partitions referenced), or null.
  std::shared_ptr<const RegisteredTable> find(const std::string& schema, const std::string& name) const;
  // Removes every table (providers stay).
  void clearTables();
  size_t tableCount() const;
  // The schemas that hold a table of that name, in registration order.
  std::vector<std::string> schemasOf(const std::string& name) const;

  // Plug-ins that serve calls; the loader adds each plug-in it loads and
  // removes it before unloading.
  void addProvider(const Plugin* plugin);
  void removeProvider(const Plugin* plugin);
  // The provider with an entry of that catalogue name, or of that
  // ANY_PROCEDURE_NAME; null when none. `entry` receives the entry.
  const Plugin* providerOfEntry(const std::string& name, const CatalogueEntry*& entry) const;
  const Plugin* providerOfProcedure(const std::string& procedure, const CatalogueEntry*& entry) const;

private:
  SqlRegistry() = default;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<const RegisteredTable>> m_tables;
  std::vector<const Plugin*> m_providers;
};

// Runs `entry` of `plugin` once per partition: run k gets partition k as its
// first table argument, then `inputs` (the same tables for every run), then
// one fresh output table per output parameter (layout derived from the
// catalogue and the run's inputs, or the columns of `outputTemplates[j]` when
// given). Runs go to the host's job executor; when all have ended, the
// output rows of every run are appended to `results[j]` in partition order
// (a column of a result that the runs' columns end before grows only as far
// as they hold cells: the cells after read as NULL all the same).
// `beforeRun(k)` runs on the job's thread before partition k's call (the
// partition runner records the partition number there). The first failure
// is thrown as qtk::exception carrying the function's message.
ZFNHOST_API void runEntryPerPartition(const Plugin& plugin, const CatalogueEntry& entry,
                                      const std::vector<TableRef>& partitions,
                                      const std::vector<KoltCommonObjects::InternalTable*>& inputs,
                                      const std::vector<KoltCommonObjects::InternalTable*>& outputTemplates,
                                      const std::vector<KoltCommonObjects::InternalTable*>& results,
                                      const std::function<void(size_t)>& beforeRun = {});

// Appends the rows of `from` to `to` (columns by position; missing columns
// of `to` are left as they are).
ZFNHOST_API void appendRows(KoltCommonObjects::InternalTable* to, const KoltCommonObjects::InternalTable* from);

// Registers a CSV file (typed header as for the calling side) under a name
// "SCHEMA.TABLE" or "SCHEMA.TABLE:COLUMN", the second split into partitions
// by the text of COLUMN. Throws std::runtime_error (or the CSV reader's
// error) with a readable message.
ZFNHOST_API void registerCsvTable(const std::string& spec, const std::string& file);

// SQL identifier check: a plain identifier (a letter or underscore, then
// letters, digits, underscores, "#" or "$") or one complete quoted identifier
// ("..." with every inner quote doubled). `unquoted` receives the name.
ZFNHOST_API bool parseSqlIdentifier(const std::string& text, std::string& unquoted);

}  // namespace zfnhost
