// The library's XML reader: turns an XML text into calls on a stack of
// parser states, over the host's SAX parser (expat).
//
// A state (XmlParserState) has a static table of the element names it
// accepts (lower case; incoming names are lower-cased) with a start
// function, an end-with-text function and an end function per name. A start
// function may push a new state for the element's subtree with begin(); the
// parser owns every pushed state and destroys it when its element ends, and
// at the end of every parse (failed parses included). The bottom state,
// given to parseXml, stays the caller's.
//
//   XmlParser parser(-1);                  // nesting up to 128 levels
//   int rc = parser.parseXml(text, &startState);
//   // 0 ok; 1 error lines collected; 2 malformed XML or a refused
//   // DTD/entity declaration; 3 a SAX::SAXException from a state (for
//   // example "Nesting too deep"); 4 any other exception.
//
// Safety: document type declarations and entity declarations are refused
// (result 2), so no entity is ever expanded; nesting is capped by the depth
// allowance (and by the host parser's own cap).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SAX/SAX.h>

namespace KoltBase {

class XmlParser;
class XmlParserState;

using XmlStartFn = void (XmlParserState::*)(SAX::AttributeList* attributes);
using XmlEndTextFn = void (XmlParserState::*)(const std::string& text);
using XmlEndFn = void (XmlParserState::*)(void* userData);

// One row of a state's element table; tables end with a row whose name is null.
struct XmlParserTagFnTableEntry {
  const char* name;           // lower case
  std::uint32_t versionMask;  // bit v-1: allowed in document version v
  std::uint32_t scenarioMask;
  XmlStartFn start;
  XmlEndTextFn endText;
  XmlEndFn end;
};

// Casts for table rows: XML_START(Derived::fn) etc.
#define XML_START(fn) static_cast<::KoltBase::XmlStartFn>(&fn)
#define XML_END_TEXT(fn) static_cast<::KoltBase::XmlEndTextFn>(&fn)
#define XML_END(fn) static_cast<::KoltBase::XmlEndFn>(&fn)

using XmlTagSet = std::map<std::string, const XmlParserTagFnTableEntry*, std::less<>>;

// Error and warning lines with the element path at which they were recorded.
class XmlParserError {
public:
  struct ErrorLine {
    int level = -1;
    std::vector<std::string> elements;
    std::vector<std::string> elementNames;
    std::string message;
    // "a -> b (name) -> c", empty for a negative level.
    void getElementVecAsString(std::string& out) const;
  };

  explicit XmlParserError(int depthAllowance);
  int increaseLevel();  // throws SAX::SAXException "Nesting too deep"
  void decreaseLevel() { --m_level; }
  int level() const { return m_level; }
  int maxLevel() const { return m_maxLevel; }
  void setWorkingElement(const std::string& name);
  void setWorkingElementName(const std::string& name, int offset = 0);
  void addError(const std::string& message);
  void addError(int offset, const std::string& message);
  void addError(const std::string& element, const std::string& message);
  void addWarning(const std::string& message);
  void getElementVecAsString(std::string& out) const;
  static void convertErrorLineVec(const std::vector<ErrorLine>& lines,
                                  std::vector<std::pair<std::string, std::string>>& out);

  const std::vector<ErrorLine>& errors() const { return m_errors; }
  const std::vector<ErrorLine>& warnings() const { return m_warnings; }

private:
  ErrorLine makeLine(int level, const std::string& message) const;

  int m_level = -1;
  int m_maxLevel;
  std::vector<std::string> m_workingElements;
  std::vector<std::string> m_workingElementNames;
  std::vector<ErrorLine> m_errors;
  std::vector<ErrorLine> m_warnings;
};

class XmlParserState {
public:
  XmlParserState() = default;
  virtual ~XmlParserState() = default;
  XmlParserState(const XmlParserState&) = delete;
  XmlParserState& operator=(const XmlParserState&) = delete;

