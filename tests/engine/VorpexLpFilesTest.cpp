// The LP writer (plain, compact, extended), the name check, the LP scanner,
// section parsers and reader, and the completeness check.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "ModelFilesTestSupport.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreProcessMemory.h"
#include "vorpex/vorpex_callback.h"
#include "vorpex/vorpex_io_lp.h"
#include "vorpex/vorpex_lp_parser.h"

namespace vorpex_lp_files_test {

using namespace VORPEX;

namespace {

// The tokens of a text as "type:text" words, or the scanner's failure.
std::wstring scan(const std::wstring& text, int count) {
  // The stream must outlive the scanner, which reads its tokens from it on demand.
  std::wistringstream in(text);
  LpScanner s(in);
  std::wostringstream out;
  try {
    // count is only a cap. The scanner has no end token but throws at the end of the text, so a
    // count above the number of tokens makes the loop end in the handler.
    for (int i = 0; i < count; ++i) {
      const LpToken t = s.getNextToken();
      // The position is the one after the token, not its start: "x1" at the start of a line gives
      // 1,3.
      out << t.getType() << L':' << t.getText() << L'@' << t.getLineNr() << L',' << t.getColumnNr() << L' ';
    }
  } catch (const LpScannerException& e) {
    // out is declared outside the try block, so the tokens read before the failure stay in the
    // result, and a case can check both at once.
    out << L"!" << e.getMessage() << L"@" << e.getLineNr() << L"," << e.getColumnNr();
  }
  return out.str();
}

}  // namespace

TEST(LpCompactNames, RoundTripAndRefusals) {
  IdCompactNameConverter c;
  // Ids are written in base 32 with the digits 0-9 and A-V: 31 is the last single digit "V", and
  // 32 carries over to "10".
  const std::pair<CoreSizeType, const char*> ids[] = {{0, "x0"}, {9, "x9"}, {10, "xA"}, {31, "xV"}, {32, "x10"}};
  for (const auto& [id, name] : ids) {
    EXPECT_EQ(c.id2Name(id), name);
    EXPECT_EQ(c.name2id(std::string(name)), id);
    EXPECT_EQ(c.name2id(CoreString(std::wstring(name, name + std::strlen(name)).c_str())), id);
  }
  // The largest id has 64 bits. At 5 bits a digit that takes 13 digits, and the leading "x" makes
  // 14 characters.
  EXPECT_EQ(c.id2Name(~CoreSizeType(0)).size(), 14u);
  // The largest id is also the value name2id returns for a refused name, so a caller cannot tell
  // the two apart by the result alone.
  EXPECT_EQ(c.name2id(c.id2Name(~CoreSizeType(0))), ~CoreSizeType(0));
  // Refused are, in order: an empty name, one without digits, a capital prefix, a lower-case
  // digit, a character that is no digit, and 14 digits, which would need 70 bits.
  for (const char* bad : {"", "x", "X1", "xa", "x1-2", "xVVVVVVVVVVVVVV"})
    EXPECT_EQ(c.name2id(std::string(bad)), ~CoreSizeType(0)) << bad;
}

TEST_F(ModelFilesFixture, LpWriterWritesThePlainExample) {
  m.setName(L"m");
  auto* x = var(L"x", 0, 10, VorpexVariable::Integer);
  auto* y = var(L"y");
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::geq, 4, L"c1");
  c->addMonom(1, *x);
  c->addMonom(1, *y);
  auto* o = m.createObjective(VorpexObjective::Minimize, L"cost");
  o->addMonom(2, *x);
  o->addMonom(3, *y);
  ASSERT_TRUE(WriteLpFile(m, wpath("m.lp")));
  // A coefficient of 1 is left out, and y, created without bounds of its own, gets no line under
  // Bounds.
  EXPECT_EQ(readText("m.lp"),
            "\\Problem name: m\n\nMinimize\n  cost:   2 x + 3 y\n\nSubject To\n\n  c1:   x + y >= 4\n\n"
            "Bounds\n  0 <= x <= 10\n\nGenerals\n  x\n\nEnd\n");
  ASSERT_TRUE(WriteExtendedLpFile(m, wpath("m.xlp")));
  // The value is set between two writes to the same path. The second write replaces the first, so
  // the text read below shows the value in braces.
  x->setPrimalValue(3);
  ASSERT_TRUE(WriteExtendedLpFile(m, wpath("m.xlp")));
  const std::string xlp = readText("m.xlp");
  EXPECT_NE(xlp.find("\\Legend:\n\\(id:123): id of VorpexObject\n"), std::string::npos) << xlp;
  // After the name come the id, the type mark, the bounds and the primal value. The id is taken
  // from the variable, as the test does not fix which number it gets.
  EXPECT_NE(xlp.find("x(id:" + std::to_string(x->getId()) + ")<i>[0;10]{3}"), std::string::npos) << xlp;
  ASSERT_TRUE(WriteCompactLpFile(m, wpath("c.lp")));
  // The compact form names the variables x1 and x2, puts each term on its own line and drops the
  // constraint's name, while the objective keeps its own.
  EXPECT_EQ(readText("c.lp"),
            "\\Problem name: m\n\nMinimize\n  cost:\n  2 x1\n+ 3 x2\n\nSubject To\n\n  x1\n+ x2\n>= 4\n\n"
            "Bounds\n0 <= x1 <= 10\n\nGenerals\nx1\n\nEnd\n");
}

