// The options of one call, shared by the call command and the lines of run.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <string>

#include "Commands.h"

namespace zfncall {

const char* callDescription() {
  return "Call a function. Input tables come from CSV files (\"-\": standard input): the first row is the "
         "header, a column may be typed as NAME:INTEGER, NAME:DOUBLE, NAME:VARCHAR, NAME:BIGINT or "
         "NAME:GEOMETRY (cells \"POINT (x y)\" or \"POINT EMPTY\"; else the type is inferred from its cells and the "
         "catalogue's column types), an empty cell is NULL, "
         "\"\" is the empty text. A parameter table may be left out when no parameter describe shows "
         "required, unless the function refuses one without rows (describe's notes say which). Output tables get the "
         "layout their catalogue rows give (derived from the inputs) "
         "unless --layout declares one; each is written as CSV with typed headers (doubles in their "
         "shortest exact form, NULL as an empty cell) to its --out file (\"-\": standard output, then "
         "nothing else goes there). Without any --out every output is printed after a line \"# NAME\". "
         "A parameter row zfncall knows to be wrong (a name describe does not list, ...) is warned about on "
         "standard error. A call runs until its outputs are written, its --timeout passes, or SIGINT or SIGTERM "
         "stop it: then it ends within a second with exit code 1 (the function's cancel error, or a line that it "
         "was stopped while its outputs were written), and no --out file is written.";
}

const char* const kTimeoutHelp =
    "Seconds after which the call is cancelled (0: no limit). SIGINT (Ctrl-C) and SIGTERM cancel it too; a "
    "second one ends zfncall at once. A cancelled call ends with the function's cancel error (\"User "
    "canceled\") and exit code 1, and leaves every --out file as it was; one whose outputs are still being "
    "written then stops with exit code 1 too, every --out file as it was";

namespace {

// "1048576", "512M", "2G", "1.5G" (K, M, G and T 1024-based, an optional B or
// iB after them): the bytes, or false for another text or 0.
bool parseSize(const std::string& text, uint64_t& bytes) {
  size_t end = 0;
  double v = 0;
  try {
    v = std::stod(text, &end);
  } catch (...) {
    return false;
  }
  std::string unit = text.substr(end);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  double scale = 1;
  if (!unit.empty() && std::string("KMGT").find(unit[0]) != std::string::npos) {
    scale = std::pow(1024.0, 1 + static_cast<double>(std::string("KMGT").find(unit[0])));
    unit.erase(0, 1);
    if (unit == "IB" || unit == "B") unit.clear();
  } else if (unit == "B") {
    unit.clear();
  }
  const double b = v * scale;
  if (!unit.empty() || !std::isfinite(b) || b < 1 || b >= 1.8e19) return false;
  bytes = static_cast<uint64_t>(b);
  return true;
}

}  // namespace

void addMemoryLimitOption(CLI::App& app, uint64_t& bytes, const char* help) {
  app.add_option_function<std::string>(
         "--memory-limit",
         [&bytes](const std::string& text) {
           if (!parseSize(text, bytes)) throw CLI::ValidationError("--memory-limit", "a size is needed, not " + text);
         },
         help)
      ->type_name("SIZE");
}

void addReportOptions(CLI::App& app, CallOptions& co, const char* what) {
  app.add_option("--jobs", co.jobsFile,
                 std::string("Write ") + what +
                     " job list to FILE as CSV: CONTEXT, METHOD, DETAILS of every job the host's job "
                     "contexts were given, one row per job in the order they were added")
      ->type_name("FILE");
  app.add_option("--allocators", co.allocatorsFile,
                 std::string("Write ") + what +
                     " allocator report to FILE as CSV: PATH (from GlobalAllocator down), NAME, "
                     "PEAK_BYTES (the most the node held, its children included) and END_BYTES (what it "
                     "held when it ended, or holds when the call has ended) of every allocator node "
                     "made, in the order they were made")
      ->type_name("FILE");
}

void addCallOptions(CLI::App& call, CallOptions& co) {
  call.add_option("LIB", co.lib, "Path of the plug-in library")->required();
  call.add_option("FUNCTION", co.fn, "Catalogue name of the function")->required();
  call.add_option("--in", co.ins,
                  "Input table or column: NAME=file.csv (NAME as in the catalogue; for a column "
                  "parameter \"NAME/PARAMETER\" also PARAMETER; a column is the file's column "
                  "of that name, or its only column); \"-\" reads standard input")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call.add_option("--columns", co.columnsFile,
                  "CSV file whose columns supply every input column parameter not given with "
                  "--in, by name");
  call.add_option("--out", co.outs, "Output table: NAME=file.csv (\"-\": standard output)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call.add_flag("--print-all", co.printAll, "Also print the outputs not given with --out");
  call.add_option("--layout", co.layouts,
                  "Layout of a table: NAME=\"COL TYPE, ...\" (INTEGER, DOUBLE, VARCHAR(n), "
                  "BIGINT, TIMESTAMP, GEOMETRY)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call.add_option("--scalar", co.scalars, "Scalar parameter: NAME=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call.add_option("--register", co.registered,
                  "Table that SQL calls and partition runs of the function can name: "
                  "SCHEMA.TABLE[:COLUMN]=file.csv (split into partitions by COLUMN's values)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call.add_flag("--quiet,-q", co.quiet, "No warnings and no progress line");
  call.add_flag("--progress", co.progress, "Show the progress line also when standard error is not a terminal");
  call.add_option("--progress-after", co.progressAfter, "Seconds before the progress line appears (2)")
      ->check(CLI::NonNegativeNumber);
  call.add_option("--timeout", co.timeout, kTimeoutHelp)
      ->check(CLI::Validator(
          [](std::string& text) {
            double v = 0;
            return CLI::detail::lexical_cast(text, v) && std::isfinite(v)
                       ? std::string()
                       : "a number of seconds is needed, not " + text;
          },
          "SECONDS"))
      ->check(CLI::NonNegativeNumber);
  addMemoryLimitOption(call, co.memoryLimit,
                       "The most memory the call may take: bytes, or a number with K, M, G or T (1024-based), "
                       "e.g. 2G (default: what the process can take). A call whose sizes need more is refused "
                       "with the function's memory error before it takes them");
  addReportOptions(call, co, "the call's");
  // The calls of a batch add to the batch's report files.
  call.add_flag("--add-to-jobs", co.addToJobs)->group("");
  call.add_flag("--add-to-allocators", co.addToAllocators)->group("");
}

}  // namespace zfncall
