// zfncall: the command-line host. Loads a plug-in through its exported
// protocol, lists and describes its catalogue, and calls a catalogue function
// on tables read from CSV files.
//
// Exit codes: 0 success; 1 the function reported an error (message on
// stderr); 2 usage, library or input-file errors.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Common.h"
#include "qtk/exception.h"
#include "zfnhost/Observe.h"

using namespace zfncall;

namespace {

const char* kVersion = "zfncall 1.1";

// The top-level usage (App::help would show a parsed command's instead).
int usage(CLI::App& app, std::ostream& out, int code) {
  out << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CLI::App app{
      "zfncall: loads a plug-in of the function framework, lists and describes its "
      "catalogue, and calls a function on CSV tables.\n"
      "Exit codes: 0 success, 1 the function reported an error, 2 usage or input errors.",
      "zfncall"};
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "Print the version and exit");

  std::string lib, fn;
  bool raw = false, built = false;
  CallOptions co;

  auto* list = app.add_subcommand("list", "List the catalogue: index, name, input and output tables");
  list->add_option("LIB", lib, "Path of the plug-in library")->required();
  list->add_flag("--built", built,
                 "Also show which entries are built: each is called once with empty inputs in a child "
                 "process, and an entry that answers \"not available in this build\" is not");

  auto* describe = app.add_subcommand("describe",
                                      "Describe one function: its tables under the names --in and --out take, their "
                                      "columns in words, the parameter table's header and the documented parameters");
  describe->add_option("LIB", lib, "Path of the plug-in library")->required();
  describe->add_option("FUNCTION", fn, "Catalogue name of the function")->required();
  describe->add_flag("--raw", raw, "Also print every property pair verbatim");

  auto* topics = app.add_subcommand("topics", "List the trace topics a plug-in registers (for ZFN_TRACE)");
  topics->add_option("LIB", lib, "Path of the plug-in library")->required();

  auto* help = app.add_subcommand("help", "Print this usage, or a command's");
  std::string helpFor;
  help->add_option("COMMAND", helpFor, "Command to explain");

  auto* call = app.add_subcommand(
      "call",
      "Call a function. Input tables come from CSV files (\"-\": standard input): the first row is the "
      "header, a column may be typed as NAME:INTEGER, NAME:DOUBLE, NAME:VARCHAR, NAME:BIGINT or "
      "NAME:GEOMETRY (cells \"POINT (x y)\" or \"POINT EMPTY\"; else the type is inferred from its cells and the "
      "catalogue's column types), an empty cell is NULL, "
      "\"\" is the empty text. A parameter table may be left out when every documented parameter is "
      "optional. Output tables get the layout their catalogue rows give (derived from the inputs) "
      "unless --layout declares one; each is written as CSV with typed headers (doubles in their "
      "shortest exact form, NULL as an empty cell) to its --out file (\"-\": standard output, then "
      "nothing else goes there). Without any --out every output is printed after a line \"# NAME\". "
      "Parameter names the function does not document are warned about on standard error.");
  call->add_option("LIB", co.lib, "Path of the plug-in library")->required();
  call->add_option("FUNCTION", co.fn, "Catalogue name of the function")->required();
  call->add_option("--in", co.ins,
                   "Input table or column: NAME=file.csv (NAME as in the catalogue; for a column "
                   "parameter \"NAME/PARAMETER\" also PARAMETER; a column is the file's column "
                   "of that name, or its only column); \"-\" reads standard input")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_option("--columns", co.columnsFile,
                   "CSV file whose columns supply every input column parameter not given with "
                   "--in, by name");
  call->add_option("--out", co.outs, "Output table: NAME=file.csv (\"-\": standard output)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_flag("--print-all", co.printAll, "Also print the outputs not given with --out");
  call->add_option("--layout", co.layouts,
                   "Layout of a table: NAME=\"COL TYPE, ...\" (INTEGER, DOUBLE, VARCHAR(n), "
                   "BIGINT, TIMESTAMP, GEOMETRY)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_option("--scalar", co.scalars, "Scalar parameter: NAME=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_option("--register", co.registered,
                   "Table that SQL calls and partition runs of the function can name: "
                   "SCHEMA.TABLE[:COLUMN]=file.csv (split into partitions by COLUMN's values)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  call->add_flag("--quiet,-q", co.quiet, "No warnings and no progress line");
  call->add_flag("--progress", co.progress, "Show the progress line also when standard error is not a terminal");
  call->add_option("--progress-after", co.progressAfter, "Seconds before the progress line appears (2)")
      ->check(CLI::NonNegativeNumber);

  // A first word that is no command: the usage, with the closest command.
  if (argc > 1 && argv[1][0] != '-') {
    std::vector<std::string> commands;
    for (const auto* sub : app.get_subcommands({})) commands.push_back(sub->get_name());
    const std::string word = argv[1];
    if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
      std::cerr << "zfncall: unknown command \"" << word << "\" (did you mean "
                << closestNames(word, commands, 1).front() << "?)\n\n";
      return usage(app, std::cerr, kExitUsage);
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  try {
    if (version) {
      std::cout << kVersion << " (" << zfnhost::hostLayerVersion() << ")\n";
      return kExitOk;
    }
    if (list->parsed()) return cmdList(lib, built);
    if (describe->parsed()) return cmdDescribe(lib, fn, raw);
    if (topics->parsed()) return cmdTopics(lib);
    if (call->parsed()) return cmdCall(co);
    if (help->parsed() && !helpFor.empty()) {
      for (auto* sub : app.get_subcommands({}))
        if (sub->get_name() == helpFor) {
          std::cout << sub->help();
          return kExitOk;
        }
      std::cerr << "zfncall: unknown command \"" << helpFor << "\"\n\n";
      return usage(app, std::cerr, kExitUsage);
    }
    if (help->parsed()) return usage(app, std::cout, kExitOk);
    std::cerr << "zfncall: a command is needed\n\n";
    return usage(app, std::cerr, kExitUsage);
  } catch (const UsageError& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (const qtk::exception& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (...) {
    std::cerr << "zfncall: unexpected error\n";
    return kExitUsage;
  }
}
