/*
 * Writes a VorpexModel as LP text, reads such text back into a model, and tests whether a written
 * file reached its end. Writing runs in one pass: terms on inactive variables are first folded
 * into constants, then header, objective, constraints, bounds and domain sections go out in that
 * order, followed by "End". Reading is a loop over section keywords: one shared scanner supplies
 * tokens, a parser per section fills the model, and notes gathered on the way are turned into the
 * caller's notes once "End" is met. Errors raised inside the parsers end in the reader's loop,
 * which turns them into flags and a logged text.
 */
#include "vorpex/vorpex_io_lp.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <fstream>
#include <locale>
#include <memory>
#include <set>
#include <sstream>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMemoryRequest.h"
#include "core_common/CoreProcessMemory.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "vorpex/vorpex_callback.h"
#include "vorpex/vorpex_lp_parser.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

namespace {
// Bounds at or below this value count as minus infinity in the range tests below, so a real
// negative infinity is covered there as well.
constexpr double kMinusInfinity = -DBL_MAX;

// Tells which variables need no line under Bounds. The default depends on the type: an integer at
// [0;1] gets a line, a binary at [0;1] gets none, and a binary narrowed to [0;0] is written as "x
// = 0".
bool isDefaultBounds(const VorpexVariable& v) {
  if (v.getDomainType() == VorpexVariable::Binary) return v.getLowerBnd() == 0.0 && v.getUpperBnd() == 1.0;
  return v.getLowerBnd() == 0.0 && v.getUpperBnd() == VORPEX_INFINITY;
}

// The codes must match the legend that WriteExtendedLpFile puts at the head of the file.
// Continuous falls to the default case, which writeVariable does not print.
const char* typeCode(VorpexVariable::DomainType t) {
  switch (t) {
    case VorpexVariable::Binary:
      return "b";
    case VorpexVariable::Integer:
      return "i";
    case VorpexVariable::SemiContinuous:
      return "sc";
    case VorpexVariable::SemiInteger:
      return "si";
    default:
      return "c";
  }
}

bool isBinaryDomain(VorpexVariable::DomainType t) { return t == VorpexVariable::Binary; }
// A semi-integer variable satisfies this test and isSemiDomain, so its name is listed in both
// sections.
bool isGeneralDomain(VorpexVariable::DomainType t) {
  return t == VorpexVariable::Integer || t == VorpexVariable::SemiInteger;
}
bool isSemiDomain(VorpexVariable::DomainType t) {
  return t == VorpexVariable::SemiContinuous || t == VorpexVariable::SemiInteger;
}
}  // namespace

// ---- writer ----------------------------------------------------------------

VorpexLpWriter::VorpexLpWriter(const VorpexModel& model, std::ostream& output, const LpWriterParameters& p)
    : VorpexModelWriter(model, output),
      m_displayIds(p.m_displayIds),
      m_displayVarTypes(p.m_displayVarTypes),
      m_displayVarBounds(p.m_displayVarBounds),
      m_displayVarValues(p.m_displayVarValues),
      m_comments(p.m_comments) {
  // Set in the body because the member is inherited and cannot stand in this class's initializer
  // list.
  m_isCompactFormat = p.m_useCompactFormat;
}

// Adds to `constant` without resetting it, so callers start it at 0. With 3 x + 2 y and y inactive
// at value 4, the result holds only the x term and `constant` grows by 8. The pointers lead into
// the expression itself, so the model must stay unchanged while they are used.
std::vector<const VorpexMonom*> VorpexLpWriter::writtenMonoms(const VorpexLinearExpression& e, double& constant) const {
  std::vector<const VorpexMonom*> terms;
  terms.reserve(e.getMonoms().size());
  for (const VorpexMonom& m : e.getMonoms()) {
    // A monom may carry no variable; it is dropped here, so writeMonom can dereference pVar
    // without a test.
    if (!m.pVar) continue;
    if (m.pVar->isActive())
      terms.push_back(&m);
    else
      constant += m.coefficient * m.pVar->getPrimalValue();
  }
  return terms;
}