TEST_F(ModelFilesFixture, LpWriterEdgeCases) {
  // Each variable stands for one form of bound line: fixed, free, upper bound only, lower bound
  // only, a binary with its natural bounds, and a binary fixed to 1.
  auto* x = var(L"x", 5, 5);
  auto* f = var(L"f", -DBL_MAX, VORPEX_INFINITY);
  auto* u = var(L"u", -DBL_MAX, 7);
  auto* l = var(L"l", 2);
  auto* b = var(L"b", 0, 1, VorpexVariable::Binary);
  auto* b1 = var(L"b1", 1, 1, VorpexVariable::Binary);
  // The right-hand side is a negative zero, which printf would show as "-0"; the line expected
  // below ends in a plain "0".
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, -0.0, L"c");
  // The coefficients cover the special spellings: 1 and -1 leave only the sign, 0 is still written
  // as "0 u" so that the term is not lost, and -2.5 becomes " - 2.5 l".
  for (auto [k, v] : std::initializer_list<std::pair<double, VorpexVariable*>>{{1, x}, {-1, f}, {0, u}, {-2.5, l}})
    c->addMonom(k, *v);
  c->addMonom(1, *b);
  c->addMonom(1, *b1);
  ASSERT_TRUE(WriteLpFile(m, wpath("e.lp")));
  const std::string t = readText("e.lp");
  // rfind with start position 0 can match only at the very beginning, so this tests what the file
  // starts with.
  EXPECT_EQ(t.rfind("Subject To", 0), 0u) << "no name, no comments, no objective terms: no header, no objective";
  EXPECT_NE(t.find("  c:   x - f + 0 u - 2.5 l + b + b1 <= 0\n"), std::string::npos) << t;
  for (const char* line : {"  x = 5\n", "  f free\n", "  -inf <= u <= 7\n", "  2 <= l\n", "  b1 = 1\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << t;
  // The bounds 0 and 1 follow from being binary, so b has no bound line; b1 is listed because it
  // is narrower.
  EXPECT_EQ(t.find("  0 <= b"), std::string::npos);
  // Once the model is relaxed, no variable counts as binary and the section heading has to vanish
  // with them.
  m.relax();
  ASSERT_TRUE(WriteLpFile(m, wpath("r.lp")));
  EXPECT_EQ(readText("r.lp").find("Binaries"), std::string::npos);
}

TEST_F(ModelFilesFixture, LpWriterNumbersAndNamesAsPrintfAndTheNarrowForm) {
  // Each coefficient is written as glibc's printf writes it with "%.18g";
  // names of plain ASCII as they are, others narrowed ("?" for a character
  // without a narrow form), long ones too.
  const double values[] = {1.0 / 3, -2.0 / 7, 0.1, 1e-7, -2.5e-300, 4.9e-324, 1e21, 123456789012345678.0,
                           1.5e308, 98.0 / 7, 3,   -1e-5};
  // With 70 characters this name is too long for a one-line expression, so constraint c is
  // expected in the column layout.
  const std::wstring longName(70, L'n');
  auto* x = var(L"x");
  auto* accented = var(L"gr\u00fcn");
  auto* lng = var(longName.c_str());
  auto* c = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1.0 / 9, L"c");
  c->addMonom(2, *accented);
  c->addMonom(3, *lng);
  std::size_t row = 0;
  for (double v : values) {
    // The right-hand side is the negated coefficient, so each value is printed once with either
    // sign. The running number keeps the names unique and lets the loop below find the line again.
    auto* r = m.createLinearConstraint(0, VorpexLinearConstraint::geq, -v, (L"r" + std::to_wstring(row++)).c_str());
    r->addMonom(v, *x);
  }
  ASSERT_TRUE(WriteLpFile(m, wpath("n.lp")));
  const std::string t = readText("n.lp");
  // The C library is the reference. 64 characters are ample: sign, 18 digits, point and a
  // three-digit exponent take 25.
  auto printed = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.18g", v);
    return std::string(text);
  };
  EXPECT_NE(t.find("  c:\n      2 gr?n\n    + 3 " + std::string(70, 'n') + "\n    <= " + printed(1.0 / 9) + "\n"),
            std::string::npos)
      << t;
  row = 0;
  for (double v : values) {
    // The sign stands apart from the number, hence the absolute value. A positive first term has a
    // blank in the sign's place: the value 3 gives "  r10:   3 x >= -3", a negative one starts
    // with "- ".
    const std::string term = (v < 0 ? "-" : " ") + std::string(" ") + printed(std::fabs(v)) + " x";
    const std::string line = "  r" + std::to_string(row++) + ": " + term + " >= " + printed(-v) + "\n";
    EXPECT_NE(t.find(line), std::string::npos) << line << t;
  }
}

