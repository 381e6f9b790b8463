// The zfncall commands; each returns the exit code or throws UsageError.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
}
namespace zfnhost {
class Plugin;
struct CatalogueEntry;
}  // namespace zfnhost

namespace zfncall {

struct KeptState;

int cmdList(const std::string& lib, bool built);
int cmdDescribe(const std::string& lib, const std::vector<std::string>& fns, bool raw);
int cmdTopics(const std::string& lib);

struct CallOptions {
  std::string lib, fn;
  std::vector<std::string> ins, outs, layouts, scalars;
  std::vector<std::string> registered;  // SCHEMA.TABLE[:COLUMN]=file.csv for SQL calls and partition runs
  std::string columnsFile;
  bool quiet = false;            // no warnings, no progress line
  bool printAll = false;         // print the outputs not given with --out
  bool progress = false;         // the progress line also when standard error is no terminal
  double progressAfter = 2.0;    // seconds before the progress line appears
  double timeout = 0;            // seconds after which the call is cancelled (0: no limit)
  uint64_t memoryLimit = 0;      // bytes the call may take (--memory-limit; 0: what the process can take)
  std::string jobsFile;          // the call's job list as CSV (--jobs; empty: none)
  std::string allocatorsFile;    // the call's allocator report as CSV (--allocators; empty: none)
  bool addToJobs = false;        // add to the --jobs file instead of replacing it (the calls of run and batch)
  bool addToAllocators = false;  // the same for the --allocators file
  bool stdinTaken = false;       // standard input carries the calls of run (no "-" for a file)
  // The model states the calls before this one made (run), by state id; none: only this call's.
  std::map<std::string, KeptState>* kept = nullptr;
};
// The call command's description and options (also those of each line of run).
const char* callDescription();
void addCallOptions(CLI::App& call, CallOptions& co);
// The --memory-limit option (a size: bytes, or a number with K, M, G or T, 1024-based).
void addMemoryLimitOption(CLI::App& app, uint64_t& bytes, const char* help);
// The --jobs and --allocators options; `what` says whose jobs and nodes the
// files get ("the call's", "every call's").
void addReportOptions(CLI::App& app, CallOptions& co, const char* what);
// One call; with `plugin` on that loaded library instead of loading o.lib.
int cmdCall(const CallOptions& o, zfnhost::Plugin* plugin = nullptr);
// The calls of a file (or of standard input, "-"), one per line, in one
// process: each library is loaded once, so states and files carry over.
// `defaults` gives the options every line starts from (--quiet, --progress).
int cmdRun(const std::string& file, const CallOptions& defaults);
// The words of a line of run or batch as a POSIX shell splits them.
std::vector<std::string> shellWords(const std::string& line);
// The calls of a file (or of standard input, "-"), one per line after the
// files of its standard output and error, each in a child process forked
// after its library is loaded; "NUMBER EXIT" per call on standard output.
// `defaults` gives the report files every call adds to (--jobs, --allocators)
// unless its line names its own.
int cmdBatch(const std::string& file, const CallOptions& defaults = {});
// zfncall's command line (main's; a batch's child runs its call through it).
int commandLine(int argc, char** argv);

// Whether a documented default lies in the documented valid values
// ("[0,1)", "(0,+INF)", "{0,1,2}", "{'A','B'}").
enum class DefaultCheck { Inside, Outside, Unknown };
DefaultCheck checkDefault(const std::string& defaultText, const std::string& valid);
// The input of the function that takes a table under the second name `alias`
// (another entry's name for it, data/pairs.tsv), empty when none.
std::string pairedInputName(const std::string& stem, const std::string& function, const std::string& alias);
// Whether the function reads a parameter its documentation does not list
// (data/accepts.tsv's "undocumented" rows).
bool readsUndocumentedParameter(const std::string& stem, const std::string& function, const std::string& name);
// The parameters the function reads that its documentation does not list, with the
// value column it reads each from (1 INTARGS, 2 DOUBLEARGS, 3 STRINGARGS; 0 for more
// than one), as describe lists them.
std::vector<std::pair<std::string, int>> undocumentedParametersRead(const std::string& stem,
                                                                    const std::string& function);
// The parameters a call must give: the documented required ones less those the function
// runs without (data/accepts.tsv's "optional" rows, or "optional-with" beside "required-with":
// required only with another parameter's value), and the documented optional ones it fails
// without ("needed" rows of value "-"), as describe's header lines show them and as a call
// missing its parameter table names them.
std::vector<std::string> requiredParameters(const std::string& stem, const zfnhost::CatalogueEntry& e);
// The column types the function takes in input table `table` where they differ from its
// catalogue rows, as a pattern ("[IS][ID]": data/codes.tsv's "columns" row); empty when none.
std::string takenColumns(const std::string& stem, const std::string& function, const std::string& table);
// The default the function applies to a parameter: data/codes.tsv's "default" row, else its
// documented default; empty when neither gives one.
std::string appliedDefault(const std::string& stem, const zfnhost::CatalogueEntry& e, const std::string& name);
// The valid values of a parameter as describe's header line shows them (those the function
// applies where codes.tsv gives them, else the documented ones); empty when none are shown.
std::string shownValidValues(const std::string& stem, const zfnhost::CatalogueEntry& e, const std::string& name);
// Compiles the function pattern of every row of data/codes.tsv, data/pairs.tsv and the listed
// layouts (matchesPattern keeps them), and sorts the rows of data/accepts.tsv by function: zfncall
// batch does it once before its first fork, where each call's child compiled them again for itself
// (a tenth of a call under the sanitizers).
void compileFunctionPatterns();
// The note of data/codes.tsv on a parameter of the function (a row with code
// "-"), empty when none.
std::string parameterNote(const std::string& stem, const std::string& function, const std::string& name);
// Every note of data/codes.tsv on the function's parameters and tables: name and note.
std::vector<std::pair<std::string, std::string>> parameterNotes(const std::string& stem, const std::string& function);
// The value column (1 INTARGS, 2 DOUBLEARGS, 3 STRINGARGS) the function reads
// a parameter from: data/accepts.tsv's "reads" row, else its documented type;
// 0 when neither says.
int readValueColumn(const std::string& stem, const std::string& function, const std::string& name,
                    const std::string& dataType);
// The value columns (bits 1 INTARGS, 2 DOUBLEARGS, 4 STRINGARGS) a function reads one row of a
// parameter from where it reads more than one (data/accepts.tsv's "INTARGS/DOUBLEARGS": a
// season's position and its starting value); 0 where it reads one column or none is known.
int valueColumnsReadTogether(const std::string& stem, const std::string& function, const std::string& name);

}  // namespace zfncall
