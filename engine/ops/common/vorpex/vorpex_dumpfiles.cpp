/*
 * Writes a model, its solution or its objective as text, and reads a solution back. The three LP
 * functions share writeLp(), which takes the names for the objective, the rows and the bounds from
 * one LpNames object, so that a variable is called the same throughout. WriteNL() identifies
 * variables and rows by position instead. The formats also differ on inactive variables: LP folds
 * their values into constants, NL keeps them as columns fixed at their value. The functions return
 * nothing, so a file that cannot be opened shows up only as an error message.
 */
#include "vorpex/vorpex_dumpfiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex/vorpex_types.h"

namespace VORPEX {

namespace {

// One character gives one byte: codes 0 to 255 are kept and others become '?'. The test for c >= 0
// matters where wchar_t is signed.
std::string narrow(const CoreString& w) {
  std::string s;
  s.reserve(w.size());
  for (wchar_t c : w) s.push_back((c >= 0 && c < 256) ? char(c) : '?');
  return s;
}

// Seventeen significant digits are enough to read the same double back; 0.1 is written as
// 0.10000000000000001.
std::string number(double v) {
  std::ostringstream os;
  os << std::setprecision(17) << v;
  return os.str();
}

// Opening truncates, so an existing file loses its content even if nothing is written afterwards.
// On failure the error is reported here and the caller has only to stop.
bool openForWriting(std::ofstream& out, const CoreString& path) {
  out.open(static_cast<const char*>(CORE::CoreFilepath(path)), std::ios::out | std::ios::trunc);
  if (!out) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Could not open file " << path << L" for writing";
    return false;
  }
  return true;
}

// Written as a negated range test so that NaN, which fails both comparisons, counts as infinite
// too.
bool isInfinite(double v) { return !(v > -VORPEX_UNKNOWN && v < VORPEX_INFINITY); }

// Names of the objects in one LP text: their own names, "id<n>" for unnamed
// objects, or generated compact names.
class LpNames {
public:
  explicit LpNames(bool compact) : m_compact(compact) {}
  // In compact mode a name is given at the first request and remembered by object id, so numbers
  // follow the order of use: if variable 57 is asked for first, it is x1. The flag selects the map
  // and the letter, and has no effect on ordinary names.
  std::string operator()(const VorpexObject& o, bool isVariable) {
    if (m_compact) {
      auto& known = isVariable ? m_vars : m_rows;
      auto it = known.find(o.getId());
      if (it != known.end()) return it->second;
      std::string n(1, isVariable ? 'x' : 'c');
      // The map's size before the insertion serves as the counter.
      n += std::to_string(known.size() + 1);
      known.emplace(o.getId(), n);
      return n;
    }
    if (o.getName().empty()) {
      std::string id = "id";
      id += std::to_string(o.getId());
      return id;
    }
    // In LP text blanks separate tokens and a colon ends a row label, so these would split a name.
    // "total cost: a" becomes "total_cost__a".
    std::string n = narrow(o.getName());
    for (char& c : n)
      if (c == ' ' || c == '\t' || c == ':') c = '_';
    return n;
  }

private:
  bool m_compact;
  // Separate maps give variables and constraints their own numbering, each from 1.
  std::unordered_map<CoreSizeType, std::string> m_vars, m_rows;
};

// Writes the active terms and adds the value of the inactive ones to `constant`, which the caller
// must have initialised. Terms without a variable are passed over.
void writeTerms(std::ostream& out, const VorpexLinearExpression& e, LpNames& names, double& constant) {
  bool first = true;
  for (const VorpexMonom& m : e.getMonoms()) {
    if (!m.pVar) continue;
    if (!m.pVar->isActive()) {
      constant += m.coefficient * m.pVar->getPrimalValue();
      continue;
    }
    const double c = m.coefficient;
    // The sign is written apart from the absolute value, and a leading plus is omitted: 2a and -3b
    // give " 2 a - 3 b".
    out << (c < 0 ? " - " : (first ? " " : " + ")) << number(std::fabs(c)) << ' ' << names(*m.pVar, true);
    first = false;
  }
  // With no active term left, a zero keeps the expression from being empty.
  if (first) out << " 0";
}

void writeLp(std::ostream& out, const VorpexModel& model, bool compact) {
  LpNames names(compact);
  out << "\\ model " << narrow(model.getName()) << '\n';
  const VorpexObjective* obj = model.getObjective();
  // Terms of inactive variables are constants; LP readers take no constant
  // in the objective, so it is written as a comment.
  std::ostringstream objective;
  // The terms go to a buffer first, because the constant is known only after they are written, yet
  // its comment line precedes the objective.
  double constant = 0.0;
  if (obj)
    writeTerms(objective, *obj, names, constant);
  else
    objective << " 0";
  if (constant != 0.0) out << "\\ objective constant: " << number(constant) << '\n';
  out << (obj && obj->getSense() == VorpexObjective::Maximize ? "Maximize" : "Minimize") << '\n';
  out << " obj:" << objective.str() << "\nSubject To\n";
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    out << ' ' << names(*it, false) << ':';
    double shift = 0.0;
    writeTerms(out, *it, names, shift);
    const char* sense = it->getSense() == VorpexLinearConstraint::leq   ? " <= "
                        : it->getSense() == VorpexLinearConstraint::geq ? " >= "
                                                                        : " = ";
    // The inactive terms move to the right-hand side with opposite sign: 2a + 3b <= 10 with b
    // inactive at 2 is written as 2 a <= 4.
    out << sense << number(it->getRhs() - shift) << '\n';
  }
  out << "Bounds\n";
  std::vector<std::string> generals, binaries, semis;
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    const std::string n = names(*it, true);
    const double lb = it->getLowerBnd(), ub = it->getUpperBnd();
    // Bounds are written for each active variable, binaries included, so the text does not depend
    // on a reader's default bounds.
    if (isInfinite(lb) && isInfinite(ub))
      out << ' ' << n << " free\n";
    else if (lb == ub)
      out << ' ' << n << " = " << number(lb) << '\n';
    else {
      out << ' ' << (isInfinite(lb) ? std::string("-inf") : number(lb)) << " <= " << n
          << " <= " << (isInfinite(ub) ? std::string("+inf") : number(ub)) << '\n';
    }
    // A relaxed model keeps its bounds but gets no type sections, which makes each variable
    // continuous for the reader.
    if (model.isRelaxed()) continue;
    switch (it->getDomainType()) {
      case VorpexVariable::Binary:
        binaries.push_back(n);
        break;
      case VorpexVariable::Integer:
        generals.push_back(n);
        break;
      // Needs two entries: Generals makes it integral and Semi-continuous allows the value zero
      // outside its bounds.
      case VorpexVariable::SemiInteger:
        generals.push_back(n);
        semis.push_back(n);
        break;
      case VorpexVariable::SemiContinuous:
        semis.push_back(n);
        break;
      default:
        break;
    }
  }
  // An empty list writes no heading.
  auto section = [&](const char* title, const std::vector<std::string>& list) {
    if (list.empty()) return;
    out << title << '\n';
    for (const std::string& n : list) out << ' ' << n << '\n';
  };
  section("Generals", generals);
  section("Binaries", binaries);
  section("Semi-continuous", semis);
  out << "End\n";
}