void VorpexLpWriter::writeNumber(double v) {
  // Negative zero compares equal to 0.0, so this assignment drops its sign and the text is "0"
  // rather than "-0".
  if (v == 0.0) v = 0.0;
  if (!m_classicNumbers) {
    m_output << v;
    return;
  }
  // 18 significant digits with sign, point, leading zeros and exponent stay far below 64
  // characters, so the conversion cannot run out of room and r.ec needs no test. The value 0.1
  // becomes 0.100000000000000006.
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 18);
  m_output.write(text, r.ptr - text);
}

void VorpexLpWriter::writeLowerBoundText(double v) {
  // DBL_MAX is tested first so that it becomes "+inf" whatever the range test would say of it.
  // Values outside the range are then told apart by sign alone.
  if (v == DBL_MAX)
    m_output << "+inf";
  else if (v > kMinusInfinity && v < VORPEX_INFINITY)
    writeNumber(v);
  else
    m_output << (v < 0 ? "-inf" : "+inf");
}

// Every optional part is appended to the name without a space. With all of them switched on, an
// integer variable x with id 7, bounds 0 and 10 and value 3 comes out as x(id:7)<i>[0;10]{3}.
void VorpexLpWriter::writeVariable(const VorpexVariable& var) {
  writeDisplayName(var);
  if (m_displayIds) m_output << "(id:" << var.getId() << ')';
  if (m_displayVarTypes && var.getDomainType() != VorpexVariable::Continuous)
    m_output << '<' << typeCode(var.getDomainType()) << '>';
  const double lb = var.getLowerBnd(), ub = var.getUpperBnd();
  // Bounds are left out when the lower one is 0 and the upper one is infinite, which is what the
  // legend tells the reader to assume. This holds for binaries too, so a binary at [0;1] does show
  // its bounds here although isDefaultBounds skips it.
  if (m_displayVarBounds && (lb != 0.0 || (ub > kMinusInfinity && ub < VORPEX_INFINITY))) {
    auto bound = [&](double v) {
      if (v == VORPEX_INFINITY)
        m_output << "Inf";
      else if (v == kMinusInfinity)
        m_output << "-Inf";
      else
        writeNumber(v);
    };
    m_output << '[';
    bound(lb);
    m_output << ';';
    bound(ub);
    m_output << ']';
  }
  if (m_displayVarValues && var.getPrimalValue() != 0.0) {
    m_output << '{';
    writeNumber(var.getPrimalValue());
    m_output << '}';
  }
}

// The sign is written apart from the magnitude, and a magnitude of 1 is left out. The terms -2.5 x
// and 1 y give "- 2.5 x + y". A first positive term gets a blank in place of the plus; a zero
// coefficient is still written, as "0 x".
void VorpexLpWriter::writeMonom(const VorpexMonom& m, bool first) {
  const bool negative = m.coefficient < 0;
  if (first)
    m_output << (negative ? '-' : ' ');
  else
    m_output << (negative ? '-' : '+');
  m_output << ' ';
  const double magnitude = std::fabs(m.coefficient);
  if (magnitude != 1.0) {
    writeNumber(magnitude);
    m_output << ' ';
  }
  writeVariable(*m.pVar);
}

// Only the lengths of the names are added up, an unnamed variable counting as 1; coefficients,
// signs and extended annotations are not measured. Eight names of five characters make 40 and stay
// on one line, a ninth moves the expression to column form.
bool VorpexLpWriter::fitsIntoLine(const std::vector<const VorpexMonom*>& terms) const {
  CoreSizeType length = 0;
  for (const VorpexMonom* m : terms) length += m->pVar->getName().empty() ? 1 : m->pVar->getName().size();
  return length <= 40;
}

void VorpexLpWriter::writeLinearExprInLine(const std::vector<const VorpexMonom*>& terms) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) m_output << ' ';
    writeMonom(*terms[i], i == 0);
  }
}

// The line break and indent come before each term but the first, so the caller has to place the
// first term itself.
void VorpexLpWriter::writeLinearExprInColumn(const std::vector<const VorpexMonom*>& terms) {
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) m_output << '\n' << m_linearExprIndent;
    writeMonom(*terms[i], i == 0);
  }
}

