// The NL writer, the engine's solution file, the objective CSV and the
// readers of other solvers' result files (AMPL, CPLEX, Gurobi, Xpress) on
// hand-made files in those solvers' layouts.
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "ModelFilesTestSupport.h"
#include "vorpex/vorpex_io_nl.h"
#include "vorpex/vorpex_io_results.h"

namespace vorpex_result_files_test {

using namespace VORPEX;

namespace {
// minimise 3x + 2b subject to x + b <= 4 and x - b = 1, x in [0, 10], b binary.
void nlExample(VorpexModel& m) {
  // The creation order matters beyond this function: x becomes variable 0 and b variable 1. The NL
  // text and the AMPL solution address variables by these positions and not by name, so swapping
  // the two lines would change the expected texts of both tests.
  auto* x = m.createVariable(VorpexVariable::Continuous, 0, 10, L"x");
  auto* b = m.createVariable(VorpexVariable::Binary, L"b");
  auto* c0 = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 4, L"c0");
  c0->addMonom(1, *x);
  c0->addMonom(1, *b);
  auto* c1 = m.createLinearConstraint(0, VorpexLinearConstraint::equal, 1, L"c1");
  // The coefficient -1 gives the equality a sign that differs from c0, so a writer that mixed up
  // the two rows would show in the J0 and J1 sections.
  c1->addMonom(1, *x);
  c1->addMonom(-1, *b);
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(3, *x);
  o->addMonom(2, *b);
}
}  // namespace

// The whole file is compared as text, so blanks and the order of the sections count as well. The 4
// non-zeros are two monoms in each of two constraints. In section r, "1 4" is an upper limit of 4
// and "4 1" an equality with 1. The 2 under k1 is the number of rows that use x.
TEST_F(ModelFilesFixture, NlWriterWritesTheExampleWithTheRealCounts) {
  nlExample(m);
  // The path goes into the expected text too, because the header line repeats the file name handed
  // to the writer.
  const std::string file = path("m.nl");
  // Widening character by character works as long as the temporary path is plain ASCII; another
  // character would reach the writer changed.
  ASSERT_TRUE(WriteNL(m, CoreString(std::wstring(file.begin(), file.end()).c_str())));
  // As the format's example, except for the equality count on line 2 (1, not
  // 0) and the objective's non-zeros on line 8 (2, not 0).
  EXPECT_EQ(readText("m.nl"), "g3 0 1 0       # problem " + file +
                                  "\n"
                                  " 2 2 1 0 1     # vars, constraints, objectives, ranges, eqns\n"
                                  " 0 0           # nonlinear constraints, objectives\n"
                                  " 0 0           # network constraints: nonlinear, linear\n"
                                  " 0 0 0         # nonlinear vars in constraints, objectives, both\n"
                                  " 0 0 0 1       # linear network variables; functions; arith, flags\n"
                                  " 1 0 0 0 0     # discrete variables: binary, integer, nonlinear (b,c,o)\n"
                                  " 4 2          # nonzeros in Jacobian, gradients\n"
                                  " 10 10         # max name length: constraints, variables\n"
                                  " 0 0 0 0 0     # common exprs: b,c,o,c1,o1\n"
                                  "C0\nn0\nC1\nn0\nO0 0\nn0\nr\n1 4\n4 1\nb\n0 0 10\n0 0 1\nk1\n2\nJ0 2\n0 1\n1 1\nJ1 "
                                  "2\n0 1\n1 -1\nG0 2\n0 3\n1 2\n");
}

// One small model drives several reductions at once. Row c is x + 2x + 0i + 4w >= 5 with w fixed
// at 1, which leaves 3x >= 1. The objective is i - i + 2w, which leaves the constant 2. The
// expected sections show these reduced forms.
TEST_F(ModelFilesFixture, NlWriterMergesRepeatsFoldsFixedTermsAndRefusesSemis) {
  // The integer variable is created before the continuous one on purpose: the writer has to put x
  // first, so x gets index 0 and i index 1 whatever the creation order.
  auto* i = var(L"i", -1, 1, VorpexVariable::Integer);
  auto* x = var(L"x", 2, 2);
  auto* fixed = var(L"w", 0, 1);
  // An inactive variable enters the file as a constant, its primal value times the coefficient.
  // Without the value set here the right-hand side 5 - 4 * 1 = 1 could not be derived.
  fixed->setPrimalValue(1);
  fixed->isActive(false);
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 5, L"c");
  c->addMonom(1, *x);
  c->addMonom(2, *x);
  // A zero coefficient must not produce an entry, so the Jacobian holds one non-zero although four
  // monoms were added.
  c->addMonom(0, *i);
  c->addMonom(4, *fixed);
  auto* o = m.createObjective(VorpexObjective::Maximize, L"o");
  o->addMonom(1, *i);
  // The two monoms on i cancel to 0. The entry then has to vanish from the gradient as well, which
  // gives "G0 0" and a gradient count of 0.
  o->addMonom(-1, *i);
  o->addMonom(2, *fixed);
  ASSERT_TRUE(WriteNL(m, wpath("m.nl")));
  const std::string t = readText("m.nl");
  // Two variables, one constraint and one objective: the inactive w is not counted among the
  // variables.
  EXPECT_NE(t.find(" 2 1 1 0 0     #"), std::string::npos) << t;
  EXPECT_NE(t.find(" 0 1 0 0 0     #"), std::string::npos) << "integer after continuous" << t;
  EXPECT_NE(t.find(" 1 0          #"), std::string::npos) << t;
  // Read in order: "O0 1" is a maximisation, "n2" its constant, "2 1" a lower limit of 1 on the
  // row, "4 2" x fixed at 2, "0 -1 1" the range of i, and "0 3" the merged coefficient 3 of
  // variable 0.
  EXPECT_NE(t.find("O0 1\nn2\nr\n2 1\nb\n4 2\n0 -1 1\nk1\n1\nJ0 1\n0 3\nG0 0\n"), std::string::npos) << t;
  // The same model was written successfully just before, so the added semi-continuous variable is
  // the one reason for the refusal that follows.
  var(L"s", 0, 5, VorpexVariable::SemiContinuous);
  MessageCapture capture(scope.msgMgr());
  EXPECT_FALSE(WriteNL(m, wpath("s.nl")));
  EXPECT_TRUE(capture.contains("is semi-continuous or semi-integer"));
  // A refused model must leave no file behind, or a solver could later be started on an incomplete
  // one.
  EXPECT_FALSE(std::filesystem::exists(path("s.nl")));
}