TEST_F(ModelFilesFixture, LpWriterBreaksLongExpressionsIntoColumns) {
  auto* a = var(L"aaaaaaaaaaaaaaaaaaaa");  // 20 characters
  auto* b = var(L"bbbbbbbbbbbbbbbbbbbb");
  auto* c = var(L"c");
  // On one line the terms of "fits" take 20 + 3 + 20 = 43 characters; the third term of "wide"
  // would make it 47. The length decides, not the number of terms: LpWriterEdgeCases has six short
  // ones on one line.
  auto* fits = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"fits");
  fits->addMonom(1, *a);
  fits->addMonom(1, *b);
  auto* wide = m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"wide");
  wide->addMonom(1, *a);
  wide->addMonom(1, *b);
  wide->addMonom(1, *c);
  ASSERT_TRUE(WriteLpFile(m, wpath("w.lp")));
  const std::string t = readText("w.lp");
  EXPECT_NE(t.find("  fits:   aaaaaaaaaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbbbb <= 1\n"), std::string::npos) << t;
  // In the column layout the name, each term and the comparison have a line each, and the first
  // term is indented to line up with those behind a "+".
  EXPECT_NE(t.find("  wide:\n      aaaaaaaaaaaaaaaaaaaa\n    + bbbbbbbbbbbbbbbbbbbb\n    + c\n    <= 1\n"),
            std::string::npos)
      << t;
}

TEST_F(ModelFilesFixture, NameCheckWarnsForEveryNameThatDoesNotReadBack) {
  // Only the characters of a name are checked, not their order: a name that
  // starts with a digit or ".", or that is a keyword, passes.
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"x_1.a", nullptr},
      {L"x-1", "- at position 1"},
      {L"my var", "  at position 2"},
      {L"1x", nullptr},
      {L".5y", nullptr},
      {L"End", nullptr},
      {L"INF", nullptr},
      {L"free", nullptr},
      {L"subject", nullptr},
      {L"caf\u00fc", "at position 3"},
      {L"\u20acx", "at position 0"},
  };
  // A null expectation means that the name passes in silence. The other texts show the offending
  // character and its position counted from 0, so the blank in "my var" is at position 2.
  for (const auto& [name, expected] : cases) {
    // Without the clearing, the bad names of earlier cases would be reported again and the silent
    // cases would fail.
    m.clear();
    var(name);
    MessageCapture capture(scope.msgMgr());
    checkNamesForLPCompliance(m);
    if (!expected) {
      // The streamed part is evaluated only when the check fails, that is, when there is an entry;
      // front() is not reached on an empty list.
      EXPECT_TRUE(capture.entries.empty()) << capture.entries.front().text;
      continue;
    }
    EXPECT_TRUE(capture.contains("contains characters that do not conform with the standard LP format: "))
        << "name case " << expected;
    EXPECT_TRUE(capture.contains(expected)) << "name case " << expected;
    EXPECT_FALSE(capture.contains("does not read back")) << "name case " << expected;
  }
  // The objective's name is not checked; inactive objects are not either.
  m.clear();
  m.createObjective(VorpexObjective::Minimize, L"bad name");
  var(L"in active")->isActive(false);
  MessageCapture capture(scope.msgMgr());
  checkNamesForLPCompliance(m);
  EXPECT_TRUE(capture.entries.empty()) << capture.entries.front().text;
}

TEST_F(ModelFilesFixture, NameCheckStopsAtTheLimit) {
  // Twelve bad names are two more than the check reports one by one; the rest are summed up in a
  // single message.
  for (int i = 0; i < 12; ++i) var((L"bad-" + std::to_wstring(i)).c_str());
  MessageCapture capture(scope.msgMgr());
  checkNamesForLPCompliance(m);
  int warnings = 0;
  // The comparison yields 0 or 1, so the sum counts the warnings and leaves out the closing
  // message about suppressed ones.
  for (const auto& e : capture.entries) warnings += e.text.find("do not conform") != std::string::npos;
  EXPECT_EQ(warnings, 10);
  EXPECT_TRUE(capture.contains("Suppressed 2 messages: names not compliant with standard LP"));
}