void VorpexLpWriter::writeHeader(double objectiveConstant) {
  bool written = false;
  if (!m_model.getName().empty()) {
    const CORE::CoreAsciiString name = CORE::coreCharNarrow(m_model.getName().c_str());
    m_output << "\\Problem name: " << std::string(name.begin(), name.end()) << '\n';
    written = true;
  }
  // Each entry gets one leading backslash, so an entry has to be a single line: text after a line
  // break inside it would no longer be a comment.
  for (const std::string& line : m_comments) {
    m_output << '\\' << line << '\n';
    written = true;
  }
  // LP text has no constant term in the objective: the value of the terms on
  // fixed (inactive) variables is recorded as a comment.
  if (objectiveConstant != 0.0) {
    m_output << "\\ objective constant: ";
    writeNumber(objectiveConstant);
    m_output << '\n';
    written = true;
  }
  // The blank line separates the comments from the model and is left out when no comment was
  // written.
  if (written) m_output << '\n';
}

void VorpexLpWriter::writeObjective(const std::vector<const VorpexMonom*>& terms) {
  const VorpexObjective* obj = m_model.getObjective();
  // An objective whose terms all sit on inactive variables gets no section at all. Its value then
  // survives only in the header comment, and reading the file back yields a model for which
  // finishNotes sets the "no objective" note.
  if (!obj || terms.empty()) return;
  m_output << (obj->getSense() == VorpexObjective::Minimize ? "Minimize" : "Maximize");
  const CORE::CoreAsciiString label = CORE::coreCharNarrow(obj->getName().c_str());
  m_output << "\n  " << (label.empty() ? std::string("obj") : std::string(label.begin(), label.end())) << ':';
  // The compact format uses the column form even for short expressions; its indent is empty, so
  // each term starts its line.
  if (!m_isCompactFormat && fitsIntoLine(terms)) {
    m_output << ' ';
    writeLinearExprInLine(terms);
  } else {
    m_output << '\n' << m_linearExprIndent;
    writeLinearExprInColumn(terms);
  }
  m_output << "\n\n";
}

void VorpexLpWriter::writeLinearConstraints() {
  if (m_statistics.nbLinearConstraints == 0) return;
  m_output << "Subject To\n\n";
  // The terms are gathered anew for each constraint with a fresh constant, so fixed values of one
  // row cannot leak into the next.
  for (auto it = m_model.activeConstraints(); it.ok(); ++it) {
    double constant = 0.0;
    const std::vector<const VorpexMonom*> terms = writtenMonoms(*it, constant);
    // The compact format leaves out the constraint's name and id and writes just the terms, the
    // sense and the right-hand side.
    if (!m_isCompactFormat) {
      m_output << "  ";
      writeDisplayName(*it);
      if (m_displayIds) m_output << "(id:" << it->getId() << ')';
      m_output << ':';
      if (fitsIntoLine(terms)) {
        m_output << ' ';
        writeLinearExprInLine(terms);
        m_output << ' ';
      } else {
        m_output << '\n' << m_linearExprIndent;
        writeLinearExprInColumn(terms);
        m_output << '\n' << m_linearExprIndent;
      }
    } else {
      writeLinearExprInColumn(terms);
      m_output << '\n';
    }
    const VorpexLinearConstraint::Sense s = it->getSense();
    m_output << (s == VorpexLinearConstraint::leq ? "<=" : s == VorpexLinearConstraint::geq ? ">=" : "=") << ' ';
    // The share of the inactive variables moves to the right-hand side. For 3 x + 2 y <= 10 with y
    // inactive at 4, the row written is 3 x <= 2.
    writeNumber(it->getRhs() - constant);
    m_output << "\n\n";
  }
}