TEST_F(ModelFilesFixture, AmplSolutionReaderReadsTheExample) {
  nlExample(m);
  writeText("m.sol",
            "optimal solution; objective 7.5\n\nOptions\n3\n1\n1\n0\n2\n2\n2\n2\n0.5\n-1\n1.5\n3\nobjno 0 0\n");
  // x is variable 0, b variable 1; b's value 3 lies outside its bounds.
  MessageCapture capture(scope.msgMgr());
  // The result is true although the value of b is refused: a bad value is reported as a message,
  // and the values of the other variables are still stored.
  EXPECT_TRUE(ReadAmplSol(m, wpath("m.sol")));
  EXPECT_EQ(m.getObjective()->getValue(), 7.5);
  EXPECT_EQ(findVar(L"x")->getPrimalValue(), 1.5);
  EXPECT_TRUE(capture.contains("PrimalValue for variable \"b\" exceeds the Bounds [0,1]: 3"));
  // With the upper bound raised from 1 to 5 the same file is acceptable, which shows that the
  // bounds alone caused the refusal.
  findVar(L"b")->setUpperBnd(5);
  std::wifstream in(path("m.sol"));
  // The reader works on the stream it is given, so the stream has to outlive the call below. Using
  // the class directly gives access to the solution number and status, taken from the line "objno
  // 0 0".
  VorpexAMPLSolutionReader reader(m, in);
  reader();
  EXPECT_EQ(findVar(L"b")->getPrimalValue(), 3);
  EXPECT_EQ(reader.getSolutionNumber(), 0);
  EXPECT_EQ(reader.getSolutionStatus(), 0);
  EXPECT_TRUE(reader.hasSolution());
  // Each pair is a file text and a part of the message it must cause. A null message means that
  // the text merely has to be read without failing. The option count must lie in 3 to 6; with CRLF
  // line ends the count arrives as 0 and is refused for that reason.
  const std::pair<const char*, const char*> faults[] = {
      {"objective 2\n", "expected further lines"},
      {"Options\n7\n", "not in the allowed range [3,6]: 7"},
      {"Options\r\n3\r\n", "not in the allowed range [3,6]: 0"},
      {"Options\n3\n1\n1\n0\n0\n0\n0\n0\nobjno\n", nullptr},
      // a field that is no number is named by what it holds, not by a line the reader cannot know
      {"Options\n3\n1\n1\n0\n0\n0\n2\n2\n1.5\nabc\nobjno 0 0\n",
       "Error reading the AMPL solution file - primal value of variable 1: value \"abc\" is not a number"},
      // the stream's number read fails: the objective gets 0 and the scan ends
      {"objective x\nOptions\n", "Error reading the AMPL solution file - expected further lines"},
      {"solved; objective\n", "Error reading the AMPL solution file - expected further lines"},
      {"Options\n3\n1\n1\n0\n0\n0\n0\n0\nend\n", "expected objective number"},
  };
  for (const auto& [text, message] : faults) {
    writeText("f.sol", text);
    MessageCapture c(scope.msgMgr());
    EXPECT_TRUE(ReadAmplSol(m, wpath("f.sol")));
    // The null check keeps a null pointer from being turned into a string by the search.
    if (message) {
      EXPECT_TRUE(c.contains(message)) << text << (c.entries.empty() ? std::string() : c.entries.back().text);
    }
  }
}