const char* domainText(VorpexVariable::DomainType t) {
  switch (t) {
    case VorpexVariable::Continuous:
      return "Continuous";
    case VorpexVariable::Binary:
      return "Binary";
    case VorpexVariable::Integer:
      return "Integer";
    case VorpexVariable::SemiContinuous:
      return "SemiContinuous";
    case VorpexVariable::SemiInteger:
      return "SemiInteger";
  }
  // Reached for a value outside the enumerators.
  return "<unknown type>";
}

// Common frame of the writers: the body runs only if the file could be opened, and receives the
// stream to write to.
template <class Body>
void writeFile(const wchar_t* what, const CoreString& path, Body body) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing " << what << L" to file " << path << L"...";
  std::ofstream out;
  if (openForWriting(out, path)) body(out);
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing " << what << L" to file " << path << L"...done";
}

}  // namespace

void WriteLpFile(const VorpexModel& model, const CoreString& path) {
  writeFile(L"model", path, [&](std::ostream& out) { writeLp(out, model, false); });
}

void WriteCompactLpFile(const VorpexModel& model, const CoreString& path) {
  writeFile(L"model", path, [&](std::ostream& out) { writeLp(out, model, true); });
}

void WriteExtendedLpFile(const VorpexModel& model, const CoreString& path) {
  // The extra records start with a backslash, the LP comment sign, so the file still reads as an
  // ordinary LP. They also list inactive objects, which the LP part leaves out.
  writeFile(L"model", path, [&](std::ostream& out) {
    out << "\\ extended LP of model " << narrow(model.getName()) << '\n'
        << "\\ legend: \\V id;name;type;active;lower bound;upper bound;primal value;reduced cost\n"
        << "\\         \\C id;name;sense;active;rhs;dual value;slack value\n"
        << "\\         \\O id;name;sense;value;bound\n";
    for (auto it = model.variables(); it.ok(); ++it)
      out << "\\V " << it->getId() << ';' << narrow(it->getName()) << ';' << domainText(it->getDomainType()) << ';'
          << (it->isActive() ? 1 : 0) << ';' << number(it->getLowerBnd()) << ';' << number(it->getUpperBnd()) << ';'
          << number(it->getPrimalValue()) << ';' << number(it->getRCValue()) << '\n';
    for (auto it = model.constraints(); it.ok(); ++it)
      out << "\\C " << it->getId() << ';' << narrow(it->getName()) << ';' << narrow(ConstraintSenseToString(*it)) << ';'
          << (it->isActive() ? 1 : 0) << ';' << number(it->getRhs()) << ';' << number(it->getDualValue()) << ';'
          << number(it->getSlackValue()) << '\n';
    if (const VorpexObjective* o = model.getObjective())
      out << "\\O " << o->getId() << ';' << narrow(o->getName()) << ';'
          << (o->getSense() == VorpexObjective::Maximize ? "Maximize" : "Minimize") << ';' << number(o->getValue())
          << ';' << number(o->getBound()) << '\n';
    writeLp(out, model, false);
  });
}