void VorpexLpWriter::writeBoundsSection() {
  bool any = false;
  // A first pass looks for one variable with other than default bounds, so that the title is not
  // written over an empty section. The second pass must use the same test.
  for (auto it = m_model.activeVariables(); it.ok() && !any; ++it) any = !isDefaultBounds(*it);
  if (!any) return;
  m_output << "Bounds\n";
  for (auto it = m_model.activeVariables(); it.ok(); ++it) {
    if (isDefaultBounds(*it)) continue;
    const double lb = it->getLowerBnd(), ub = it->getUpperBnd();
    m_output << prefix();
    // Equal bounds are tested first, so a fixed variable takes one "=" line. The remaining forms
    // are "x free", "2 <= x" when there is no upper bound, and "-inf <= x <= 5" when only the
    // upper one is finite.
    if (lb == ub) {
      writeVariable(*it);
      m_output << " = ";
      writeLowerBoundText(lb);
    } else if (ub == VORPEX_INFINITY && lb == kMinusInfinity) {
      writeVariable(*it);
      m_output << " free";
    } else {
      writeLowerBoundText(lb);
      m_output << " <= ";
      writeVariable(*it);
      if (ub < VORPEX_INFINITY) {
        m_output << " <= ";
        if (ub > kMinusInfinity)
          writeNumber(ub);
        else
          m_output << "-inf";
      }
    }
    m_output << '\n';
  }
  m_output << '\n';
}

// `member` picks the variables by domain type. Sections may overlap, and the title is written
// whether or not a variable follows, so the caller checks the counts first.
void VorpexLpWriter::writeDomainSection(const char* title, bool (*member)(VorpexVariable::DomainType)) {
  m_output << title << '\n';
  for (auto it = m_model.activeVariables(); it.ok(); ++it) {
    if (!member(it->getDomainType())) continue;
    m_output << prefix();
    writeVariable(*it);
    m_output << '\n';
  }
  m_output << '\n';
}

void VorpexLpWriter::operator()() {
  // The shortcut through to_chars is taken only if the stream has exactly these settings. Another
  // locale, a flag such as showpos or fixed, or another precision would change the text, and
  // writeNumber then leaves the formatting to the stream. This must be settled before the first
  // number is written.
  m_classicNumbers = m_output.getloc() == std::locale::classic() &&
                     m_output.flags() == (std::ios::skipws | std::ios::dec) && m_output.precision() == 18 &&
                     m_output.width() == 0;
  m_linearExprIndent = m_isCompactFormat ? "" : "    ";
  double objectiveConstant = 0.0;
  std::vector<const VorpexMonom*> objectiveTerms;
  // The objective is split ahead of the header because its constant is written there, above the
  // section it belongs to.
  if (const VorpexObjective* obj = m_model.getObjective()) objectiveTerms = writtenMonoms(*obj, objectiveConstant);
  writeHeader(objectiveConstant);
  writeObjective(objectiveTerms);
  writeLinearConstraints();
  writeBoundsSection();
  // Domain sections are left out for a relaxed model, so its integrality does not reach the file.
  if (!m_model.isRelaxed()) {
    if (m_statistics.nbBinaryVariables) writeDomainSection("Binaries", isBinaryDomain);
    if (m_statistics.nbIntegerVariables + m_statistics.nbSemiIntegerVariables)
      writeDomainSection("Generals", isGeneralDomain);
    if (m_statistics.nbSemiContinuousVariables + m_statistics.nbSemiIntegerVariables)
      writeDomainSection("Semi-continuous", isSemiDomain);
  }
  m_output << "End\n";
}

// Opening truncates an existing file, so its former content is lost even if writing then fails.
// The outcome is told by the return value; the closing "...done" message is logged after a write
// error as well.
bool writeLpFile(const VorpexModel& model, const CoreString& fileName, const LpWriterParameters& parameters) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing model to LP file " << fileName << L"...";
  std::ofstream out(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::out | std::ios::trunc);
  if (out.fail()) {
    io::reportCannotOpen(fileName, false);
    return false;
  }
  {
    VorpexLpWriter writer(model, out, parameters);
    writer();
  }
  bool result = true;
  if (!out.good()) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Error while writing file " << fileName << L" occurred";
    result = false;
  }
  out.close();
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing model to LP file " << fileName << L"...done";
  return result;
}

// Names outside the LP character set only cause warnings; the file is written with them unchanged.
bool WriteLpFile(const VorpexModel& model, const CoreString& fileName) {
  checkNamesForLPCompliance(model);
  return writeLpFile(model, fileName, LpWriterParameters());
}