// The values must survive writing and reading without any loss, hence the 18 significant digits in
// the expected text; 17 are enough to restore a double exactly. The variables cover a named one,
// one without a name, one without a value and an inactive one.
TEST_F(ModelFilesFixture, SolutionFileRoundTripAndFaults) {
  auto* x = var(L"x", -DBL_MAX, VORPEX_INFINITY);
  // A variable without a name is written as "id" followed by its id, and the reader has to find it
  // again under that same word.
  auto* y = var(L"", -DBL_MAX, VORPEX_INFINITY);
  auto* z = var(L"z", -DBL_MAX, VORPEX_INFINITY);
  auto* off = var(L"off", -DBL_MAX, VORPEX_INFINITY);
  // Being inactive does not keep a variable out of the file: its value 2 is written and read back
  // like the others.
  off->isActive(false);
  x->setPrimalValue(0.1);
  y->setPrimalValue(-DBL_MAX);
  off->setPrimalValue(2);
  WriteSolutionFile(m, wpath("s.txt"));
  EXPECT_EQ(readText("s.txt"),
            "x = 0.100000000000000006\nid" + std::to_string(y->getId()) + " = -1.79769313486231571e+308\noff = 2\n");
  // Overwriting the values with 7 makes sure that what is checked next comes from the file and was
  // not simply left in the model.
  for (auto it = m.variables(); it.ok(); ++it) it->setPrimalValue(7);
  ReadSolutionFile(m, wpath("s.txt"));
  EXPECT_EQ(x->getPrimalValue(), 0.1);
  EXPECT_EQ(y->getPrimalValue(), -DBL_MAX);
  EXPECT_EQ(z->getPrimalValue(), 7) << "a variable the file does not name keeps its value";
  EXPECT_EQ(off->getPrimalValue(), 2);
  const std::pair<const char*, const char*> faults[] = {
      {"x = 5\nz = abc\n", "line 2: value \"abc\" is not a number"},
      {"x = 5\nz =\n", "line 2: expected a name, a separator and a value"},
      {"x = 5\nmy z = 3\n", "line 2: value \"=\" is not a number"},
      {"x = 5\nz = 3 y\n", "line 2: expected a name, a separator and a value"},
  };
  for (const auto& [text, message] : faults) {
    for (auto it = m.variables(); it.ok(); ++it) it->setPrimalValue(7);
    writeText("f.txt", text);
    MessageCapture c(scope.msgMgr());
    ReadSolutionFile(m, wpath("f.txt"));
    EXPECT_TRUE(c.contains(message)) << text;
    // The first line would have set x to 5. That x is still 7 shows that values are stored after
    // the whole text has been accepted, not record by record.
    EXPECT_EQ(x->getPrimalValue(), 7) << "a faulty file changes nothing";
  }
  // The separator may be a word other than "=", here a colon. Infinite values are mapped to the
  // largest double with the proper sign. The names c and unknown do not belong to variables of the
  // model, and they neither stop the reading nor discard the other records.
  writeText("g.txt", "x : -inf\nz = inf\nc = 4\nunknown = 1\n\n");
  ReadSolutionFile(m, wpath("g.txt"));
  EXPECT_EQ(x->getPrimalValue(), -DBL_MAX);
  EXPECT_EQ(z->getPrimalValue(), VORPEX_INFINITY);
  // records are white-space delimited words, whatever the line breaks: two
  // on one line, one split over two lines
  writeText("w.txt", "x = 1 z = 2\noff =\n 3\n");
  ReadSolutionFile(m, wpath("w.txt"));
  EXPECT_EQ(x->getPrimalValue(), 1);
  EXPECT_EQ(z->getPrimalValue(), 2);
  EXPECT_EQ(off->getPrimalValue(), 3);
  MessageCapture c(scope.msgMgr());
  ReadSolutionFile(m, wpath("none.txt"));
  EXPECT_TRUE(c.contains("Could not open file"));
  // The closing "...done" line must be absent as well, so that a missing file cannot look like a
  // finished reading.
  EXPECT_FALSE(c.contains("none.txt...done"));
}

// Rows are ordered by coefficient, largest first. For the equal coefficients 3 the row of a comes
// before that of c, although the monom of c was added first. Shares refer to the total of 10: 9 is
// 90%, 6 is 60% and -5 is -50%, which add up to 100%. An infinite bound becomes an empty field.
TEST_F(ModelFilesFixture, ObjectiveCsvRowsByDescendingCoefficient) {
  auto* a = var(L"a", 0, 10);
  auto* b = var(L"b", -DBL_MAX, 4);
  auto* c = var(L"c");
  a->setPrimalValue(3);
  b->setPrimalValue(1);
  c->setPrimalValue(2);
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(3, *c);
  o->addMonom(-5, *b);
  o->addMonom(3, *a);
  // The second monom on a has coefficient 0 and must not yield a row or change the 3.
  o->addMonom(0, *a);
  ASSERT_TRUE(WriteObjectiveToCsvFile(*o, wpath("o.csv")));
  // value 6 - 5 + 9 = 10
  EXPECT_EQ(readText("o.csv"),
            "coefficient;variable;lower bound;upper bound;variable-value;monome-value;monome-value%;\n"
            "3;a;0;10;3;9;90%;\n3;c;0;;2;6;60%;\n-5;b;;4;1;-5;-50%;\n");
  // The directory does not exist, so the file cannot be opened and the function has to say so by
  // its result.
  EXPECT_FALSE(WriteObjectiveToCsvFile(*o, wpath("no/dir.csv")));
}

