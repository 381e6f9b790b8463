// The engine's own solution file: one line "<name> = <value>" per variable
// whose primal value is not 0 (entries in vorpex_io.h).
#pragma once

#include "vorpex/vorpex_io.h"

namespace VORPEX {

class VorpexSolutionWriter : public VorpexModelWriter {
public:
  using VorpexModelWriter::VorpexModelWriter;
  void operator()() override;
};

// Reads every record first (three white-space delimited words: name,
// separator, value, over any line breaks); only a file read without a fault
// changes the model: the named variables get their values and every other
// variable keeps its own. A value that is not a number, or a record cut
// short by the end of the file, is reported with its line and the model
// stays as it was.
class VorpexSolutionReader : public VorpexModelReader {
public:
  VorpexSolutionReader(VorpexModel& model, std::wistream& input) : VorpexModelReader(model, input, false) {}
  void operator()() override;
};

}  // namespace VORPEX