bool WriteCompactLpFile(const VorpexModel& model, const CoreString& fileName) {
  checkNamesForLPCompliance(model);
  LpWriterParameters p;
  p.m_useCompactFormat = true;
  return writeLpFile(model, fileName, p);
}

// Unlike the other two entries, this one does not check the names. The legend travels as comment
// lines, so it lands in the header, after the problem name.
bool WriteExtendedLpFile(const VorpexModel& model, const CoreString& fileName) {
  LpWriterParameters p;
  p.m_displayIds = p.m_displayVarValues = p.m_displayVarBounds = p.m_displayVarTypes = true;
  p.m_comments = {"Legend:", "(id:123): id of VorpexObject",
                  "[lb;ub]: lower and upper bounds of variable; if missing: bounds are [0;infinity]",
                  "<type>: type of variable; <i>:integer, <b>:binary, <si>:semi-integer, <sc>:semi continuous; if "
                  "missing: continuous",
                  "{value}: non-zero value of variable; if missing: value is zero"};
  return writeLpFile(model, fileName, p);
}

// ---- name compliance --------------------------------------------------------

LPNameCompliance::LPNameCompliance() : m_extraCharacters(L"!\"#$%&()/,.;?@_`'{}|~"), m_isCharAllowed(255, false) {
  // The table is indexed by character code. Setting the flags from the same string that
  // getLPCharactersAsString returns keeps the check and the warning text in step.
  for (int c = 'A'; c <= 'Z'; ++c) m_isCharAllowed[std::size_t(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) m_isCharAllowed[std::size_t(c)] = true;
  for (int c = '0'; c <= '9'; ++c) m_isCharAllowed[std::size_t(c)] = true;
  for (CoreChar c : m_extraCharacters) m_isCharAllowed[std::size_t(c)] = true;
}

CoreSizeType LPNameCompliance::check(const CoreString& name) const {
  for (CoreSizeType i = 0; i < name.size(); ++i) {
    const CoreChar c = name[i];
    // The sign test comes before the cast, since a negative code would turn into a huge index.
    // Codes beyond the table are refused without a lookup. For the name "x 1" the result is 1, the
    // position of the blank.
    if (c < 0 || std::size_t(c) >= m_isCharAllowed.size() || !m_isCharAllowed[std::size_t(c)]) return i;
  }
  return ~CoreSizeType(0);
}

CoreString LPNameCompliance::getLPCharactersAsString() const {
  return CoreString(L"A-Z, a-z, 0-9, ") + m_extraCharacters;
}

LPNameComplianceChecker::LPNameComplianceChecker(const VorpexModel& model)
    : m_model(model), m_warnLPCompliance(CORE::getMsgMgr(), CORE::MSGMGR_WARN_LEVEL, 10) {}

void LPNameComplianceChecker::check(const VorpexObject& object) {
  const CoreString& name = object.getName();
  // Unnamed objects have nothing to check and cause no warning.
  if (name.empty()) return;
  // Only the characters are checked, not their order.
  const CoreSizeType at = m_lpNameCompliance.check(name);
  if (at == ~CoreSizeType(0)) return;
  std::wostringstream text;
  text << L"name of " << object << L" contains characters that do not conform with the standard LP format: " << name[at]
       << L" at position " << at << L"; allowed characters are: " << m_lpNameCompliance.getLPCharactersAsString();
  m_warnLPCompliance.initMessage(__LINE__, L"vorpex/vorpex_io_lp") << text.str().c_str() << CORE::MsgEndline;
}

void LPNameComplianceChecker::check() {
  // The objective's name is not checked.
  for (auto it = m_model.activeVariables(); it.ok(); ++it) check(*it);
  for (auto it = m_model.activeConstraints(); it.ok(); ++it) check(*it);
  // Has to follow both loops, as it sums up the warnings that the limiter held back during them.
  m_warnLPCompliance.reportIfSuppressed(L"names not compliant with standard LP");
}

void checkNamesForLPCompliance(const VorpexModel& model) {
  LPNameComplianceChecker checker(model);
  checker.check();
}

// ---- reader ----------------------------------------------------------------

VorpexLpReader::VorpexLpReader(VorpexModel& model, std::wistream& input)
    : VorpexModelReader(model, input, false),
      m_scanner(input),
      m_residentAtStart(COREHelpers::getCurrMemUsage()),
      m_parseNotes(std::make_unique<LpParseNotes>()) {
  // The scanner calls this while it reads, also from within a section parser. Memory is asked for
  // first, and a refusal leaves by exception through the parser up to operator(). m_stopCheck is
  // looked up at each call, so it may be set after construction. The captured `this` ties the
  // scanner to this reader's address.
  m_scanner.setStopCheck([this] {
    askForMemory();
    return m_stopCheck && m_stopCheck();
  });
}

void VorpexLpReader::askForMemory() {
  const CoreSizeType resident = COREHelpers::getCurrMemUsage();
  // Memory use can fall below the starting value; the comparison keeps the unsigned difference
  // from wrapping round.
  const CoreSizeType taken = resident > m_residentAtStart ? resident - m_residentAtStart : 0;
  // The first call finds 0 < 0 false and therefore asks at once, which sets the mark to 64 MiB. No
  // further request is made until the process has grown by that much; if a call then finds 70 MiB
  // taken, the next mark is 134 MiB.
  if (taken < m_memoryAsked) return;
  const CoreSizeType available = COREHelpers::getProcessMemoryAvailable();
  if (available < READING_MEMORY_STEP) {
    std::ostringstream os;
    os << "the model needs about " << CORE::mebibytesOf(READING_MEMORY_STEP) << " MiB more after taking about "
       << CORE::mebibytesOf(taken) << " MiB for its first " << m_model.getNbOfVariables() << " variables and "
       << m_model.getNbOfLinearConstraints() << " constraints (line " << m_scanner.getLineNr() << "), "
       << available / 1048576 << " MiB are available";
    throw CORE::CoreMemoryRefusal(os.str());
  }
  m_memoryAsked = taken + READING_MEMORY_STEP;
}

// Defined here and not in the header because unique_ptr needs the complete LpParseNotes to delete
// it, and the header only declares that type.
VorpexLpReader::~VorpexLpReader() = default;

CoreString LpReadNotes::UnusedName::text() const {
  std::wostringstream os;
  os << L"line " << line << L": " << variable->getName() << L" under " << section
     << L" is in no constraint and not in the objective; it is a variable of its own";
  const std::wstring t = os.str();
  return CoreString(t.begin(), t.end());
}

// Runs once, when "End" has been read, because both checks need the finished model: a later bound
// can replace an earlier one, and a name first met under Bounds can only be judged when all terms
// are known.
void VorpexLpReader::finishNotes() {
  LpParseNotes& parsed = *m_parseNotes;
  // Only the first number that still counts is noted. One without a `bounded` variable counts in
  // any case, since no bound can have replaced it.
  for (const LpParseNotes::Number& n : parsed.numbers) {
    // A bound counts when no later bound replaced it.
    if (n.bounded && (n.lower ? n.bounded->getLowerBnd() : n.bounded->getUpperBnd()) != n.value) continue;
    m_notes.unsolvableNumber = n.text;
    break;
  }
  m_notes.outOfRangeNumber = m_scanner.outOfRangeNote();
  m_notes.warnings = std::move(parsed.warnings);
  if (!parsed.newNames.empty()) {
    // Names first met under bounds or a domain-type section: a slip when no
    // term uses them.
    std::vector<char> used(m_model.getMaxId() + 1, 0);
    auto mark = [&](const VorpexLinearExpression& e) {
      for (const VorpexMonom& m : e.getMonoms())
        if (m.pVar && m.pVar->getId() < used.size()) used[m.pVar->getId()] = 1;
    };
    if (const VorpexObjective* objective = m_model.getObjective()) mark(*objective);
    // All constraints are visited here, not just the active ones the writer uses, so a name that
    // occurs only in an inactive row still counts as used.
    for (auto it = m_model.constraints(); it.ok(); ++it) mark(*it);
    // The notes are the places the parsers kept, those of used names left out.
    std::vector<LpReadNotes::UnusedName>& names = parsed.newNames;
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const LpReadNotes::UnusedName& n) { return used[n.variable->getId()] != 0; }),
                names.end());
    // Moving the list avoids holding the names twice; `parsed` is not used for them afterwards.
    m_notes.unusedNames = std::move(names);
  }
  if (!m_model.getObjective()) m_notes.noObjective = L"the file has no objective: any feasible point is optimal";
  // Must stay last, because `parsed` and `names` refer to the object released here.
  m_parseNotes.reset();
}

