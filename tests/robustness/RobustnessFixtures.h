// Named cases from files: reproductions of faults found by earlier sweeps,
// each a folder with a case.txt and the CSV files it names. case.txt lines:
//
//   # comment                  (the first comment line is the case's description)
//   library libzfndoq.so       the plug-in file the entries belong to
//   entry NAME                 one or more entries, each called with the same inputs
//   in NAME file.csv           an input table by catalogue name, or @K for the K-th input table
//   columns file.csv           input columns by their short name ("VALUE/PRIME" -> PRIME)
//   scalar NAME VALUE          an integer or text scalar
//   layout NAME COL TYPE, ...  the layout of an output table (as zfncall's --layout), for the
//                              entries that have an output of that name
//   repeat N                   every CSV's rows repeated in turn up to N rows
//   expect ok | expect error [TEXT]   the outcome; TEXT a part of the error message
//   bank                       the case is fitting data of its entries (trainers): the sweep's
//                              model bank takes their models from it when the generic
//                              baseline gives none
#pragma once

#include <string>
#include <vector>

namespace robustness {

struct FixtureCase {
  std::string name;  // the folder's name
  std::string description;
  std::string folder;
  std::string library;
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, std::string>> tables;  // (name or @K, file)
  std::string columnsFile;
  std::vector<std::pair<std::string, std::string>> scalars;
  std::vector<std::pair<std::string, std::string>> layouts;
  std::size_t repeat = 0;
  bool expectError = false;
  bool bank = false;
  std::string expectText;
};

// Every folder below `root` holding a case.txt, in name order. Throws
// std::runtime_error for an unreadable or malformed file.
std::vector<FixtureCase> readFixtures(const std::string& root);

}  // namespace robustness