TEST(LpScanner, TokensPositionsAndFailures) {
  // The types seen here are 0 for names, 1 for section words, 2 for numbers including INF, 3 for
  // signs, 5 for comparisons and 6 for "free". An exponent needs its sign: "1e3" falls apart into
  // 1 and the name e3. "Subject" is a section word only with "To" behind it, and otherwise comes
  // back as a name. A backslash opens a comment at the start of a line, but not after a blank.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"x1 + y", L"0:x1@1,3 3:+@1,5 0:y@1,7 !Unexpected end@1,7"},
      {L"1.5e+3 1e3", L"2:1.5e+3@1,7 2:1@1,9 0:e3@1,11 !Unexpected end@1,11"},
      {L"2x 1.2.3", L"2:2@1,2 0:x@1,3 2:1.2@1,7 2:.3@1,9 !Unexpected end@1,9"},
      {L"<= < =< ==", L"5:<@1,3 5:<@1,5 5:=@1,7 5:<@1,8 5:=@1,11 !Unexpected end@1,11"},
      {L"Subject To\nSUCH THAT s.t. ST", L"1:Subject@1,8 1:SUCH@2,5 1:s.t.@2,15 1:ST@2,18 !Unexpected end@2,18"},
      {L"semi-continuous SEMIS INF -inf",
       L"1:semi-continuous@1,16 1:SEMIS@1,22 2:INF@1,26 3:-@1,28 2:inf@1,31 !Unexpected end@1,31"},
      {L"x(1,2) #a _b y.1 x-1\n",
       L"0:x(1,2)@1,7 0:#a@1,10 0:_b@1,13 0:y.1@1,17 0:x@1,19 3:-@1,20 2:1@1,21 !Unexpected end@2,21"},
      {L"\\ comment\n   \n\nfree", L"6:free@4,5 !Unexpected end@4,5"},
      {L"x\r\n", L"0:x@1,2 !Unknown character \r@1,2"},
      {L"x\ty", L"0:x@1,2 !Unknown character \t@1,2"},
      {L" \\ x", L"!Unknown character \\@1,2"},
      {L". x", L"!Number conversion failed for .@1,2"},
      {L"", L"!Unexpected end@1,1"},
      {L"subject", L"!Unexpected end@1,8"},
      {L"subject 5", L"0:subject@1,8 2:5@1,10 !Unexpected end@1,10"},
  };
  // No case has more than seven tokens, so a count of nine makes each run on to its failure, which
  // is part of the expected text.
  for (const auto& [text, expected] : cases) EXPECT_EQ(scan(text, 9), expected) << text;
  // A number too large for a double becomes infinity instead of an error, and a trailing point is
  // accepted, although a point alone is refused in the table above.
  std::wistringstream huge(L"1e+999 5.");
  LpScanner s(huge);
  EXPECT_TRUE(std::isinf(s.getNextToken().getNumber()));
  EXPECT_EQ(s.getNextToken().getNumber(), 5.0);
}