void WriteNL(const VorpexModel& model, const CoreString& path) {
  writeFile(L"model", path, [&](std::ostream& out) {
    // Continuous variables first, then binaries, then other integers.
    std::vector<const VorpexVariable*> vars;
    // The format gives only the numbers of binaries and integers, so a column's type follows from
    // its position. With five variables, two binary and one integer, columns 0 and 1 are
    // continuous, 2 and 3 binary and 4 integer. Semi-integers go with the integers and
    // semi-continuous variables with the continuous ones.
    for (int pass = 0; pass < 3; ++pass)
      for (auto it = model.variables(); it.ok(); ++it) {
        const VorpexVariable::DomainType t = model.isRelaxed() ? VorpexVariable::Continuous : it->getDomainType();
        const int kind = t == VorpexVariable::Binary                                          ? 1
                         : (t == VorpexVariable::Integer || t == VorpexVariable::SemiInteger) ? 2
                                                                                              : 0;
        if (kind == pass) vars.push_back(&*it);
      }
    // Maps each variable to its column; it must be filled before collect() runs, which looks the
    // columns up.
    std::unordered_map<const VorpexVariable*, std::size_t> index;
    std::size_t nBin = 0, nInt = 0;
    for (std::size_t j = 0; j < vars.size(); ++j) {
      index[vars[j]] = j;
      if (!model.isRelaxed() && vars[j]->getDomainType() == VorpexVariable::Binary)
        ++nBin;
      else if (!model.isRelaxed() && (vars[j]->getDomainType() == VorpexVariable::Integer ||
                                      vars[j]->getDomainType() == VorpexVariable::SemiInteger))
        ++nInt;
    }
    std::vector<const VorpexLinearConstraint*> rows;
    for (auto it = model.activeConstraints(); it.ok(); ++it) rows.push_back(&*it);
    // Adds up repeated terms of one variable, as a column may occur once per row. The ordered map
    // yields the columns in ascending order.
    auto collect = [&](const VorpexLinearExpression& e) {
      std::map<std::size_t, double> terms;
      for (const VorpexMonom& m : e.getMonoms())
        if (m.pVar) terms[index[m.pVar]] += m.coefficient;
      return terms;
    };
    std::vector<std::map<std::size_t, double>> rowTerms;
    // Entries per column, needed for the k segment. These counts, nzc and the J segments come from
    // the same maps and therefore agree.
    std::vector<std::size_t> colCount(vars.size(), 0);
    std::size_t nzc = 0, nEq = 0;
    for (const VorpexLinearConstraint* c : rows) {
      rowTerms.push_back(collect(*c));
      for (const auto& kv : rowTerms.back()) ++colCount[kv.first];
      nzc += rowTerms.back().size();
      if (c->getSense() == VorpexLinearConstraint::equal) ++nEq;
    }
    const VorpexObjective* obj = model.getObjective();
    const std::map<std::size_t, double> objTerms = obj ? collect(*obj) : std::map<std::size_t, double>();
    // The header's counts tell a reader how much to expect in the segments below, so a change to
    // those segments must be reflected here.
    out << "g3 1 1 0\t# problem " << narrow(model.getName()) << '\n'
        << ' ' << vars.size() << ' ' << rows.size() << ' ' << (obj ? 1 : 0) << " 0 " << nEq
        << "\t# vars, constraints, objectives, ranges, eqns\n"
        << " 0 0\t# nonlinear constraints, objectives\n"
        << " 0 0\t# network constraints: nonlinear, linear\n"
        << " 0 0 0\t# nonlinear vars in constraints, objectives, both\n"
        << " 0 0 0 1\t# linear network variables; functions; arith, flags\n"
        << ' ' << nBin << ' ' << nInt << " 0 0 0\t# discrete variables: binary, integer, nonlinear (b,c,o)\n"
        << ' ' << nzc << ' ' << objTerms.size() << "\t# nonzeros in Jacobian, gradients\n"
        << " 0 0\t# max name lengths: constraints, variables\n"
        << " 0 0 0 0 0\t# common exprs: b,c,o,c1,o1\n";
    // n0 is a nonlinear part of zero; the linear coefficients follow in the J and G segments.
    for (std::size_t i = 0; i < rows.size(); ++i) out << 'C' << i << "\nn0\n";
    if (obj) out << "O0 " << (obj->getSense() == VorpexObjective::Maximize ? 1 : 0) << "\nn0\n";
    if (!rows.empty()) {
      out << "r\n";
      for (const VorpexLinearConstraint* c : rows) {
        // The code states which side the number bounds: 1 above, 2 below, 4 both. The b segment
        // uses the same codes, plus 0 for two bounds and 3 for none.
        const int kind = c->getSense() == VorpexLinearConstraint::leq   ? 1
                         : c->getSense() == VorpexLinearConstraint::geq ? 2
                                                                        : 4;
        out << kind << ' ' << number(c->getRhs()) << '\n';
      }
    }
    if (!vars.empty()) {
      out << "b\n";
      for (const VorpexVariable* v : vars) {
        double lb = v->getLowerBnd(), ub = v->getUpperBnd();
        // An inactive variable keeps its column and terms; equal bounds hold it at its value, so
        // no right-hand side needs adjusting.
        if (!v->isActive()) lb = ub = v->getPrimalValue();
        if (lb == ub)
          out << "4 " << number(lb) << '\n';
        else if (isInfinite(lb) && isInfinite(ub))
          out << "3\n";
        else if (isInfinite(lb))
          out << "1 " << number(ub) << '\n';
        else if (isInfinite(ub))
          out << "2 " << number(lb) << '\n';
        else
          out << "0 " << number(lb) << ' ' << number(ub) << '\n';
      }
      // Running totals of the entries for all columns but the last, whose total is already known
      // from the header. Counts 2, 1, 3 give k2 followed by 2 and 3. The check for an empty list
      // above keeps size() - 1 from wrapping around.
      out << 'k' << vars.size() - 1 << '\n';
      std::size_t cum = 0;
      for (std::size_t j = 0; j + 1 < vars.size(); ++j) out << (cum += colCount[j]) << '\n';
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out << 'J' << i << ' ' << rowTerms[i].size() << '\n';
      for (const auto& kv : rowTerms[i]) out << kv.first << ' ' << number(kv.second) << '\n';
    }
    if (obj && !objTerms.empty()) {
      out << "G0 " << objTerms.size() << '\n';
      for (const auto& kv : objTerms) out << kv.first << ' ' << number(kv.second) << '\n';
    }
  });
}

