/*
 * Stores the primal values of a model as text and loads them again. The writer puts out one record
 * per nonzero value; the reader gathers all records before it sets the first value, so a fault
 * anywhere in the file leaves the old values in place. The two functions at the end open the
 * streams, run the writer or reader and log the messages.
 */
#include "vorpex/vorpex_io_sol.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core_common/CoreFileUtils.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

void VorpexSolutionWriter::operator()() {
  for (auto it = m_model.variables(); it.ok(); ++it) {
    const double v = it->getPrimalValue();
    if (v == 0.0) continue;
    m_output << getDisplayName(*it) << " = " << v << '\n';
  }
}

// Pairs are applied in file order, so the last of several records for one name decides.
void VorpexSolutionReader::operator()() {
  // Records are white-space delimited words, three at a time (name,
  // separator, value), whatever the line breaks between them; each word
  // keeps its line for the messages.
  std::vector<std::pair<VorpexVariable*, double>> values;
  std::vector<std::wstring> record;
  std::wstring line, word;
  CoreSizeType lineNo = 0;
  while (std::getline(m_input, line)) {
    ++lineNo;
    std::wistringstream words(line);
    while (words >> word) {
      record.push_back(word);
      if (record.size() < 3) continue;
      double v = 0.0;
      // Tested before the name is looked up, so a bad value stops the reading even when its name
      // is unknown to the model.
      if (!io::parseValue(record[2], v)) {
        io::reportBadValue(lineNo, CoreString(record[2].begin(), record[2].end()));
        return;
      }
      // Names of constraints, of the objective and unknown names have no effect.
      if (VorpexVariable* var = findVariable(CoreString(record[0].begin(), record[0].end())))
        values.emplace_back(var, v);
      record.clear();
    }
  }
  // Words left over mean that their number is not a multiple of three: seven words make two
  // records and leave one.
  if (!record.empty()) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"Error in the file, line " << lineNo << L": expected a name, a separator and a value";
    return;
  }
  // Variables the file does not name keep the value they had.
  for (const auto& [var, v] : values) var->setPrimalValue(v);
}

void WriteSolutionFile(const VorpexModel& model, const CoreString& fileName) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing solution to file " << fileName << L"...";
  std::ofstream out(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::out | std::ios::trunc);
  if (out.fail()) {
    io::reportCannotOpen(fileName, false);
  } else {
    VorpexSolutionWriter writer(model, out);
    writer();
    out.close();
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing solution to file " << fileName << L"...done";
}

void ReadSolutionFile(VorpexModel& model, const CoreString& fileName) {
  // Refused before any start message or file access; the open failure below also returns early, so
  // the done message appears only after the reader has run.
  if (io::isRemoteConnected()) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
        << L"Refused to read model solution from file " << fileName << L", since KWIB-connected";
    return;
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model solution from file " << fileName << L"...";
  std::wifstream in(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::in);
  if (in.fail()) {
    io::reportCannotOpen(fileName, true);
    return;
  }
  {
    VorpexSolutionReader reader(model, in);
    reader();
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model solution from file " << fileName << L"...done";
}

}  // namespace VORPEX