TEST_F(ModelFilesFixture, LpReaderBuildsTheModelOfEachSection) {
  // Bounds come first on purpose: a variable is created wherever its name first appears, not only
  // in a term. The control character after "end" would fail the scanner if reading went on that
  // far.
  writeText("a.lp",
            "\\ sections in any order\nBounds\n -5 <= x <= 5\n 0 <= w\n y >= -inf\n z free\n v = 3\n"
            "Subject To\n c1: x + y >= 2\n >= 2\n x + x <= 1\n"
            "maximize\n obj: 2 x + 3 y - x - 4.5 v - 2 z\n"
            "binaries\n b\ngenerals\n g\nsemis\n g\n s\n"
            "end\n garbage after end \x01\n");
  ASSERT_TRUE(ReadLpFileReporting(m, wpath("a.lp"), nullptr));
  VorpexObjective* o = m.getObjective();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->getName(), L"obj");
  EXPECT_EQ(o->getSense(), VorpexObjective::Maximize);
  // The objective names x twice, as 2 x and - x. The reader keeps both terms instead of adding
  // them up, which gives five.
  ASSERT_EQ(o->getNbOfMonoms(), 5u);
  EXPECT_EQ(o->getMonoms()[3].coefficient, -4.5);
  EXPECT_EQ(o->getMonoms()[4].coefficient, -2);
  EXPECT_EQ(findVar(L"x")->getLowerBnd(), -5);
  EXPECT_EQ(findVar(L"x")->getUpperBnd(), 5);
  // An open lower side has two forms: "-inf" is expected as -VORPEX_INFINITY, the word "free" as
  // -DBL_MAX.
  EXPECT_EQ(findVar(L"y")->getLowerBnd(), -VORPEX_INFINITY);
  EXPECT_EQ(findVar(L"z")->getLowerBnd(), -DBL_MAX);
  EXPECT_EQ(findVar(L"z")->getUpperBnd(), VORPEX_INFINITY);
  EXPECT_EQ(findVar(L"v")->getLowerBnd(), 3);
  // Being listed under binaries also sets the upper bound to 1, without a line in Bounds.
  EXPECT_EQ(findVar(L"b")->getDomainType(), VorpexVariable::Binary);
  EXPECT_EQ(findVar(L"b")->getUpperBnd(), 1);
  // The sections add up: g is listed under generals and semis and becomes semi-integer, while s,
  // under semis alone, becomes semi-continuous.
  EXPECT_EQ(findVar(L"g")->getDomainType(), VorpexVariable::SemiInteger);
  EXPECT_EQ(findVar(L"s")->getDomainType(), VorpexVariable::SemiContinuous);
  EXPECT_EQ(m.getNbOfLinearConstraints(), 3u);
  auto it = m.constraints();
  EXPECT_EQ(it->getName(), L"c1");
  EXPECT_EQ(it->getSense(), VorpexLinearConstraint::geq);
  ++it;
  // The line ">= 2" without terms is a constraint of its own, with no monoms, and is not joined to
  // the one before.
  EXPECT_EQ(it->getNbOfMonoms(), 0u);
  ++it;
  EXPECT_EQ(it->getNbOfMonoms(), 2u);
}

TEST_F(ModelFilesFixture, LpReaderReportsEveryErrorWithItsPosition) {
  // Three openings tell where reading stopped: "Error in LP-token" for a token where a section
  // should start, "LpParser exception" inside a section, and "LpScanner exception" for text that
  // gives no token. "x <= 2 + y" fails only at "end", because "+ y" is taken as the start of the
  // next constraint, which then lacks its comparison. A null expectation marks oversized numbers
  // that are read without an error.
  const std::pair<const char*, const char*> cases[] = {
      {"x1\n", "Error in LP-token \"x1\" (line 1, col. 3): Expected section"},
      {"5 x\n", "Error in LP-token \"5\" (line 1, col. 2): Expected section"},
      {"bounds\n x <= 1\nbounds\nend\n", "Error in LP-token \"bounds\" (line 3, col. 7): Section already read"},
      // one objective a file: a second of the other sense is refused, before or after other sections
      {"minimize\n obj: x + y\nmaximize\n 3 x + y\nend\n",
       "Error in LP-token \"maximize\" (line 3, col. 9): Objective section already read"},
      {"max\n obj: x\nst\n c: x <= 2\nmin\n y\nend\n",
       "Error in LP-token \"min\" (line 5, col. 4): Objective section already read"},
      {"min\n obj: x\nst\n c1: x <= 2 + y\nend\n",
       "LpParser exception at LP-token \"end\" (line 5, col. 4): expected inequality (<=/=/>=)"},
      {"bounds\n 3 >= x\nend\n", "LpParser exception at LP-token \">\" (line 2, col. 6): expected \"<=\""},
      {"min\n 3 x 4 y\nend\n", "Error in LP-token \"4\" (line 2, col. 7): Expected section"},
      {"min\n obj: 3\nend\n", "LpParser exception at LP-token \"end\" (line 3, col. 4): expected identifier"},
      {"min\n x\n", "LpScanner exception in line 3, column 3: Unexpected end"},
      {"min\r\n x\r\nend\r\n", "LpScanner exception in line 1, column 4: Unknown character \r"},
      {"min\n\tx\nend\n", "LpScanner exception in line 2, column 1: Unknown character \t"},
      {"min\n 1e+99999999999 x\nend\n", nullptr},
      {"st\n c: x >= 1e+400\nend\n", nullptr},
      {"st\n c: x >= "
       "123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901"
       "23456789012345678901234567890 \nend\n",
       nullptr},
  };
  for (const auto& [text, expected] : cases) {
    m.clear();
    writeText("e.lp", text);
    CoreString error;
    MessageCapture capture(scope.msgMgr());
    const bool ok = ReadLpFileReporting(m, wpath("e.lp"), &error);
    if (!expected) {
      EXPECT_TRUE(ok) << text;
      continue;
    }
    EXPECT_FALSE(ok) << text;
    // Copying wide characters into narrow ones is enough here, since the expected messages are
    // plain ASCII.
    const std::string got(error.begin(), error.end());
    EXPECT_EQ(got, expected) << text;
    // The same text has to reach both the caller's string and the message log.
    EXPECT_TRUE(capture.contains(expected)) << text;
  }
  // A number written with an exponent without its sign is read as the number
  // and a name; the reader's messages stay as they are, and only the caller
  // that asks for it learns of that number.
  const std::pair<const char*, const char*> unsignedExponents[] = {
      {"min\n 1e10 x\nend\n", "Error in LP-token \"x\" (line 2, col. 8): Expected section"},
      {"min\n 2e3\nend\n", nullptr},
  };
  for (const auto& [text, expected] : unsignedExponents) {
    m.clear();
    writeText("e.lp", text);
    CoreString error, note;
    MessageCapture capture(scope.msgMgr());
    EXPECT_EQ(ReadLpFileReporting(m, wpath("e.lp"), &error, nullptr, nullptr, &note), expected == nullptr) << text;
    EXPECT_EQ(std::string(error.begin(), error.end()), expected ? expected : "") << text;
    EXPECT_NE(std::string(note.begin(), note.end()).find("has an exponent without a sign"), std::string::npos) << text;
    for (const auto& e : capture.entries) {
      EXPECT_EQ(e.text.find("exponent"), std::string::npos) << text << ": " << e.text;
      EXPECT_NE(e.level, int(CORE::MSGMGR_WARN_LEVEL)) << text << ": " << e.text;
    }
  }
  // What was read before the error stays; the refused objective name stays a constraint's.
  m.clear();
  writeText("p.lp", "st\n c1: x >= 1\n c2: y >= 2\n c3: z >= \nend\n");
  // The constraint is created before its right-hand side is read, so the broken c3 counts as well.
  EXPECT_FALSE(ReadLpFileReporting(m, wpath("p.lp"), nullptr));
  EXPECT_EQ(m.getNbOfLinearConstraints(), 3u);
}