void WriteMpsFile(const VorpexModel&, const CoreString& path) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing model to MPS file " << path << L"...";
  std::ofstream out;
  if (openForWriting(out, path)) VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"No MPS writer implemented";
}

void WriteSolutionFile(const VorpexModel& model, const CoreString& path) {
  writeFile(L"solution", path, [&](std::ostream& out) {
    out << std::setprecision(18);
    for (auto it = model.variables(); it.ok(); ++it) {
      const double v = it->getPrimalValue();
      // Zero values are left out to keep the file short, so a missing name stands for zero here.
      if (v == 0.0) continue;
      // ReadSolutionFile() builds its keys by the same rule; both must change together.
      const std::string name = it->getName().empty() ? "id" + std::to_string(it->getId()) : narrow(it->getName());
      out << name << " = " << v << '\n';
    }
  });
}

void ReadSolutionFile(VorpexModel& model, const CoreString& path) {
  // hasSession() is tested first because getSession() is meaningful only with a session. Without
  // one, the file is read.
  if (CORE::CoreSession::hasSession() &&
      CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>().isKWIBConnected()) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
        << L"Refused to read model solution from file " << path << L", since KWIB-connected";
    return;
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model solution from file " << path << L"...";
  std::ifstream in(static_cast<const char*>(CORE::CoreFilepath(path)));
  if (!in) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Could not open file " << path << L" for reading";
    return;
  }
  // Variables by name (the first of equal names keeps it) and by "id<n>".
  std::unordered_map<std::string, VorpexVariable*> byName;
  // The objective's name is entered first with a null pointer. As emplace() keeps the first entry,
  // a record under that name is recognised but sets no variable.
  if (VorpexObjective* o = model.getObjective())
    byName.emplace(o->getName().empty() ? "id" + std::to_string(o->getId()) : narrow(o->getName()), nullptr);
  for (auto it = model.variables(); it.ok(); ++it)
    byName.emplace(it->getName().empty() ? "id" + std::to_string(it->getId()) : narrow(it->getName()), &*it);
  std::string lineText;
  while (std::getline(in, lineText)) {
    std::istringstream ls(lineText);
    // Numbers are read with a decimal point whatever the global locale is.
    ls.imbue(std::locale::classic());
    std::string name, separator;
    double value = 0.0;
    // Expects three tokens separated by blanks, as in "x1 = 2.5". The middle one is not compared
    // with "=", while "x1=2.5" is a single token and is skipped.
    if (!(ls >> name >> separator >> value)) continue;  // an unreadable record is passed over
    auto it = byName.find(name);
    // Unknown names are ignored, and variables that the file does not mention keep their present
    // value.
    if (it != byName.end() && it->second) it->second->setPrimalValue(value);
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading model solution from file " << path << L"...done";
}

