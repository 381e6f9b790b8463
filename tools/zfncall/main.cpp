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
  // The formatter is called on app directly, in Normal mode, so the whole program's usage comes
  // out whichever command was parsed. The code passes through unchanged, which lets callers print
  // and leave with one return statement.
  out << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
  return code;
}

}  // namespace

// Declares all options, checks the first word, parses, then hands over to one cmd function whose
// result becomes the exit code. It returns the code on every path instead of ending the process.
// Parse failures and exceptions are turned into codes here too.
int zfncall::commandLine(int argc, char** argv) {
  // Has to come before any output through the standard streams. From here on, C stdio output and
  // std::cout are buffered separately and may come out in a different order than written.
  std::ios::sync_with_stdio(false);
  CLI::App app{
      "zfncall: loads a plug-in of the function framework, lists and describes its "
      "catalogue, and calls a function on CSV tables.\n"
      "Exit codes: 0 success, 1 the function reported an error, 2 usage or input errors.",
      "zfncall"};
  // The minimum of 0 lets "zfncall --version" parse without a command; a missing command is caught
  // after the dispatch instead. The maximum of 1 also stops command names from matching once a
  // command is taken, so in "zfncall help list" the word list becomes the COMMAND argument.
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "Print the version and exit");

  // Options write into these variables by reference during parsing, so they must live until the
  // dispatch. list, describe and topics can share lib because at most one command is parsed.
  std::string lib, fn;
  bool raw = false, built = false;
  // Shared by call, run and batch. call fills it for its single call; run and batch fill in only
  // the settings that hold for every line.
  CallOptions co;

  auto* list = app.add_subcommand("list", "List the catalogue: index, name, input and output tables");
  list->add_option("LIB", lib, "Path of the plug-in library")->required();
  list->add_flag("--built", built,
                 "Also show which entries are built: each is called once with empty inputs in a child "
                 "process, and an entry that answers \"not available in this build\" is not");

  std::vector<std::string> describedFns;
  auto* describe = app.add_subcommand("describe",
                                      "Describe functions: each one's tables under the names --in and --out take, "
                                      "their columns in words, the parameter table's header and the documented "
                                      "parameters (several FUNCTIONs: one description after another, an empty line "
                                      "between them, the library loaded once)");
  describe->add_option("LIB", lib, "Path of the plug-in library")->required();
  describe->add_option("FUNCTION", describedFns, "Catalogue name of the function (one or more)")->required();
  describe->add_flag("--raw", raw, "Also print every property pair verbatim");

  auto* topics = app.add_subcommand("topics", "List the trace topics a plug-in registers (for ZFN_TRACE)");
  topics->add_option("LIB", lib, "Path of the plug-in library")->required();

  auto* help = app.add_subcommand("help", "Print this usage, or a command's");
  std::string helpFor;
  help->add_option("COMMAND", helpFor, "Command to explain");

  auto* call = app.add_subcommand("call", callDescription());
  addCallOptions(*call, co);

  std::string runFile;
  auto* run = app.add_subcommand(
      "run",
      "Make several calls in one process: FILE (\"-\": standard input) holds one call per line in the "
      "syntax of call (LIB FUNCTION --in ... --out ..., the word call first optional; quotes group words; "
      "empty lines and lines starting with # are skipped). The calls run in order with one loaded copy "
      "of each library, so a model state that one call creates is there for the next, and an output file "
      "that one call writes can be the input of a later one. The first call that fails ends the run with "
      "its exit code.");
  run->add_option("FILE", runFile, "File of calls, one per line (\"-\": standard input)")->required();
  run->add_flag("--quiet,-q", co.quiet, "No warnings and no progress line in any of the calls");
  run->add_flag("--progress", co.progress, "Show the progress line also when standard error is not a terminal");
  // 0 passes the check and means no limit. A negative value such as -5 is a parse error, so the
  // program ends with the usage code before any call is made.
  run->add_option("--timeout", co.timeout,
                  "Seconds each call may take before it is cancelled (0: no limit; a line's own --timeout "
                  "holds for its call). SIGINT and SIGTERM cancel the running call and end the run")
      ->check(CLI::NonNegativeNumber);
  addMemoryLimitOption(*run, co.memoryLimit,
                       "The most memory each call may take (a line's own --memory-limit holds for its call)");
  addReportOptions(*run, co, "every call's (a line's own option holds for its call)");

  std::string batchFile;
  auto* batch = app.add_subcommand(
      "batch",
      "Make many calls, each in a process of its own, without loading the library for each: FILE "
      "(\"-\": standard input) holds one call per line, OUT ERR LIB FUNCTION --in ... --out ..., in the "
      "syntax of run (the word call before LIB optional). Each call runs in a child process forked from "
      "this one after its library is loaded, with its standard output written to the file OUT and its "
      "standard error to ERR (the same name for both: one file), exactly as zfncall call would run it: "
      "no model state, setting or signal handler of one call reaches another. After each call the line "
      "\"NUMBER EXIT\" (the line's number in FILE, the call's exit code; 128 plus the signal's number "
      "when a signal ended it) is written to standard output, and the next line is read: a failed call "
      "does not end the batch. A line that is no call the batch can make (its words after OUT and ERR no call, "
      "its library not loading, OUT or ERR a shared library or a file the call or the batch reads) is refused "
      "before its files are opened: the reason goes to standard error, \"NUMBER 2\" to standard output, and "
      "the next line is read. Exit code 0 when every line was run, 2 when a line was refused or one with fewer "
      "than four words ended the batch.");
  batch->add_option("FILE", batchFile, "File of calls, one per line (\"-\": standard input)")->required();
  addReportOptions(*batch, co, "every call's (a line's own option holds for its call)");

  // A first word that is no command: the usage, with the closest command.
  if (argc > 1 && argv[1][0] != '-') {
    // This check must follow the last add_subcommand, as the names are taken from app itself. An
    // empty first word also lands here, since its first character is the terminating null and not
    // '-'.
    std::vector<std::string> commands;
    // The empty filter selects every registered command. Without an argument, get_subcommands
    // would give only the parsed ones, and nothing has been parsed yet.
    for (const auto* sub : app.get_subcommands({})) commands.push_back(sub->get_name());
    const std::string word = argv[1];
    if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
      // front() relies on closestNames giving back at least one name; commands itself is never
      // empty here.
      std::cerr << "zfncall: unknown command \"" << word << "\" (did you mean "
                << closestNames(word, commands, 1).front() << "?)\n\n";
      return usage(app, std::cerr, kExitUsage);
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp derives from ParseError, so its handler must stand first; otherwise --help would
    // end with the usage code. exit only prints the help and returns 0, it does not end the
    // process.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for its message alone. The library's own error number is dropped, because callers are
    // promised 2 for usage errors.
    app.exit(e);
    return kExitUsage;
  }

  try {
    // Tested before the commands, so "zfncall --version list LIB" prints the version and lists
    // nothing.
    if (version) {
      std::cout << kVersion << " (" << zfnhost::hostLayerVersion() << ")\n";
      return kExitOk;
    }
    if (list->parsed()) return cmdList(lib, built);
    if (describe->parsed()) return cmdDescribe(lib, describedFns, raw);
    if (topics->parsed()) return cmdTopics(lib);
    if (call->parsed()) return cmdCall(co);
    if (run->parsed()) return cmdRun(runFile, co);
    if (batch->parsed()) return cmdBatch(batchFile, co);
    if (help->parsed() && !helpFor.empty()) {
      // Reached with a COMMAND only: "help list" prints the help of list to standard output and
      // returns success, while an unknown name falls out of the loop to the error below.
      for (auto* sub : app.get_subcommands({}))
        if (sub->get_name() == helpFor) {
          std::cout << sub->help();
          return kExitOk;
        }
      std::cerr << "zfncall: unknown command \"" << helpFor << "\"\n\n";
      return usage(app, std::cerr, kExitUsage);
    }
    // Usage that was asked for goes to standard output with success; the same text after a mistake
    // goes to standard error with the usage code.
    if (help->parsed()) return usage(app, std::cout, kExitOk);
    // Reached when the program is started without arguments, as the parser accepts zero commands.
    std::cerr << "zfncall: a command is needed\n\n";
    return usage(app, std::cerr, kExitUsage);
  } catch (const UsageError& e) {
    // Any exception that gets this far yields the usage code. Exit code 1, an error reported by
    // the function, can therefore only come from a command's return value.
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (const qtk::exception& e) {
    // Keeps the message of a qtk exception that is not a std::exception; without this handler it
    // would end in the catch-all, which has no text to show.
    std::cerr << "zfncall: " << e.what() << "\n";
    return kExitUsage;
  } catch (...) {
    // Last stop for any other thrown type, which would otherwise leave main and terminate the
    // process without a documented exit code.
    std::cerr << "zfncall: unexpected error\n";
    return kExitUsage;
  }
}

int main(int argc, char** argv) { return zfncall::commandLine(argc, argv); }