// The caller owns the returned parser. operator() handles LPSEC_END before it calls this and uses
// the result without a null test, so each further section keyword the scanner can deliver needs a
// case here.
LpSectionParser* VorpexLpReader::createParser(LpSection section) {
  switch (section) {
    case LPSEC_MINIMIZE:
      return new LpObjectiveParser(m_scanner, m_model, m_dictionary, VorpexObjective::Minimize);
    case LPSEC_MAXIMIZE:
      return new LpObjectiveParser(m_scanner, m_model, m_dictionary, VorpexObjective::Maximize);
    case LPSEC_CONSTRAINTS:
      return new LpConstraintsParser(m_scanner, m_model, m_dictionary);
    case LPSEC_BOUNDS:
      return new LpBoundsParser(m_scanner, m_model, m_dictionary);
    case LPSEC_GENERALS:
      return new LpDomainTypeParser(m_scanner, m_model, m_dictionary, VorpexVariable::Integer);
    case LPSEC_BINARIES:
      return new LpDomainTypeParser(m_scanner, m_model, m_dictionary, VorpexVariable::Binary);
    case LPSEC_SEMIS:
      return new LpDomainTypeParser(m_scanner, m_model, m_dictionary, VorpexVariable::SemiContinuous);
    default:
      return nullptr;
  }
}