  virtual void startElement(const char* name, SAX::AttributeList* attributes);
  virtual void endElement(const char* name, const std::string& text, void* userData);
  virtual bool isIgnoreElement() const { return false; }

  // Pushes a state for the current element's subtree (the parser owns it).
  XmlParserState* begin(XmlParserState* state);
  XmlParser* parser() const { return m_parser; }

  // Start function pushing an XmlParserIgnoreState; no-op functions.
  void startIgnoreElement(SAX::AttributeList* attributes);
  void startNothingToDo(SAX::AttributeList*) {}
  void endNothingToDo(void*) {}

  // Error lines (none stops the parse; the parse then returns 1).
  void addUnknownTagNameError(const std::string& tag);
  void addMissingMandatoryAttributeError(const std::string& attr);
  void addUnknownAttributeError(const std::string& attr);
  void addIllegalAttributeValueError(const std::string& attr, const std::string& value, const std::string& expected);
  void addMissingMandatoryTagError(const std::string& tag);
  void addConflictingTagsError(const std::string& tag1, const std::string& tag2);
  void addException(const std::string& where, const std::string& what);
  void addIllegalStateError(const std::string& where, const std::string& what);
  void addAlreadyExistingError(const std::string& kind, const std::string& name);
  bool getBoolFromString(const std::string& attr, const std::string& value, bool defaultValue);

  const XmlParserTagFnTableEntry* findTagFns(std::string_view name) const;

  // State bookkeeping (used by the parser).
  int m_depth = 0;
  XmlParser* m_parser = nullptr;
  XmlParserState* m_previous = nullptr;

protected:
  // Builds the class's sorted table once (serialised) and installs it.
  void setTagFnTable(const XmlParserTagFnTableEntry* table, const XmlTagSet*& sortedTable);

  const XmlTagSet* m_tagFns = nullptr;
  std::string m_text;
};

// Accepts every element of its subtree and does nothing.
class XmlParserIgnoreState : public XmlParserState {
public:
  XmlParserIgnoreState();
  bool isIgnoreElement() const override { return true; }
  void startElement(const char* name, SAX::AttributeList* attributes) override;
  void endElement(const char* name, const std::string& text, void* userData) override;

private:
  static const XmlParserTagFnTableEntry aTagFnTable[];
  static const XmlTagSet* aTagFnSortedTable;
};

class XmlParser : public SAX::HandlerBase {
public:
  // depthAllowance < 0: nesting up to 128 levels; otherwise allowance + 8.
  explicit XmlParser(int depthAllowance = -1);
  ~XmlParser() override;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  int parseXml(std::string_view text, XmlParserState* bottomState);
  XmlParserState* begin(XmlParserState* state);
  void deleteStates();

  XmlParserError& error() { return m_error; }
  const XmlParserError& error() const { return m_error; }
  const std::string& lastExceptionText() const { return m_lastException; }
  XmlParserState* top() const { return m_top; }

  int m_version = 0;
  int m_scenario = 0;
  // Entity declarations are refused unless allowed here (never by default).
  bool m_allowInternalEntities = false;
  bool m_allowExternalEntities = false;

  // SAX callbacks.
  void startElement(const char* name, SAX::AttributeList& attributes) override;
  void endElement(const char* name) override;
  void characters(const char* text, size_t length) override;
  void warning(const SAX::SAXParseException& e) override;
  void error(const SAX::SAXParseException& e) override;
  void fatalError(const SAX::SAXParseException& e) override;
  void entityDecl(const char* name, const char* value) override;
  void entityDecl(const char* name, const char* publicId, const char* systemId) override;

private:
  [[noreturn]] void failParse(const SAX::SAXParseException& e);

  XmlParserError m_error;
  std::string m_lastException;
  std::string m_currentText;
  std::deque<std::string> m_textStack;
  XmlParserState* m_top = nullptr;
  XmlParserState* m_bottom = nullptr;
};

}  // namespace KoltBase