// One file combines accepted, refused and unknown entries, to show that each variable line is
// judged on its own and that a bad one does not end the reading.
TEST_F(ModelFilesFixture, CplexSolutionReader) {
  var(L"x", 0, 10);
  var(L"y", 0, 1);
  // The constraint shares its name with a variable line in the file below. The lookup must search
  // variables alone, so that "c" is reported as not in the model.
  m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  m.createObjective(VorpexObjective::Minimize, L"o");
  writeText("c.sol",
            "<?xml version = \"1.0\" standalone=\"yes\"?>\n<CPLEXSolution version=\"1.2\">\n <header\n"
            "   problemName=\"m.lp\"\n   objectiveValue=\"12.5\"\n   solutionTypeValue=\"3\"\n"
            "   solutionStatusValue=\"101\"\n   MIPNodes=\"7\"\n   nodesLeft=\"0\"/>\n <quality\n   epInt=\"1e-05\"/>\n"
            " <linearConstraints>\n  <constraint name=\"c\" index=\"0\" slack=\"0\"/>\n </linearConstraints>\n"
            " <variables>\n  <variable name=\"x\" index=\"0\" value=\"2.5\" reducedCost=\"-1\"/>\n"
            "  <variable name=\"y\" index=\"1\" value=\"3\" reducedCost=\"0.5\"/>\n"
            "  <variable name=\"c\" index=\"2\" value=\"1\"/>\n"
            "  <variable name=\"x\" index=\"0\" value=\"oops\"/>\n </variables>\n</CPLEXSolution>\n");
  MessageCapture capture(scope.msgMgr());
  std::wifstream in(path("c.sol"));
  VorpexCPLEXSolutionReader reader(m, in, false, false);
  reader();
  EXPECT_EQ(m.getObjective()->getValue(), 12.5);
  EXPECT_EQ(reader.getSolverResult().solutionStatus, SOLSTAT_OPTIMAL);
  // The header has no field for the number of solutions; the reader sets the 1 itself.
  EXPECT_EQ(reader.getSolverResult().nbSolutions, 1u);
  EXPECT_EQ(reader.getSolverResult().nbNodes, 7u);
  // The file names x a second time with the value "oops". That line is reported and the 2.5 of the
  // first one stays.
  EXPECT_EQ(findVar(L"x")->getPrimalValue(), 2.5);
  EXPECT_EQ(findVar(L"x")->getRCValue(), -1);
  // The two numbers of a line are handled separately: the value 3 is refused because y ends at 1,
  // while the reduced cost 0.5 of the same line is stored.
  EXPECT_EQ(findVar(L"y")->getPrimalValue(), 0) << "out of bounds";
  EXPECT_EQ(findVar(L"y")->getRCValue(), 0.5);
  EXPECT_TRUE(capture.contains("PrimalValue for variable \"y\" exceeds the Bounds [0,1]: 3"));
  EXPECT_TRUE(capture.contains("Solution file holds a variable \"c\" which is not in the VORPEX model"));
  EXPECT_TRUE(capture.contains("value \"oops\" is not a number"));
  // Statuses: 105 aborts with a solution; 7 depends on an earlier solution type.
  const std::tuple<const char*, VorpexSolutionStatus> statuses[] = {
      {"   solutionStatusValue=\"105\"\n", SOLSTAT_ABORT_SOLUTION},
      {"   solutionTypeValue=\"1\"\n   solutionStatusValue=\"7\"\n", SOLSTAT_ABORT_SOLUTION},
      {"   solutionStatusValue=\"7\"\n   solutionTypeValue=\"1\"\n", SOLSTAT_UNKNOWN},
      {"   solutionStatusValue=\"118\"\n", SOLSTAT_UNBOUNDED},
  };
  // A new reader for each header keeps a solution type from one case out of the next. The second
  // and third case hold the same two lines in opposite order: status 7 is interpreted when its
  // line is reached, so a type that follows later comes too late and the status stays unknown.
  for (const auto& [lines, status] : statuses) {
    writeText("s.sol", std::string("<header\n") + lines + "/>\n");
    std::wifstream s(path("s.sol"));
    VorpexCPLEXSolutionReader r(m, s, false, false);
    r();
    EXPECT_EQ(r.getSolverResult().solutionStatus, status) << lines;
  }
  ReadCPLEXSolutionFile(m, wpath("c.sol"), true, true);
  EXPECT_EQ(m.getObjective()->getValue(), 12.5);
}