// Keeps the text for getError and logs it as well. The reportError overloads differ only in how
// they name the place.
void VorpexLpReader::fail(const std::wstring& text) {
  m_error.assign(text.begin(), text.end());
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << text;
}

void VorpexLpReader::reportError(const CoreString& message, const LpToken& token) {
  std::wostringstream os;
  os << L"Error in " << token << L": " << message;
  fail(os.str());
}

void VorpexLpReader::reportError(const LpParserException& e) {
  std::wostringstream os;
  os << L"LpParser exception at " << e.getToken() << L": " << e.getMessage();
  fail(os.str());
}

void VorpexLpReader::reportError(const LpScannerException& e) {
  std::wostringstream os;
  os << L"LpScanner exception in line " << e.getLineNr() << L", column " << e.getColumnNr() << L": " << e.getMessage();
  fail(os.str());
}

// Each round expects a section keyword, so a parser has to leave the keyword that ends its section
// for this loop to read. Reaching "End" is the only way to succeed; each other way out leaves
// m_succeeded false and the notes empty, while what was already added to the model stays.
void VorpexLpReader::operator()() {
  std::set<LpSection> read;
  try {
    for (;;) {
      LpToken token;
      m_scanner >> token;
      if (token.getType() != LPTOK_SECTION) {
        reportError(L"Expected section", token);
        return;
      }
      const LpSection section = token.getSection();
      if (section == LPSEC_END) {
        // Set before the notes are made, which is why the handler for a memory refusal clears the
        // flag again.
        m_succeeded = true;
        finishNotes();
        return;
      }
      if (read.count(section)) {
        reportError(L"Section already read", token);
        return;
      }
      // A file states one objective: a maximize section after a minimize one
      // (or the other way round) would add the terms of an objective of the
      // other sense to the first one.
      const bool objective = section == LPSEC_MINIMIZE || section == LPSEC_MAXIMIZE;
      if (objective && (read.count(LPSEC_MINIMIZE) || read.count(LPSEC_MAXIMIZE))) {
        reportError(L"Objective section already read", token);
        return;
      }
      std::unique_ptr<LpSectionParser> parser(createParser(section));
      // The notes must be attached before parse() so that the parser has somewhere to record what
      // finishNotes evaluates.
      parser->setNotes(m_parseNotes.get());
      parser->parse();
      read.insert(section);
    }
  } catch (const LpParserException& e) {
    reportError(e);
  } catch (const LpScannerException& e) {
    reportError(e);
  } catch (const LpReadingStopped&) {
    // A requested stop is no error: no text is stored or logged, and callers tell it from a
    // failure by this flag.
    m_stopped = true;
  } catch (const CORE::CoreMemoryRefusal& e) {
    // The model read so far stays, as after an error in the file.
    m_succeeded = false;
    m_outOfMemory = true;
    const std::string text = e.what();
    fail(std::wstring(text.begin(), text.end()));
  }
}

