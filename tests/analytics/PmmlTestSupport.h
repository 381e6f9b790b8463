// Helpers of the PMML tests: the library's error text (textOf, ErrorOf.h), and
// checking documents with general XML parsers (python3's xml.etree, and
// xmllint when it is installed).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ErrorOf.h"

namespace pmmltest {

using kibtest::textOf;

// Writes the documents to a temporary folder and parses every one with
// python3's xml.etree (and xmllint when present); true when all parse.
inline bool wellFormed(const std::vector<std::pair<std::string, std::string>>& docs, std::string& report) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kibpmml_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string files;
  for (const auto& [name, text] : docs) {
    const fs::path p = dir / (name + ".xml");
    std::ofstream(p, std::ios::binary) << text;
    files += " '" + p.string() + "'";
  }
  const fs::path script = dir / "check.py";
  std::ofstream(script) << "import sys, xml.etree.ElementTree as ET\n"
                           "for f in sys.argv[1:]:\n"
                           "    ET.parse(f)\n";
  const fs::path out = dir / "out.txt";
  int rc =
      std::system(("/usr/bin/python3 '" + script.string() + "'" + files + " > '" + out.string() + "' 2>&1").c_str());
  if (rc == 0 && fs::exists("/usr/bin/xmllint"))
    rc = std::system(("/usr/bin/xmllint --noout --nonet" + files + " >> '" + out.string() + "' 2>&1").c_str());
  std::ifstream in(out);
  report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return rc == 0;
}

}  // namespace pmmltest
