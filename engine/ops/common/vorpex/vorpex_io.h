// Model and solution files: the entries that write a model as LP or NL text,
// write and read the engine's solution file, write an objective as CSV, read
// LP model files and the result files of other solvers (CPLEX, Gurobi,
// Xpress, AMPL). Every entry opens its file itself, reports its progress and
// every problem as a message of the session's message manager and returns
// normally; none throws for a file that cannot be opened or is faulty.
//
// The bases of all readers and writers and the compact object identifiers
// ("x" and the id in base 32, digits 0-9 and A-V) live here too.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "vorpex/vorpex_dictionary.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_model.h"
#include "vorpex/vorpex_types.h"

namespace VORPEX {

class VorpexStopCallback;

// ---- entries ---------------------------------------------------------------
void ReadLpFile(VorpexModel& model, const CoreString& fileName);
bool WriteLpFile(const VorpexModel& model, const CoreString& fileName);
bool WriteCompactLpFile(const VorpexModel& model, const CoreString& fileName);
bool WriteExtendedLpFile(const VorpexModel& model, const CoreString& fileName);
bool CheckLpFileCompleteness(const CoreString& fileName);
bool WriteNL(const VorpexModel& model, const CoreString& fileName);
bool ReadAmplSol(VorpexModel& model, const CoreString& fileName);
void WriteSolutionFile(const VorpexModel& model, const CoreString& fileName);
void ReadSolutionFile(VorpexModel& model, const CoreString& fileName);
void ReadCPLEXSolutionFile(VorpexModel& model, const CoreString& fileName, bool compactFormat, bool ignoreSolverResult);
void ReadGurobiSolutionFile(VorpexModel& model, const CoreString& fileName, bool compactFormat);
void ReadGurobiInfoFile(VorpexModel& model, const CoreString& fileName);
void ReadXpressSolutionFile(VorpexModel& model, const CoreString& fileName, bool compactFormat);
VorpexSolverResult ReadXpressSolutionHeaderFile(VorpexModel& model, const CoreString& fileName);
bool WriteObjectiveToCsvFile(const VorpexObjective& objective, const CoreString& fileName);
// Order of the objective CSV rows: larger coefficient first, then smaller
// variable id; a null term last.
bool sortMonomesByDescendingCoeff(const VorpexMonom* a, const VorpexMonom* b);
void ReadMpsFile(VorpexModel& model, const CoreString& fileName);
void WriteMpsFile(const VorpexModel& model, const CoreString& fileName);

// What an LP file that reads without an error holds beyond its model; the
// engine's messages do not carry it.
struct LpReadNotes {
  // The first number of the model read that the solvers cannot take (a
  // coefficient of magnitude 1e20 or more, a lower bound or left side of 1e20
  // or more, ...: isSolverCoefficient and its neighbours): its line, the
  // number as written and what it is; empty when there is none.
  CoreString unsolvableNumber;
  // The first number of the file whose magnitude a double cannot hold (it
  // reads as infinity, or as 0 although its digits are not all 0): its line
  // and column and the number as written; empty when there is none.
  CoreString outOfRangeNumber;
  // What the file format allows but is likely a slip, in this order: one
  // text per second constraint of a name (warnings), one per name first met
  // under bounds or a domain-type section that no term of the model uses
  // (unusedNames: a file may hold one per variable, so each is kept as its
  // place and its text made when asked for), and the text on a model without
  // objective (empty when it has one).
  std::vector<CoreString> warnings;
  struct UnusedName {
    CoreSizeType line;
    const VorpexVariable* variable;
    const wchar_t* section;
    // "line L: NAME under SECTION is in no constraint and not in the
    // objective; it is a variable of its own"
    CoreString text() const;
  };
  std::vector<UnusedName> unusedNames;
  CoreString noObjective;
};

// The LP reader as ReadLpFile runs it, with its outcome: true when the file
// was opened and read to its "end" keyword without an error. On false the
// model may hold what was read before the error, and `error` (when given)
// receives the message that was reported. A stop callback, when given, is
// asked every few thousand tokens: when it answers true the reading ends
// there with false, no error message and `*stopped` (when given) true.
// `unsignedExponent` (when given) receives a text naming the first number
// written with an exponent without its sign ("1e10", read as the number 1
// and the name e10) and its signed form, or stays empty; the engine's own
// messages do not carry it. `notes` (when given) receives the notes of a
// file read without an error. The reading asks for the model's memory in
// steps before it takes it: when the process cannot take the next step, the
// reading ends with false, the error names the size, and `*outOfMemory`
// (when given) is true.
bool ReadLpFileReporting(VorpexModel& model, const CoreString& fileName, CoreString* error,
                         const VorpexStopCallback* stop = nullptr, bool* stopped = nullptr,
                         CoreString* unsignedExponent = nullptr, LpReadNotes* notes = nullptr,
                         bool* outOfMemory = nullptr);

// ---- compact identifiers ---------------------------------------------------
class IdCompactNameConverter {
public:
  IdCompactNameConverter() { clear(); }
  void clear();
  std::string id2Name(CoreSizeType id) const;
  // The id, or the all-ones value when the text is no compact identifier.
  CoreSizeType name2id(const std::string& name) const;
  CoreSizeType name2id(const CoreString& name) const;

private:
  mutable char m_convertBuffer[18];
};

// ---- bases -----------------------------------------------------------------
class VorpexModelWriter {
public:
  CORE_MEMMGR_OPERATORS
  VorpexModelWriter(const VorpexModel& model, std::ostream& output);
  virtual ~VorpexModelWriter() = default;
  virtual void operator()() = 0;
  VorpexModelWriter(const VorpexModelWriter&) = delete;
  VorpexModelWriter& operator=(const VorpexModelWriter&) = delete;

protected:
  // The compact identifier in compact format, else the name or "id<n>",
  // narrowed ("?" for characters without a narrow form).
  std::string getDisplayName(const VorpexObject& object) const;
  // Writes getDisplayName(object); a name of plain ASCII characters goes to
  // the output as it is, without the narrowed copies.
  void writeDisplayName(const VorpexObject& object);