// Returns true only if the file was read up to its "End". Each output pointer may be null, and
// `stop` must stay valid until the call returns.
bool ReadLpFileReporting(VorpexModel& model, const CoreString& fileName, CoreString* error,
                         const VorpexStopCallback* stop, bool* stopped, CoreString* unsignedExponent,
                         LpReadNotes* notes, bool* outOfMemory) {
  // These outputs are reset before the first return, so a refused or failed call does not leave
  // values of an earlier one in them.
  if (stopped) *stopped = false;
  if (outOfMemory) *outOfMemory = false;
  if (unsignedExponent) unsignedExponent->clear();
  if (notes) *notes = LpReadNotes();
  // The refusal comes before the file is opened, so the model is left as it was.
  if (io::isRemoteConnected()) {
    CORE::CoreMessageManager& mgr = CORE::getMsgMgr();
    mgr.initMessage(mgr, CORE::MSGMGR_FATAL_LEVEL, __LINE__, L"vorpex/vorpex_io_lp")
        << L"Refused to read model from LP file " << fileName << L", since KWIB-connected" << CORE::MsgEndline;
    return false;
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model from LP file " << fileName << L"...";
  bool ok = false;
  std::wifstream in(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::in);
  if (in.fail()) {
    io::reportCannotOpen(fileName, true);
    if (error) *error = CoreString(L"Could not open file ") + fileName + L" for reading";
  } else {
    VorpexLpReader reader(model, in);
    if (stop) reader.setStopCheck([stop] { return stop->checkForStop(); });
    reader();
    ok = reader.succeeded();
    // The text is empty after a success and also after a requested stop, so an empty text alone
    // does not mean that the model is complete.
    if (error) *error = reader.getError();
    if (stopped) *stopped = reader.stopped();
    if (outOfMemory) *outOfMemory = reader.outOfMemory();
    if (unsignedExponent) *unsignedExponent = reader.unsignedExponentNote();
    if (notes) *notes = reader.takeNotes();
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model from LP file " << fileName << L"...done";
  return ok;
}

// Drops the result, so a caller learns of a failure only through the logged messages.
void ReadLpFile(VorpexModel& model, const CoreString& fileName) { ReadLpFileReporting(model, fileName, nullptr); }

// ---- completeness check -------------------------------------------------------

bool CheckLpFileCompleteness(const CoreString& fileName) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Checking LP file " << fileName << L"...";
  // Binary mode makes the offsets below count bytes, without line-end conversion.
  std::ifstream in(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::in | std::ios::binary);
  if (in.fail() || !in.is_open()) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Could not open LP file " << fileName;
    return false;
  }
  in.seekg(0, std::ios::beg);
  const std::streamoff begin = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg() - begin;
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Size of LP file (in bytes): " << size;
  // Guards the seek below, which goes back four bytes from the end and needs at least that many.
  if (size <= 3) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Error: LP file " << fileName << L" is truncated or empty!";
    return false;
  }
  in.seekg(-4, std::ios::end);
  std::string last;
  std::getline(in, last);
  // The last four bytes must be those the writer ends with, "End" and a newline; getline strips
  // the newline and leaves "End". The test is exact: a file ending in "End" with no newline yields
  // an empty line here and is reported as truncated.
  if (last.compare(0, 3, "End") != 0) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Error: LP file " << fileName << L" is truncated!";
    return false;
  }
  return true;
}

}  // namespace VORPEX