// A stop callback asked while an LP file is read ends the reading where it
// is asked (every few thousand tokens), without an error: 10,000 objective
// terms are about 20,000 tokens, so a stop at the first question leaves
// fewer than a quarter of the variables read and a stop at the third fewer
// than two thirds; a callback that never stops lets the whole file be read.
TEST_F(ModelFilesFixture, LpReaderEndsAtAStopRequest) {
  struct CountingStop : VorpexStopCallback {
    explicit CountingStop(int at) : stopAt(at) {}
    // The method is const, so the counter has to be mutable. With >= the answer stays true from
    // the chosen question on.
    bool checkForStop() const override { return ++asked >= stopAt; }
    int stopAt;
    mutable int asked = 0;
  };
  std::string text = "min\n obj:";
  for (int j = 0; j < 10000; ++j) text += " + x" + std::to_string(j);
  text += "\nst\n c: x0 + x1 >= 1\nend\n";
  writeText("long.lp", text);
  const struct {
    int stopAt;
    bool read;
    CoreSizeType maxVariables;
  } cases[] = {{1, false, 2500}, {3, false, 6600}, {1000, true, 10000}};
  for (const auto& c : cases) {
    m.clear();
    CountingStop stop(c.stopAt);
    CoreString error;
    // The flag starts with the opposite of the expected value, so the check below passes only if
    // the reader sets it in both outcomes.
    bool stopped = !c.read;
    MessageCapture capture(scope.msgMgr());
    EXPECT_EQ(ReadLpFileReporting(m, wpath("long.lp"), &error, &stop, &stopped), c.read) << c.stopAt;
    EXPECT_EQ(stopped, !c.read) << c.stopAt;
    EXPECT_TRUE(error.empty()) << c.stopAt;
    EXPECT_TRUE(capture.contains("long.lp...done")) << c.stopAt;
    // Larger level numbers are less severe, so this demands that nothing of error level or worse
    // was logged.
    for (const auto& e : capture.entries) EXPECT_GT(e.level, CORE::MSGMGR_ERROR_LEVEL) << e.text;
    EXPECT_LE(m.getNbOfVariables(), c.maxVariables) << c.stopAt;
    // The constraint follows the objective in the file, so a reading stopped within the objective
    // has not reached it.
    EXPECT_EQ(m.getNbOfLinearConstraints(), c.read ? 1u : 0u) << c.stopAt;
    if (c.read) {
      EXPECT_EQ(m.getNbOfVariables(), 10000u);
      EXPECT_GE(stop.asked, 4);
    } else {
      // After the answer "stop" the reader does not ask again.
      EXPECT_EQ(stop.asked, c.stopAt);
      // The first question comes only after some tokens, so even the earliest stop leaves part of
      // the model behind.
      EXPECT_GT(m.getNbOfVariables(), 0u);
    }
  }
}

