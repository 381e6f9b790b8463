// LP text: the writer in plain, compact and extended form, the check of
// object names against what LP text can carry, the reader class behind
// ReadLpFile and the completeness check of a written file (entries in
// vorpex_io.h).
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core_supervisor/CoreMsgLimiter.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_lp_scanner.h"

namespace VORPEX {

using LpFileComments = std::vector<std::string>;

struct LpWriterParameters {
  bool m_displayIds = false;
  bool m_displayVarValues = false;
  bool m_displayVarBounds = false;
  bool m_useCompactFormat = false;
  bool m_displayVarTypes = false;
  LpFileComments m_comments;
};

class VorpexLpWriter : public VorpexModelWriter {
public:
  VorpexLpWriter(const VorpexModel& model, std::ostream& output, const LpWriterParameters& parameters);
  void operator()() override;
  void addCommentLine(const std::string& line) { m_comments.push_back(line); }

private:
  // The terms of an active expression that are written: those on active
  // variables. Terms on inactive (fixed) variables add coefficient times
  // value to `constant`.
  std::vector<const VorpexMonom*> writtenMonoms(const VorpexLinearExpression& e, double& constant) const;
  void writeHeader(double objectiveConstant);
  void writeObjective(const std::vector<const VorpexMonom*>& terms);
  void writeLinearConstraints();
  void writeBoundsSection();
  void writeDomainSection(const char* title, bool (*member)(VorpexVariable::DomainType));
  bool fitsIntoLine(const std::vector<const VorpexMonom*>& terms) const;
  void writeLinearExprInLine(const std::vector<const VorpexMonom*>& terms);
  void writeLinearExprInColumn(const std::vector<const VorpexMonom*>& terms);
  void writeMonom(const VorpexMonom& m, bool first);
  void writeVariable(const VorpexVariable& var);
  void writeNumber(double v);
  void writeLowerBoundText(double v);
  const char* prefix() const { return m_isCompactFormat ? "" : "  "; }

  bool m_displayIds = false;
  bool m_displayVarTypes = false;
  bool m_displayVarBounds = false;
  bool m_displayVarValues = false;
  // The output formats numbers as the C locale does by default (%.18g):
  // they are written with to_chars, the same text without the stream's
  // formatting.
  bool m_classicNumbers = false;
  std::string m_linearExprIndent;
  LpFileComments m_comments;
};

// The characters LP text allows in names: letters, digits and 21 others.
class LPNameCompliance {
public:
  LPNameCompliance();
  // Position of the first character that is not allowed; all-ones when none.
  CoreSizeType check(const CoreString& name) const;
  CoreString getLPCharactersAsString() const;

private:
  const CoreString m_extraCharacters;
  std::vector<bool> m_isCharAllowed;
};

class LPNameComplianceChecker {
public:
  explicit LPNameComplianceChecker(const VorpexModel& model);
  void check(const VorpexObject& object);
  void check();

private:
  const VorpexModel& m_model;
  LPNameCompliance m_lpNameCompliance;
  CORE::MsgLimiter m_warnLPCompliance;
};

void checkNamesForLPCompliance(const VorpexModel& model);

struct LpParseNotes;

class VorpexLpReader : public VorpexModelReader {
public:
  VorpexLpReader(VorpexModel& model, std::wistream& input);
  ~VorpexLpReader() override;
  void operator()() override;
  // Whether the file was read to its "end" without an error, and the error text.
  bool succeeded() const { return m_succeeded; }
  const CoreString& getError() const { return m_error; }
  const CoreString& unsignedExponentNote() const { return m_scanner.unsignedExponentNote(); }
  // Asked every few thousand tokens; true ends the reading there, with no
  // error message: stopped() is then true and succeeded() false.
  void setStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }
  bool stopped() const { return m_stopped; }
  // The reading ended because the model needs more memory than the process
  // can still take (the error names the size): the model grows in steps of
  // READING_MEMORY_STEP, each asked for before it is taken, and the notes are
  // asked for before they are made.
  bool outOfMemory() const { return m_outOfMemory; }
  static constexpr CoreSizeType READING_MEMORY_STEP = CoreSizeType(64) << 20;
  // The notes of a file read without an error (empty otherwise).
  const LpReadNotes& notes() const { return m_notes; }
  // The notes handed over: the reader keeps none (a note per name of a large
  // file is not held twice).
  LpReadNotes takeNotes() { return std::move(m_notes); }

private:
  class LpSectionParser* createParser(LpSection section);
  void finishNotes();
  void reportError(const CoreString& message, const LpToken& token);
  void reportError(const class LpParserException& e);
  void reportError(const LpScannerException& e);
  void fail(const std::wstring& text);
  // Asks for the next step once the process has grown by the steps asked.
  void askForMemory();

  LpScanner m_scanner;
  std::function<bool()> m_stopCheck;
  CoreSizeType m_residentAtStart = 0;
  CoreSizeType m_memoryAsked = 0;  // growth of the process asked for so far
  bool m_succeeded = false;
  bool m_stopped = false;
  bool m_outOfMemory = false;
  CoreString m_error;
  std::unique_ptr<LpParseNotes> m_parseNotes;  // while the file is read
  LpReadNotes m_notes;
};

bool writeLpFile(const VorpexModel& model, const CoreString& fileName, const LpWriterParameters& parameters);

}  // namespace VORPEX