void WriteObjectiveToCsvFile(const VorpexObjective& objective, const CoreString& path) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing objective to file " << path << L"...";
  std::ofstream out;
  if (!openForWriting(out, path)) return;
  // Needs a pass of its own, since each row's share refers to the complete sum.
  double total = 0.0;
  for (const VorpexMonom& m : objective.getMonoms())
    if (m.pVar) total += m.coefficient * m.pVar->getPrimalValue();
  out << "coefficient;variable;lower bound;upper bound;value;monome value;share\n";
  for (const VorpexMonom& m : objective.getMonoms()) {
    if (!m.pVar) continue;
    const double mv = m.coefficient * m.pVar->getPrimalValue();
    const std::string name =
        m.pVar->getName().empty() ? "id" + std::to_string(m.pVar->getId()) : narrow(m.pVar->getName());
    // Shares carry the sign of the term relative to the total: values 30 and -10 sum to 20 and
    // give 150% and -50%. A total of zero gives 0% instead of a division by zero.
    out << number(m.coefficient) << ';' << name << ';' << number(m.pVar->getLowerBnd()) << ';'
        << number(m.pVar->getUpperBnd()) << ';' << number(m.pVar->getPrimalValue()) << ';' << number(mv) << ';'
        << (total != 0.0 ? number(mv / total * 100.0) : std::string("0")) << "%\n";
  }
}

}  // namespace VORPEX