// The reader asks for the model's memory in steps before it takes it: with
// the memory manager's process limit 40 MiB above the current use, the first
// step of 64 MiB cannot be had, and the reading of 100,000 objective terms
// ends there with the size named (no stop, an error, the memory flag); the
// same file reads without the limit.
TEST_F(ModelFilesFixture, LpReaderRefusesAModelTheProcessCannotHold) {
  std::string text = "min\n obj:";
  for (int j = 0; j < 100000; ++j) text += " + x" + std::to_string(j);
  text += "\nst\n c: x0 + x1 >= 1\nend\n";
  writeText("large.lp", text);
  CORE::CoreMemoryManager& mm = CORE::CoreMemoryManager::get();
  // The memory manager is shared by the whole process, so the old limit is kept to be put back.
  const CORE::CoreUInt64 noLimit = mm.getProcessMemoryLimitInBytes();
  CoreString error;
  bool stopped = true, outOfMemory = false;
  // The limit is set after the text is built and written, so that memory is already part of the
  // current use. The cast makes the shift work on 64 bits; 40 << 20 is 41,943,040 bytes.
  mm.setProcessMemoryLimitInBytes(COREHelpers::getCurrMemUsage() + (CORE::CoreUInt64(40) << 20));
  const bool read =
      ReadLpFileReporting(m, wpath("large.lp"), &error, nullptr, &stopped, nullptr, nullptr, &outOfMemory);
  // Restored before the checks, so that neither they nor later tests run under the tight limit.
  mm.setProcessMemoryLimitInBytes(noLimit);
  EXPECT_FALSE(read);
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(outOfMemory);
  const std::wstring said(error.begin(), error.end());
  // Position 0 means that the message begins with this text; the amounts after it depend on the
  // process and are not compared.
  EXPECT_EQ(said.find(L"the model needs about 64 MiB more after taking about "), 0u) << said;
  EXPECT_NE(said.find(L" MiB are available"), std::wstring::npos) << said;
  EXPECT_LT(m.getNbOfVariables(), 100000u);
  // The refused reading leaves its variables in the model, so they are removed before the file is
  // read again.
  m.clear();
  EXPECT_TRUE(ReadLpFileReporting(m, wpath("large.lp"), &error, nullptr, &stopped, nullptr, nullptr, &outOfMemory));
  // The flag still held true from the first reading, so the second one must have reset it.
  EXPECT_FALSE(outOfMemory);
  EXPECT_EQ(m.getNbOfVariables(), 100000u);
}

TEST_F(ModelFilesFixture, LpReaderRefusesNamesOfConstraintsAsVariables) {
  // The name is taken by a constraint that was in the model before the reading, so the clash is
  // with the model and not within the file.
  m.createLinearConstraint(0, VorpexLinearConstraint::leq, 1, L"c");
  writeText("c.lp", "min\n obj: 2 c\nend\n");
  CoreString error;
  EXPECT_FALSE(ReadLpFileReporting(m, wpath("c.lp"), &error));
  EXPECT_NE(std::wstring(error.begin(), error.end()).find(L"used as a variable"), std::wstring::npos);
}

TEST_F(ModelFilesFixture, LpEntriesReportMissingFilesAndMps) {
  MessageCapture capture(scope.msgMgr());
  ReadLpFile(m, wpath("missing.lp"));
  EXPECT_TRUE(capture.contains("Could not open file"));
  // The reader logs its closing "done" even when the file cannot be opened; the writer below does
  // not.
  EXPECT_TRUE(capture.contains("missing.lp...done"));
  EXPECT_FALSE(WriteLpFile(m, wpath("no/such/dir.lp")));
  EXPECT_FALSE(capture.contains("dir.lp...done"));
  WriteMpsFile(m, wpath("m.mps"));
  EXPECT_TRUE(capture.contains("No MPS writer implemented"));
  EXPECT_EQ(readText("m.mps"), "");
  ReadMpsFile(m, wpath("m.mps"));
  EXPECT_TRUE(capture.contains("No MPS reader implemented"));
}

TEST_F(ModelFilesFixture, CompletenessCheckLooksAtTheLastFourBytes) {
  // The file must end in exactly "End" and a line feed. What stands before does not matter, so
  // "junk End" passes, while a small "end", a missing line break or a carriage return before it
  // fails, even though the reader itself accepts "end".
  const std::pair<const char*, bool> cases[] = {
      {"End\n", true},   {"min\n x\nEnd\n", true}, {"junk End\n", true}, {"end\n", false},
      {"x\nEnd", false}, {"x\nEnd\r\n", false},    {"", false},          {"End", false},
  };
  for (const auto& [text, ok] : cases) {
    writeText("c.lp", text);
    EXPECT_EQ(CheckLpFileCompleteness(wpath("c.lp")), ok) << text;
  }
  MessageCapture capture(scope.msgMgr());
  EXPECT_FALSE(CheckLpFileCompleteness(wpath("none.lp")));
  EXPECT_TRUE(capture.contains("Could not open LP file"));
  EXPECT_FALSE(capture.contains("Size of LP file"));
}