// The solution file is a sequence of name and value words, so one line may carry several pairs.
// The information file is a list of KEY=value lines with comments and blank lines in between. Both
// readers report through the same capture, which is why it is emptied further down.
TEST_F(ModelFilesFixture, GurobiSolutionAndInformationReaders) {
  auto* x = var(L"x", 0, 10);
  var(L"y", 0, 10);
  m.createObjective(VorpexObjective::Minimize, L"o");
  writeText("g.sol", "# Solution for model m\n# Objective value = 12\nx 2.5 y -inf\n");
  MessageCapture capture(scope.msgMgr());
  ReadGurobiSolutionFile(m, wpath("g.sol"), false);
  EXPECT_EQ(x->getPrimalValue(), 2.5);
  EXPECT_TRUE(capture.contains("line 4: value \"-inf\" is not a number")) << "the stream reads no infinity";
  // The third line would set x to 9. It follows the unreadable value, so x has to keep the 1 from
  // the first line.
  writeText("h.sol", "x 1\ny nan-ish\nx 9\n");
  ReadGurobiSolutionFile(m, wpath("h.sol"), false);
  EXPECT_TRUE(capture.contains("value \"nan-ish\" is not a number"));
  EXPECT_EQ(x->getPrimalValue(), 1) << "the reading stops at the failed value";
  writeText("i.sol", "x 1\ny\n");
  ReadGurobiSolutionFile(m, wpath("i.sol"), false);  // a missing value: no spinning
  // With the last argument true the word in the file is "x" followed by the variable's id instead
  // of its name, and the lookup goes by that.
  writeText("k.sol", "x" + std::to_string(x->getId()) + " 4\n");
  ReadGurobiSolutionFile(m, wpath("k.sol"), true);
  EXPECT_EQ(x->getPrimalValue(), 4);
  writeText("g.nfo",
            "/ comment\n\nSTATUS=9\nOBJVAL=12.5\nOBJBOUND=12\nRUNTIME=0.25\nNODECOUNT=3\nSOLCOUNT=1\n"
            "STATUS =2\r\n");
  std::wifstream in(path("g.nfo"));
  VorpexGurobiInfoReader info(m, in);
  info();
  // Status 9 together with a solution count of 1 means a time limit with a solution. The last line
  // of the text has a blank before the equals sign, so its key is not STATUS and the 2 does not
  // replace the 9.
  EXPECT_EQ(info.getSolverSolutionResult().solutionStatus, SOLSTAT_TIME_LIMIT_SOLUTION);
  EXPECT_EQ(info.getSolverSolutionResult().objectiveBound, 12);
  EXPECT_EQ(info.getSolverSolutionResult().nbNodes, 3u);
  EXPECT_EQ(m.getObjective()->getValue(), 12.5);
  // A value is read as far as it is a number, as the solver's conversion
  // reads it: "0.5s" is 0.5 and "12x" 12; one that does not start with a
  // number is reported with its line and stores nothing.
  writeText("n.nfo", "RUNTIME=0.5s\nNODECOUNT=12x\nSOLCOUNT= 2 solutions\nSTATUS=2.7\nOBJBOUND=abc\nOBJVAL=-3e1kg\n");
  std::wifstream units(path("n.nfo"));
  VorpexGurobiInfoReader withUnits(m, units);
  // Messages of the earlier readings also contain line numbers and "is not a number"; without
  // emptying the list the checks below could match those.
  capture.entries.clear();
  withUnits();
  EXPECT_TRUE(capture.contains("line 5: value \"abc\" is not a number"));
  // The five lines that start with a number must pass without a message, including those with
  // trailing text.
  for (const char* quiet : {"line 1:", "line 2:", "line 3:", "line 4:", "line 6:"})
    EXPECT_FALSE(capture.contains(quiet));
  EXPECT_EQ(withUnits.getSolverSolutionResult().usedRealTime, 0.5);
  EXPECT_EQ(withUnits.getSolverSolutionResult().nbNodes, 12u);
  EXPECT_EQ(withUnits.getSolverSolutionResult().nbSolutions, 2u);
  // The status 2.7 is cut to 2, which stands for an optimal solution.
  EXPECT_EQ(withUnits.getSolverSolutionResult().solutionStatus, SOLSTAT_OPTIMAL);
  // The refused "abc" leaves the bound at its initial value, the largest double, which stands for
  // an unknown bound.
  EXPECT_EQ(withUnits.getSolverSolutionResult().objectiveBound, 1.7976931348623157e308);
  EXPECT_EQ(m.getObjective()->getValue(), -30);
  std::string many;
  // 31 lines are one more than the permitted 30. Each has the KEY=value form, so the number of
  // lines is what gets reported.
  for (int i = 0; i < 31; ++i) many += "X=1\n";
  writeText("m.nfo", many);
  ReadGurobiInfoFile(m, wpath("m.nfo"));
  EXPECT_TRUE(
      capture.contains("Number of lines read (31) exceeds the maximum number of allowed lines: 30 (==#Variables)"));
}

