// zfncall run: the calls of a file, one per line in the syntax of call, made
// one after the other in this process. Each library is loaded once for the
// whole run, so a model state that one call creates (CREATE_KIB_MODEL_STATE)
// is there for the calls after it, until one deletes it; a call's output
// files are written before the next line is read, so they can be its inputs.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CallReports.h"
#include "Commands.h"
#include "Common.h"
#include "KeptStates.h"
#include "qtk/exception.h"

namespace zfncall {

namespace {

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

// The words of a line as a POSIX shell splits them: blanks separate words;
// '...' keeps its text as it is, "..." too but for \" and \\, and a
// backslash outside quotes keeps the next character; quotes may begin
// anywhere in a word (NAME="A B"). Throws UsageError for an open quote.
std::vector<std::string> shellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == '\'' || c == '"') {
      const size_t close = line.find(c, i + 1);
      size_t j = i + 1;
      if (c == '"') {
        while (j < line.size() && line[j] != '"') {
          if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\')) ++j;
          word += line[j++];
        }
        if (j >= line.size()) throw UsageError("a quote (\") is not closed");
        i = j;
      } else {
        if (close == std::string::npos) throw UsageError("a quote (') is not closed");
        word.append(line, i + 1, close - i - 1);
        i = close;
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

int cmdRun(const std::string& file, const CallOptions& defaults) {
  std::ifstream stream;
  std::istream* in = &std::cin;
  if (file != "-") {
    stream.open(file, std::ios::binary);
    if (!stream) throw UsageError("run: cannot read " + file + " (" + std::strerror(errno) + ")");
    in = &stream;
  }
  const std::string source = file == "-" ? "standard input" : file;
  // The libraries, by the path the lines name, loaded on first use; they
  // (and the states their calls made) live until the run ends.
  std::map<std::string, std::unique_ptr<zfnhost::Plugin>> plugins;
  KeptStates kept;  // the states the calls made, for the layouts of the calls after them
  CallReports::start(defaults.jobsFile, "--jobs");
  CallReports::start(defaults.allocatorsFile, "--allocators");
  std::string line;
  size_t number = 0;
  while (std::getline(*in, line)) {
    ++number;
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const std::string where = "zfncall: " + source + " line " + std::to_string(number) + ": ";
    CallOptions co;
    co.quiet = defaults.quiet;
    co.progress = defaults.progress;
    co.timeout = defaults.timeout;
    co.memoryLimit = defaults.memoryLimit;
    // the run's report files get every call's rows; a line's own option holds for its call
    co.jobsFile = defaults.jobsFile;
    co.allocatorsFile = defaults.allocatorsFile;
    co.stdinTaken = file == "-";
    co.kept = &kept;
    CLI::App app{callDescription(), "call"};
    addCallOptions(app, co);
    const std::string runJobs = co.jobsFile, runAllocators = co.allocatorsFile;
    try {
      std::vector<std::string> words = shellWords(text);
      if (!words.empty() && words.front() == "call") words.erase(words.begin());
      // CLI11 takes the arguments last first.
      std::reverse(words.begin(), words.end());
      app.parse(words);
    } catch (const UsageError& e) {
      std::cerr << where << e.what() << "\n";
      return kExitUsage;
    } catch (const CLI::ParseError& e) {
      std::cerr << where << (e.get_exit_code() == 0 ? std::string("--help is not a call") : std::string(e.what()))
                << "\n";
      return kExitUsage;
    }
    // a line's own file is its call's alone; the run's is shared
    co.addToJobs = !co.jobsFile.empty() && co.jobsFile == runJobs && runJobs == defaults.jobsFile;
    co.addToAllocators =
        !co.allocatorsFile.empty() && co.allocatorsFile == runAllocators && runAllocators == defaults.allocatorsFile;
    int rc = kExitOk;
    try {
      std::unique_ptr<zfnhost::Plugin>& plugin = plugins[co.lib];
      if (!plugin) plugin = loadPlugin(co.lib);
      rc = cmdCall(co, plugin.get());
    } catch (const UsageError& e) {
      std::cerr << where << e.what() << "\n";
      return kExitUsage;
    } catch (const std::exception& e) {
      std::cerr << where << e.what() << "\n";
      return kExitUsage;
    } catch (const qtk::exception& e) {
      std::cerr << where << e.what() << "\n";
      return kExitUsage;
    }
    if (rc != kExitOk) {
      std::cerr << where << "the run stops at this call\n";
      return rc;
    }
  }
  if (in->bad()) throw UsageError("run: cannot read " + source);
  return kExitOk;
}

}  // namespace zfncall
