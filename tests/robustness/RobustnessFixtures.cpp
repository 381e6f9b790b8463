/*
 * Turns a folder tree of case files into FixtureCase records for the sweep. readFixtures picks the
 * direct subfolders that hold a case.txt, sorts them and hands each to readCase, which parses the
 * file line by line. The first malformed file throws, so no partial list is returned. Table,
 * scalar and layout names stay plain text here; prepareFixture matches them to an entry's
 * parameters.
 */
#include "RobustnessFixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace robustness {

namespace {

FixtureCase readCase(const std::filesystem::path& folder) {
  FixtureCase fc;
  fc.name = folder.filename().string();
  fc.folder = folder.string();
  const auto file = folder / "case.txt";
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::string line;
  int lineNo = 0;
  // Captures lineNo by reference, so the message names the line being read when it is called.
  auto bad = [&](const std::string& why) {
    return std::runtime_error(file.string() + " line " + std::to_string(lineNo) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty()) continue;
    if (line[0] == '#') {
      // A bare "#" leaves the description empty, so the next comment line supplies it.
      if (fc.description.empty()) {
        fc.description = line.substr(1);
        fc.description.erase(0, fc.description.find_first_not_of(' '));
      }
      continue;
    }
    std::istringstream words(line);
    std::string key, a, b;
    words >> key >> a;
    // The rest of the line stays whole, so values may hold spaces: "layout OUT ID INTEGER, V
    // DOUBLE" gives a = "OUT" and b = "ID INTEGER, V DOUBLE".
    std::getline(words, b);
    b.erase(0, b.find_first_not_of(' '));
    if (key == "library") {
      fc.library = a;
    } else if (key == "entry") {
      fc.entries.push_back(a);
    } else if (key == "in") {
      if (a.empty() || b.empty()) throw bad("expected: in NAME file.csv");
      // Repeated names are all kept in file order; prepareFixture lets the last match win.
      fc.tables.emplace_back(a, b);
    } else if (key == "columns") {
      fc.columnsFile = a;
    } else if (key == "scalar") {
      fc.scalars.emplace_back(a, b);
    } else if (key == "layout") {
      fc.layouts.emplace_back(a, b);
    } else if (key == "repeat") {
      fc.repeat = static_cast<std::size_t>(std::stoull(a));
    } else if (key == "bank") {
      fc.bank = true;
    } else if (key == "expect") {
      if (a == "ok") {
        fc.expectError = false;
      } else if (a == "error") {
        fc.expectError = true;
        fc.expectText = b;
      } else {
        throw bad("expected: expect ok | expect error [TEXT]");
      }
    } else {
      throw bad("unknown key \"" + key + "\"");
    }
  }
  if (fc.library.empty() || fc.entries.empty()) throw bad("a case needs a library and at least one entry");
  return fc;
}

}  // namespace

std::vector<FixtureCase> readFixtures(const std::string& root) {
  std::vector<std::filesystem::path> folders;
  for (const auto& d : std::filesystem::directory_iterator(root))
    if (d.is_directory() && std::filesystem::exists(d.path() / "case.txt")) folders.push_back(d.path());
  // directory_iterator gives no fixed order; sorting keeps runs comparable.
  std::sort(folders.begin(), folders.end());
  std::vector<FixtureCase> out;
  for (const auto& f : folders) out.push_back(readCase(f));
  return out;
}

}  // namespace robustness