TEST_F(ModelFilesFixture, PlainAndCompactFilesReadBackToTheSameModel) {
  auto* x = var(L"x", -4, 6, VorpexVariable::Integer);
  auto* y = var(L"y", -DBL_MAX, 3);
  auto* z = var(L"z", -DBL_MAX, VORPEX_INFINITY);
  auto* b = var(L"b", 0, 1, VorpexVariable::Binary);
  auto row = [&](VorpexLinearConstraint::Sense s, double rhs,
                 std::initializer_list<std::pair<double, VorpexVariable*>> t) {
    // The count is taken before the new constraint exists, so the rows are named r0, r1 and r2.
    auto* c =
        m.createLinearConstraint(0, s, rhs, CoreString((L"r" + std::to_wstring(m.getNbOfLinearConstraints())).c_str()));
    for (auto [k, v] : t) c->addMonom(k, *v);
  };
  row(VorpexLinearConstraint::geq, -2, {{1, x}, {1, y}, {1, z}, {0.1, b}});
  row(VorpexLinearConstraint::leq, 4, {{1, x}, {-1, y}});
  row(VorpexLinearConstraint::equal, 1e-7, {{1, z}, {-1, x}, {3, b}});
  auto* o = m.createObjective(VorpexObjective::Minimize, L"o");
  o->addMonom(2, *x);
  o->addMonom(-3, *y);
  o->addMonom(1, *z);
  // 1/3 has no finite decimal form, so it comes back equal only if enough digits are written; 17
  // significant digits are enough for a double.
  o->addMonom(1.0 / 3, *b);
  ASSERT_TRUE(WriteLpFile(m, wpath("p.lp")));
  ASSERT_TRUE(WriteCompactLpFile(m, wpath("c.lp")));
  const VorpexModelStatistics original = GetModelStatistics(m);
  for (const char* file : {"p.lp", "c.lp"}) {
    // A new model for each file, so nothing from the first reading can mix with the second.
    VorpexModel back(L"");
    ASSERT_TRUE(ReadLpFileReporting(back, wpath(file), nullptr)) << file;
    // The compact file renames the variables, so the models are compared by their statistics and
    // then by coefficients in order, not by name.
    EXPECT_EQ(GetModelStatistics(back), original) << file;
    ASSERT_NE(back.getObjective(), nullptr);
    ASSERT_EQ(back.getObjective()->getNbOfMonoms(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(back.getObjective()->getMonoms()[i].coefficient, o->getMonoms()[i].coefficient) << file;
    auto it = back.constraints();
    ++it;
    ++it;
    // Two steps lead to the third row. Its small right-hand side is compared exactly, without a
    // tolerance.
    EXPECT_EQ(it->getRhs(), 1e-7) << file;
  }
}

namespace {
struct ConnectedChannel : CORE::CoreCommunication {
  // The one answer this test needs: the channel claims to be connected. The other overrides do
  // nothing and are there so that the class can be instantiated.
  bool isKWIBConnected() const override { return true; }
  void sendPerfInfos() override {}
  void sendOption(const CORE::CoreChar*, const CORE::OptionValues&, bool) override {}
};
}  // namespace

TEST_F(ModelFilesFixture, ReadersRefuseWhileTheRemoteConnectionIsActive) {
  static ConnectedChannel channel;  // outlives the session that points at it
  scope.superVisor().setCommunication(channel);
  // Both files exist and are readable, so a refusal cannot come from a missing file.
  writeText("m.lp", "min\n obj: x\nend\n");
  writeText("s.txt", "x = 1\n");
  MessageCapture capture(scope.msgMgr());
  // The LP reader throws a wide string literal, while the MPS and solution readers below only log
  // their refusal and return.
  EXPECT_THROW(ReadLpFile(m, wpath("m.lp")), const wchar_t*);
  EXPECT_TRUE(capture.contains("Refused to read model from LP file"));
  ReadMpsFile(m, wpath("m.lp"));
  EXPECT_TRUE(capture.contains("Refused to read model from MPS file"));
  ReadSolutionFile(m, wpath("s.txt"));
  EXPECT_TRUE(capture.contains("Refused to read model solution from file"));
  EXPECT_EQ(m.getNbOfVariables(), 0u);
  // The usual opening message is absent as well: the refusal comes before the reading starts.
  EXPECT_FALSE(capture.contains("Reading model"));
}

}  // namespace vorpex_lp_files_test