TEST_F(ModelFilesFixture, ValuesAreReadAsFarAsTheyAreNumbers) {
  // Each reader converts a field as the solvers' conversions do: the number
  // at its start, the rest ignored (or, for the stream-read files, left as
  // the next word). Only a field that does not start with a number is
  // reported. Values by hand from the texts.
  auto* x = var(L"x", 0, 10);
  auto* y = var(L"y", 0, 10);
  m.createObjective(VorpexObjective::Minimize, L"o");
  MessageCapture capture(scope.msgMgr());
  // One row per reader: the file name, the call that reads it and the three numbers expected
  // afterwards. A 0 stands for a number that this kind of file does not set, because the loop
  // resets all three to 0 before each call.
  struct Case {
    const char* file;
    std::function<void()> read;
    double x, y, objective;
  };
  // The calls are stored here and run in the loop below, after the files have been written. They
  // hold references to the local model, so the table must not outlive this test.
  const Case cases[] = {
      {"a.sol", [&] { ReadAmplSol(m, wpath("a.sol")); }, 2.5, 4, 7.5},
      {"c.sol", [&] { ReadCPLEXSolutionFile(m, wpath("c.sol"), false, false); }, 1.5, 3, 12.5},
      {"g.sol", [&] { ReadGurobiSolutionFile(m, wpath("g.sol"), false); }, 3.5, 1, 0},
      {"x.asc", [&] { ReadXpressSolutionFile(m, wpath("x.asc"), false); }, 2, 0.5, 0},
      {"h.hdr", [&] { ReadXpressSolutionHeaderFile(m, wpath("h.hdr")); }, 0, 0, 12.5},
  };
  writeText("a.sol",
            "optimal solution; objective 7.5, iterations 3\nOptions\n3\n1\n1\n0\n0\n0\n2\n2\n2.5x\n4 "
            "\nobjno 0 0\n");
  writeText("c.sol",
            "<header\n   objectiveValue=\"12.5 \"\n   solutionStatusValue=\"1.0\"\n   MIPNodes=\"3.75\"/>\n"
            "<variables>\n<variable name=\"x\" value=\"1.5e0x\" reducedCost=\"-2kg\"/>\n"
            "<variable name=\"y\" value=\"  3\"/>\n");
  // The blank between 3.5 and y is missing on purpose. The stream ends the number at the y, which
  // then serves as the next name and gets the value 1.
  writeText("g.sol", "x 3.5y 1\n");
  writeText("x.asc", "\"x\",C,2 units\n\"y\",C,.5e0,\n");
  // The objective is the ninth field of the header line. From "12.5x" the 12.5 is used.
  writeText("h.hdr", "\"m\",1,2,3,\"O\",5,6,7,12.5x,9,10,11\n");
  for (const Case& c : cases) {
    x->setPrimalValue(0);
    y->setPrimalValue(0);
    m.getObjective()->setValue(0);
    capture.entries.clear();
    c.read();
    // Smaller levels are more severe, so a level above the error level is a mere notice. No reader
    // may report an error for trailing text.
    for (const auto& e : capture.entries) EXPECT_GT(e.level, CORE::MSGMGR_ERROR_LEVEL) << c.file << ": " << e.text;
    EXPECT_EQ(x->getPrimalValue(), c.x) << c.file;
    EXPECT_EQ(y->getPrimalValue(), c.y) << c.file;
    EXPECT_EQ(m.getObjective()->getValue(), c.objective) << c.file;
  }
  // The same file is read once more through the class, because the solver result with status, node
  // count and reduced costs is what the table does not cover: "1.0" becomes status 1, "3.75"
  // becomes 3 nodes and "-2kg" becomes -2.
  std::wifstream cplex(path("c.sol"));
  VorpexCPLEXSolutionReader reader(m, cplex, false, false);
  capture.entries.clear();
  reader();
  EXPECT_EQ(reader.getSolverResult().solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(reader.getSolverResult().nbNodes, 3u);
  EXPECT_EQ(findVar(L"x")->getRCValue(), -2);
  // A node count without a value of the size type is reported and stores nothing.
  writeText("n.sol", "<header\n   MIPNodes=\"nan\"\n   nodesLeft=\"-4\"/>\n");
  std::wifstream nodes(path("n.sol"));
  VorpexCPLEXSolutionReader counts(m, nodes, false, false);
  counts();
  EXPECT_TRUE(capture.contains("line 2: value \"nan\" is not a number"));
  EXPECT_TRUE(capture.contains("line 3: value \"-4\" is not a number"));
  // Both counts keep their initial 0; a -4 stored in an unsigned type would have turned into a
  // huge number.
  EXPECT_EQ(counts.getSolverResult().nbNodes, 0u);
  EXPECT_EQ(counts.getSolverResult().nbNodesLeft, 0u);
}

// Covers the two Xpress files: the solution with one quoted name, a type letter and a value per
// line, and the header with a single line of comma-separated fields.
TEST_F(ModelFilesFixture, XpressSolutionAndHeaderReaders) {
  auto* x1 = var(L"x1", 0, 10);
  // The comma inside this name has to survive the splitting into fields, which is why names are
  // quoted in the file.
  auto* y = var(L"a,b", 0, 10);
  var(L"z", 0, 10);
  m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c1");
  m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c2");
  m.createObjective(VorpexObjective::Minimize, L"o");
  // Four kinds of line: a name padded with blanks that are trimmed before the lookup, a row entry
  // marked R that sets no variable, a name with a comma, and a line that ends after its name.
  writeText("x.asc", "\"x1   \", C,   1.5\n\"c1\",R,2\n\"a,b\",C,2\n\"z\"\n");
  ReadXpressSolutionFile(m, wpath("x.asc"), false);
  EXPECT_EQ(x1->getPrimalValue(), 1.5);
  EXPECT_EQ(y->getPrimalValue(), 2);
  MessageCapture capture(scope.msgMgr());
  // Seven correct lines are one more than this model of three variables and two constraints
  // permits. The name repeats because the limit is on lines, not on different names.
  writeText("l.asc", "\"x1\",C,1\n\"x1\",C,1\n\"x1\",C,1\n\"x1\",C,1\n\"x1\",C,1\n\"x1\",C,1\n\"x1\",C,1\n");
  ReadXpressSolutionFile(m, wpath("l.asc"), false);
  EXPECT_TRUE(
      capture.contains("Number of lines read (7) exceeds the maximum number of allowed lines: 6 (==#Variables)"));
  writeText("b.asc", "\"x1\",C,abc\n");
  ReadXpressSolutionFile(m, wpath("b.asc"), false);
  EXPECT_TRUE(capture.contains("line 1: value \"abc\" is not a number"));
  // A name the model lacks is named before its value is looked at.
  writeText("u.asc", "\"nobody\",C,abc\n");
  writeText("u.sol", "nobody abc\n");
  // Both solution readers must follow the same order of checks, so one loop runs them with the
  // same expectations. The order matters to the user: a wrong name is the cause, and a complaint
  // about its value would hide it.
  for (const auto& reader :
       std::initializer_list<std::function<void()>>{[&] { ReadXpressSolutionFile(m, wpath("u.asc"), false); },
                                                    [&] { ReadGurobiSolutionFile(m, wpath("u.sol"), false); }}) {
    // Remembering the list's length separates this call's messages from older ones. The capture
    // already holds "is not a number" from the file read before, which would otherwise fail the
    // last check.
    const std::size_t before = capture.entries.size();
    reader();
    std::string messages;
    for (std::size_t k = before; k < capture.entries.size(); ++k) messages += capture.entries[k].text + "\n";
    EXPECT_NE(messages.find("Solution file holds a name \"nobody\" which is not in the VORPEX model"),
              std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("is not a number"), std::string::npos) << messages;
  }
  // A single blank before the quote is enough to refuse the line: the quote must be its first
  // character.
  writeText("q.asc", " \"x1\",C,1\n");
  ReadXpressSolutionFile(m, wpath("q.asc"), false);
  EXPECT_TRUE(capture.contains("Error in the file, line 1 does not start with a \""));
  // The fifth field is the status letter and the ninth the objective. An "O" stands for optimal
  // and also yields a solution count of 1.
  writeText("h.hdr", "\"m\",1,2,3,\"O\",5,6,7,12.5,9,10,11\n");
  VorpexSolverResult r = ReadXpressSolutionHeaderFile(m, wpath("h.hdr"));
  EXPECT_EQ(r.solutionStatus, SOLSTAT_OPTIMAL);
  EXPECT_EQ(r.nbSolutions, 1u);
  EXPECT_EQ(r.objectiveValue, 12.5);
  EXPECT_EQ(m.getObjective()->getValue(), 12.5);
  // The letter is accepted with or without quotes and with blanks around it, but a small "o" is
  // unknown. A line that ends right after its letter gives no status at all, even though the
  // letter is "O". In the cases without a usable objective the value stays at the largest double.
  const std::tuple<const char*, VorpexSolutionStatus, double> headers[] = {
      {"\"m\",1,2,3,\"N   \",5,6,7,4\n", SOLSTAT_INFEASIBLE, DBL_MAX},
      {"\"m\",1,2,3,   Z,5,6,7,4,9\n", SOLSTAT_ABORT_NOSOLUTION, 4},
      {"\"m\",1,2,3,o,5,6,7,4,9\n", SOLSTAT_UNKNOWN, 4},
      {"\"m\",1,2,3,O\n", SOLSTAT_UNKNOWN, DBL_MAX},
      {"", SOLSTAT_UNKNOWN, DBL_MAX},
  };
  for (const auto& [text, status, value] : headers) {
    writeText("s.hdr", text);
    r = ReadXpressSolutionHeaderFile(m, wpath("s.hdr"));
    EXPECT_EQ(r.solutionStatus, status) << text;
    EXPECT_EQ(r.objectiveValue, value) << text;
  }
  // Three lines exceed the two permitted ones. The content does not matter here.
  writeText("t.hdr", "\"a\"\n\"b\"\n\"c\"\n");
  ReadXpressSolutionHeaderFile(m, wpath("t.hdr"));
  EXPECT_TRUE(capture.contains("Number of lines read (3) exceeds the maximum number of allowed lines: 2"));
}

// The function cuts the first field off the line it is given and returns it, so repeated calls
// walk through the fields and the caller's string becomes shorter each time. Blanks around a field
// and inside the closing quote are dropped.
TEST(XpressFields, ExtractCsv) {
  SessionTestScope scope(L"csv");
  CoreString line(L"\"x1   \", C,   1.5");
  EXPECT_EQ(io::extractCSV(line), L"x1");
  EXPECT_EQ(io::extractCSV(line), L"C");
  EXPECT_EQ(io::extractCSV(line), L"1.5");
  // An empty string after the last field is how a caller can tell that nothing is left.
  EXPECT_TRUE(line.empty());
  CoreString quoted(L"\"a,b\",C");
  // The comma within the quotes belongs to the field; the one after the closing quote is the
  // separator and is removed together with the field.
  EXPECT_EQ(io::extractCSV(quoted), L"a,b");
  EXPECT_EQ(quoted, L"C");
}

TEST_F(ModelFilesFixture, MalformedFilesGiveMessagesOnly) {
  // Truncated, CRLF, tabs, huge exponents, junk bytes and long lines in every
  // reader: each ends with its messages, never with a crash or an endless
  // loop: an error naming what it found, or its closing line when the text
  // holds nothing it has to refuse. Only the engine's own solution reader
  // sets values, and only from a text it reads as a solution.
  auto* x = var(L"x", -DBL_MAX, VORPEX_INFINITY);
  m.createObjective(VorpexObjective::Minimize, L"o");
  std::string junk;
  // Since 37 is odd, the products run through all 256 byte values before they repeat, so 512 steps
  // yield each value twice, control characters and line breaks included. The first byte is 11, the
  // vertical tab named in the expected LP error.
  for (int i = 0; i < 512; ++i) junk.push_back(static_cast<char>((i * 37 + 11) % 256));
  // Per input: the error of the LP reader, of the engine's solution reader,
  // of the Gurobi and of the Xpress solution reader ("" none, "*" any), and
  // the value the engine's solution reader leaves in x (7: unchanged).
  const char* const kNoLine = "line 1: expected a name, a separator and a value";
  const char* const kCutShort = "line 2: expected a name, a separator and a value";
  // There is no closing quote in this text, so it matches the value "x" as well as the one of
  // 200000 letters.
  const char* const kXNoNumber = "line 2: value \"x";
  const char* const kNoQuote = "line 1 does not start with a \"";
  // One input with what each reader is expected to make of it. The AMPL, CPLEX and information
  // readers have no column, because they behave alike on all inputs.
  struct Case {
    std::string text;
    const char* lp;
    const char* sol;
    const char* gurobi;
    const char* xpress;
    double x;
  };
  const Case cases[] = {
      // (the solution reader takes three words at a time across the lines:
      // "min obj: 3" is a record, the "x" after it one cut short)
      {"", "line 1, column 1: Unexpected end", "", "", "", 7.0},
      {"min\n obj: 3 x", "line 2, column 10: Unexpected end", kCutShort, "name \"min\" which is not in", kNoQuote, 7.0},
      {"min\r\n obj: x\r\nend\r\n", "Unknown character \r", kXNoNumber, "name \"min\" which is not in", kNoQuote, 7.0},
      {"min\n\tobj: x\nend\n", "Unknown character \t", kXNoNumber, "name \"min\" which is not in", kNoQuote, 7.0},
      {"st\n c: x >= 1e+99999\nend\n", "", kXNoNumber, "name \"st\" which is not in", kNoQuote, 7.0},
      {"st\n c: 1e-99999 x >= 1\nend\n", "", "line 3: expected a name, a separator and a value",
       "name \"st\" which is not in", kNoQuote, 7.0},
      {junk, "Unknown character \v", "*", "which is not in the VORPEX model", kNoQuote, 7.0},
      {"min\n obj: " + std::string(200000, 'x') + "\nend\n", "", kXNoNumber, "name \"min\" which is not in", kNoQuote,
       7.0},
      // Beyond the largest double: the engine's infinity.
      {"x = 1e99999\n", "Error in LP-token \"x\" (line 1, col. 2): Expected section", "",
       "line 1: value \"=\" is not a number", kNoQuote, VORPEX_INFINITY},
      {"\"x\",C,1e+99999\n", "Expected section", kNoLine, "which is not in the VORPEX model", "*", 7.0},
      {"<variables>\n<variable name=\"x\" value=\"1e999\n", "Error in LP-token \"<\" (line 1, col. 2)",
       "line 2: value \"name=", "name \"<variables>\" which is not in", kNoQuote, 7.0},
      {"x\t=\t1\n", "Error in LP-token \"x\" (line 1, col. 2): Expected section", "",
       "line 1: value \"=\" is not a number", kNoQuote, 1.0},
  };
  // The messages of one run, split by severity, so that an expected closing line cannot be
  // mistaken for an error.
  struct Read {
    std::vector<std::string> errors, others;
  };
  // The messages of one reader's run, the value of x set to 7 before.
  const auto read = [&](const std::function<void()>& f) {
    // The value 7 occurs in none of the texts, so any change of x can be traced to the reader that
    // just ran.
    x->setPrimalValue(7);
    // A capture of its own for each run keeps the messages of one reader from satisfying the
    // checks of another.
    MessageCapture capture(scope.msgMgr());
    f();
    Read r;
    for (const auto& e : capture.entries) (e.level <= CORE::MSGMGR_ERROR_LEVEL ? r.errors : r.others).push_back(e.text);
    return r;
  };
  const auto has = [](const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  // An expected error, or none and the reader's closing line.
  const auto expectEnd = [&](const Read& r, const char* error, const char* closing, const std::string& what) {
    // The comparison goes through a string because comparing the two character pointers would not
    // compare their text.
    if (std::string(error) == "*") {
      EXPECT_FALSE(r.errors.empty()) << what;
    } else if (*error) {
      EXPECT_TRUE(has(r.errors, error)) << what << ": " << error;
    } else {
      // The call to front is evaluated only if the check fails, and then the list has at least one
      // entry.
      EXPECT_TRUE(r.errors.empty()) << what << ": " << r.errors.front();
      EXPECT_TRUE(has(r.others, closing)) << what;
    }
  };
  // The index is needed besides the case itself: it names the input in a failure and selects the
  // two inputs that differ in some checks, 0 for the empty text and 9 for the one that starts with
  // a quote.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const std::string at = "input " + std::to_string(k);
    writeText("f", c.text);
    // The LP reader fills a model of its own. Reading into the shared one could add variables or
    // alter x, and the following readers would then start from different conditions.
    VorpexModel fresh(L"");
    expectEnd(read([&] { ReadLpFile(fresh, wpath("f")); }), c.lp, "...done", at + ", LP reader");
    // Each input counts as truncated, even those with an "end" line; the empty one has a message
    // of its own.
    Read r = read([&] { EXPECT_FALSE(CheckLpFileCompleteness(wpath("f"))); });
    EXPECT_TRUE(has(r.errors, k == 0 ? "is truncated or empty!" : "is truncated!")) << at;
    r = read([&] { ReadSolutionFile(m, wpath("f")); });
    expectEnd(r, c.sol, "...done", at + ", solution reader");
    EXPECT_EQ(x->getPrimalValue(), c.x) << at;
    r = read([&] { EXPECT_TRUE(ReadAmplSol(m, wpath("f"))); });  // true: the file could be opened
    // None of the texts has an "Options" line, so the search runs to the end of the file and
    // reports that lines are missing.
    EXPECT_TRUE(has(r.errors, "Error reading the AMPL solution file - expected further lines")) << at;
    EXPECT_EQ(x->getPrimalValue(), 7.0) << at;
    // Neither finds an entry of its layout in any of these texts.
    for (const auto& reader : std::initializer_list<std::function<void()>>{
             [&] { ReadCPLEXSolutionFile(m, wpath("f"), false, false); }, [&] { ReadGurobiInfoFile(m, wpath("f")); }}) {
      expectEnd(read(reader), "", "...done", at + ", CPLEX / Gurobi info reader");
      EXPECT_EQ(x->getPrimalValue(), 7.0) << at;
    }
    expectEnd(read([&] { ReadGurobiSolutionFile(m, wpath("f"), false); }), c.gurobi, "...done", at + ", Gurobi");
    // Unlike the engine's own reader, this one must leave x alone even for "x = 1e99999" and "x =
    // 1", because it takes the "=" as the value and stops there.
    EXPECT_EQ(x->getPrimalValue(), 7.0) << at;
    expectEnd(read([&] { ReadXpressSolutionFile(m, wpath("f"), true); }), c.xpress, "...done", at + ", Xpress");
    EXPECT_EQ(x->getPrimalValue(), 7.0) << at;
    // The result is declared outside the call so that it can still be checked after the messages
    // have been collected.
    VorpexSolverResult header;
    r = read([&] { header = ReadXpressSolutionHeaderFile(m, wpath("f")); });
    // The empty text has no line to refuse, and input 9 starts with a quote as required. Its three
    // fields end before the status letter, so the status is unknown there too.
    expectEnd(r, k == 0 || k == 9 ? "" : kNoQuote, "...done", at + ", Xpress header");
    EXPECT_EQ(header.solutionStatus, SOLSTAT_UNKNOWN) << at;
  }
}

}  // namespace vorpex_result_files_test