  const VorpexModel& m_model;
  std::ostream& m_output;
  VorpexModelStatistics m_statistics;
  IdCompactNameConverter m_nameConverter;
  bool m_isCompactFormat = false;
};

class VorpexModelReader {
public:
  CORE_MEMMGR_OPERATORS
  VorpexModelReader(VorpexModel& model, std::wistream& input, bool compactFormat);
  virtual ~VorpexModelReader() = default;
  virtual void operator()() = 0;
  VorpexModelReader(const VorpexModelReader&) = delete;
  VorpexModelReader& operator=(const VorpexModelReader&) = delete;

protected:
  // The variable a file names: by compact identifier in compact format, else
  // by name (or "id<n>"); null for no object, a constraint or the objective.
  VorpexVariable* findVariable(const CoreString& name) const;

  VorpexModel& m_model;
  std::wistream& m_input;
  VorpexObjectDictionary m_dictionary;
  IdCompactNameConverter m_nameConverter;
  bool m_isCompactFormat;
};

// ---- shared pieces of the entries and readers ---------------------------------
namespace io {

// A value field of a result file: a decimal number (blanks around it and a
// trailing carriage return allowed), "inf"/"infinity" with an optional sign
// (the model's infinity; "-inf" the model's minus infinity -DBL_MAX) or "nan".
// False for anything else, also for an empty field: the caller reports it.
// A field that is no number is never taken as 0 or as the number it starts
// with: the readers report it, so that no variable or status silently
// receives a value the file does not hold.
bool parseValue(const CoreString& text, double& value);
bool parseValue(const std::wstring& text, double& value);
// A decimal integer field (blanks around it allowed); false for anything else.
bool parseInteger(const CoreString& text, CoreInt& value);
// A field read as the solvers' own conversions read it: the number at its
// start (leading white space skipped, what follows the number ignored: "0.5s"
// is 0.5, "12x" is 12). An infinite double reads as the model's infinity, an
// integer beyond 64 bits as no number. False when the field does not start
// with a number: the readers report it rather than storing a 0 the file does
// not hold.
bool parseLeadingValue(const CoreString& text, double& value);
bool parseLeadingValue(const std::wstring& text, double& value);
bool parseLeadingInteger(const CoreString& text, CoreInt& value);

// Messages of the file entries (error, warning, info and debug levels).
void reportCannotOpen(const CoreString& fileName, bool forReading);
void reportBadValue(CoreSizeType lineNo, const CoreString& field);
void reportNotInModel(const wchar_t* what, const CoreString& name);
void reportOutOfBounds(const VorpexVariable& var, double value);
void reportLineLimit(CoreSizeType lineNo, CoreSizeType maxLines, bool variablesNote);
void reportNoQuote(CoreSizeType lineNo);

// Whether the session's remote callback connection is active.
bool isRemoteConnected();

}  // namespace io
}  // namespace VORPEX
