// SAX parser on expat: callbacks in document order, errors with line and
// column, refused entity declarations, nesting cap, handler exceptions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SAX/SAX.h"

namespace sax_parser_test {

namespace {

// Turns parser callbacks into a list of strings, so that a whole parse can be compared with an
// expected sequence. The parse helper registers one Recorder as document, error and entity handler
// of a new parser and returns its events, while the last tests drive the parser directly to see
// which exceptions leave it. Recorder notes a fatal error and does not throw, so a refused
// document still yields the events that came before it. Character data is gathered in text and
// turned into one event at the next tag or at the end of the document.
struct Recorder : SAX::HandlerBase {
  std::vector<std::string> events;
  std::string text;
  // Expat may deliver one run of text in several pieces; joining them keeps the expected lists
  // independent of the split. It must run before a tag is recorded, or the text would appear after
  // the tag that follows it. Empty text adds no event.
  void flush() {
    if (!text.empty()) events.push_back("text:" + text);
    text.clear();
  }
  void startDocument() override { events.push_back("startDocument"); }
  void endDocument() override {
    flush();
    events.push_back("endDocument");
  }
  void startElement(const char* name, SAX::AttributeList& attrs) override {
    flush();
    std::string e = std::string("start:") + name;
    for (size_t i = 0; i < attrs.getLength(); ++i) e += std::string(" ") + attrs.getName(i) + "=" + attrs.getValue(i);
    events.push_back(e);
    // Lookup by name is tested next to lookup by index, so an element with a value attribute
    // yields two events: "start:Value value=a<b" and then "value=a<b". A name that is not there
    // gives null.
    const char* v = attrs.getValue("value");
    if (v) events.push_back(std::string("value=") + v);
    EXPECT_EQ(nullptr, attrs.getValue("absent"));
  }
  void endElement(const char* name) override {
    flush();
    events.push_back(std::string("end:") + name);
  }
  void characters(const char* t, size_t n) override { text.append(t, n); }
  void fatalError(const SAX::SAXParseException& e) override {
    events.push_back("fatal:" + std::to_string(e.getLineNumber()) + ":" + std::to_string(e.getColumnNumber()) + ":" +
                     e.getMessage());
  }
  void entityDecl(const char* name, const char* value) override {
    events.push_back(std::string("entity:") + name + "=" + value);
  }
  void entityDecl(const char* name, const char*, const char* systemId) override {
    // A null system id is recorded as empty text, since appending a null pointer to a std::string
    // is undefined.
    events.push_back(std::string("external:") + name + "=" + (systemId ? systemId : ""));
  }
};

std::vector<std::string> parse(const std::string& doc) {
  // Declared before the parser, so it outlives the parser that points to it.
  Recorder r;
  SAX::expat p;
  p.setDocumentHandler(&r);
  p.setErrorHandler(&r);
  p.setEntityDeclHandler(&r);
  p.parseStr(doc);
  return r.events;
}

bool hasPrefix(const std::vector<std::string>& ev, const std::string& prefix) {
  for (const auto& e : ev)
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

TEST(SaxParser, CallbacksInDocumentOrder) {
  auto ev = parse(
      "<?xml version=\"1.0\"?>\n<PMML version=\"4.2\"><Header copyright=\"x&amp;y\"/>"
      "<Value value=\"a&lt;b\">t1<B>in</B>t2</Value></PMML>");
  std::vector<std::string> expected = {"startDocument",
                                       "start:PMML version=4.2",
                                       "start:Header copyright=x&y",
                                       "end:Header",
                                       "start:Value value=a<b",
                                       "value=a<b",
                                       "text:t1",
                                       "start:B",
                                       "text:in",
                                       "end:B",
                                       "text:t2",
                                       "end:Value",
                                       "end:PMML",
                                       "endDocument"};
  EXPECT_EQ(expected, ev);
}

TEST(SaxParser, MalformedInputReportsLineAndColumn) {
  struct Case {
    // Lines and columns count from 1. In the second line of the first case, two blanks, "<b>" and
    // "</" fill columns 1 to 7, so the mismatched name c is at 8. For the repeated attribute,
    // column 10 is where the second x begins.
    const char* doc;
    const char* fatal;  // expected prefix "fatal:line:column"
  } cases[] = {
      {"<a>\n  <b></c>\n</a>", "fatal:2:8:"},
      {"", "fatal:1:1:"},
      {"<a>", "fatal:1:4:"},
      {"<a x='1' x='2'/>", "fatal:1:10:"},
      {"<a>&undefined;</a>", "fatal:1:4:"},
  };
  for (const auto& c : cases) {
    auto ev = parse(c.doc);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(0u, ev.back().rfind(c.fatal, 0)) << c.doc << " -> " << ev.back();
    // A document that fails must not also be reported as complete.
    EXPECT_FALSE(hasPrefix(ev, "endDocument")) << c.doc;
  }
}

TEST(SaxParser, EntityDeclarationsAreReportedThenRefused) {
  // If expanded, b would grow to ten times ten characters; longer chains of this kind grow
  // exponentially.
  const std::string laughs =
      "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<l>&b;</l>";
  auto ev = parse(laughs);
  // Index 0 is startDocument, so the first declaration comes right after it.
  EXPECT_EQ("entity:a=aaaaaaaaaa", ev.at(1));
  // Column 25 is the opening quote of a's value. The error follows the first declaration directly,
  // so b is never reported.
  EXPECT_EQ(0u, ev.at(2).rfind("fatal:1:25:Entity declarations are not allowed", 0)) << ev.at(2);
  EXPECT_FALSE(hasPrefix(ev, "start:l")) << "nothing after the declaration is parsed";

  auto ext = parse("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>");
  EXPECT_EQ("external:e=file:///etc/passwd", ext.at(1));
  EXPECT_TRUE(hasPrefix(ext, "fatal:"));
  // No character data may come from the external entity.
  EXPECT_FALSE(hasPrefix(ext, "text:"));
}

TEST(SaxParser, DoctypeWithoutEntitiesIsAccepted) {
  // Naming an external DTD is not an entity declaration, so the content is still parsed.
  auto ev = parse("<!DOCTYPE x SYSTEM \"http://example.invalid/x.dtd\"><x>ok</x>");
  EXPECT_FALSE(hasPrefix(ev, "fatal:"));
  EXPECT_TRUE(hasPrefix(ev, "text:ok"));
}

TEST(SaxParser, NestingIsCapped) {
  std::string deep;
  // One level past the cap. The tags are balanced, so depth is the only reason to fail.
  size_t n = SAX::expat::maxDepth() + 1;
  for (size_t i = 0; i < n; ++i) deep += "<a>";
  for (size_t i = 0; i < n; ++i) deep += "</a>";
  auto ev = parse(deep);
  ASSERT_FALSE(ev.empty());
  EXPECT_NE(std::string::npos, ev.back().find("Nesting too deep"));
}

TEST(SaxParser, WithoutErrorHandlerTheParseExceptionIsThrown) {
  Recorder r;
  SAX::expat p;
  // No error handler is set here, so the error has to leave parseStr as an exception.
  p.setDocumentHandler(&r);
  try {
    p.parseStr("<a><b></a>");
    FAIL() << "no exception";
  } catch (const SAX::SAXParseException& e) {
    EXPECT_EQ(1, e.getLineNumber());
    EXPECT_EQ(9, e.getColumnNumber());  // at the name of the mismatched end tag
    EXPECT_NE(std::string(""), e.what());
  }
}

TEST(SaxParser, HandlerExceptionsEndTheParseAndPassThrough) {
  struct Thrower : SAX::HandlerBase {
    int starts = 0;
    void startElement(const char* name, SAX::AttributeList&) override {
      // Counted before the throw: a and stop give 2, and c must not be reached.
      ++starts;
      // The same wording as the parser's own depth error, so the test has to tell the two apart by
      // type and not by text.
      if (std::string(name) == "stop") throw SAX::SAXException("Nesting too deep");
    }
    // If the parser passed the handler's exception on as a parse error, it would come out of here
    // with the type the test rejects.
    void fatalError(const SAX::SAXParseException& e) override { throw e; }
  } t;
  SAX::expat p;
  p.setDocumentHandler(&t);
  p.setErrorHandler(&t);
  try {
    p.parseStr("<a><stop/><c/></a>");
    FAIL() << "no exception";
  } catch (const SAX::SAXParseException&) {
    FAIL() << "wrong type";
  } catch (const SAX::SAXException& e) {
    EXPECT_STREQ("Nesting too deep", e.what());
  }
  EXPECT_EQ(2, t.starts);
  // The parser object can be used again.
  t.starts = 0;
  p.parseStr("<a><c/></a>");
  EXPECT_EQ(2, t.starts);
}

}  // namespace sax_parser_test
