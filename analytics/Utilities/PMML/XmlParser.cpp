/*
 * Drives a stack of parser states from SAX callbacks. Each callback goes to the top state, which
 * looks the element name up in its class's table and runs the row's functions; a start function
 * may push another state that handles the subtree until the element closes. Two counters run side
 * by side: a per-state depth that tells when to pop, and a level in the error collector that caps
 * nesting and gives error lines their path. Collected error lines let the parse go on, while
 * exceptions end it, and both are turned into the result code of parseXml.
 */
#include "Utilities/PMML/XmlParser.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace KoltBase {

namespace {
// Nesting allowed whatever allowance a caller passes (the host parser caps
// nesting on its own as well).
constexpr int kMaxDepth = 10000;

// Changes ASCII letters only and ignores the locale; other bytes, UTF-8 sequences included, pass
// through.
std::string lowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Strips the space character only, so tabs and line breaks at the ends stay. For two spaces, "a b"
// and one space, b is 2 and e is 4, giving substr(2, 3).
std::string trimSpaces(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// One lock serves the tables of all state classes. As a function static it is built on first use,
// so it also works for states created during static initialisation.
std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// ---- error collector --------------------------------------------------------------

XmlParserError::XmlParserError(int depthAllowance)
    : m_maxLevel(depthAllowance < 0 ? 128 : std::min(depthAllowance, kMaxDepth) + 8),
      m_workingElements(static_cast<size_t>(m_maxLevel)),
      m_workingElementNames(static_cast<size_t>(m_maxLevel)) {}

// Levels start at -1 and run from 0 to m_maxLevel - 1. An allowance of 10 gives a maximum of 18,
// so level 17 is the last one accepted. The check comes before the increment, so a throw leaves
// the level unchanged.
int XmlParserError::increaseLevel() {
  if (m_level + 1 >= m_maxLevel) throw SAX::SAXException("Nesting too deep");
  return ++m_level;
}

void XmlParserError::setWorkingElement(const std::string& name) {
  if (m_level >= 0 && m_level < m_maxLevel) m_workingElements[static_cast<size_t>(m_level)] = name;
}

// The offset addresses a level relative to the current one, for example -1 for the parent; a
// target outside the arrays is ignored.
void XmlParserError::setWorkingElementName(const std::string& name, int offset) {
  const int l = m_level + offset;
  if (l >= 0 && l < m_maxLevel) m_workingElementNames[static_cast<size_t>(l)] = name;
}

XmlParserError::ErrorLine XmlParserError::makeLine(int level, const std::string& message) const {
  ErrorLine line;
  line.level = level;
  // Only the levels up to the line's own are ever shown.
  const size_t n = level < 0 ? 0 : std::min(static_cast<size_t>(level) + 1, m_workingElements.size());
  // The path is copied because later elements overwrite these slots. A line at level 2 takes 3
  // entries, one at level -1 none.
  line.elements.assign(m_workingElements.begin(), m_workingElements.begin() + static_cast<std::ptrdiff_t>(n));
  line.elementNames.assign(m_workingElementNames.begin(),
                           m_workingElementNames.begin() + static_cast<std::ptrdiff_t>(n));
  line.message = message;
  return line;
}

void XmlParserError::addError(const std::string& message) { m_errors.push_back(makeLine(m_level, message)); }
void XmlParserError::addError(int offset, const std::string& message) {
  m_errors.push_back(makeLine(m_level + offset, message));
}
// Steps one level down for the moment, so the path ends in the given element although the parser
// has not entered it. At the nesting cap this throws instead of recording the line.
void XmlParserError::addError(const std::string& element, const std::string& message) {
  increaseLevel();
  setWorkingElement(element);
  addError(message);
  decreaseLevel();
}
void XmlParserError::addWarning(const std::string& message) { m_warnings.push_back(makeLine(m_level, message)); }

void XmlParserError::ErrorLine::getElementVecAsString(std::string& out) const {
  out.clear();
  if (level < 0) return;
  for (size_t i = 0; i <= static_cast<size_t>(level) && i < elements.size(); ++i) {
    if (i > 0) out += " -> ";
    out += elements[i];
    if (i < elementNames.size() && !elementNames[i].empty()) out += " (" + elementNames[i] + ")";
  }
}

void XmlParserError::getElementVecAsString(std::string& out) const { makeLine(m_level, {}).getElementVecAsString(out); }

// Appends to the output and does not clear it first.
void XmlParserError::convertErrorLineVec(const std::vector<ErrorLine>& lines,
                                         std::vector<std::pair<std::string, std::string>>& out) {
  for (const auto& l : lines) {
    std::string path;
    l.getElementVecAsString(path);
    out.emplace_back(path, l.message);
  }
}

// ---- states ---------------------------------------------------------------------------

void XmlParserState::setTagFnTable(const XmlParserTagFnTableEntry* table, const XmlTagSet*& sortedTable) {
  // The sorted table is a static of the state class, so the null check and the build must happen
  // under one lock. It is published only when complete: if an insert throws, the pointer stays
  // null and the next instance builds again.
  std::lock_guard<std::mutex> lock(tableMutex());
  if (sortedTable == nullptr) {
    auto set = std::make_unique<XmlTagSet>();
    for (const XmlParserTagFnTableEntry* row = table; row && row->name; ++row)
      set->emplace(row->name, row);  // a repeated name keeps its first row
    sortedTable = set.release();     // shared by every instance, never freed
  }
  m_tagFns = sortedTable;
}

const XmlParserTagFnTableEntry* XmlParserState::findTagFns(std::string_view name) const {
  if (!m_tagFns) return nullptr;
  // Only the incoming name is lower-cased, so a table row with a capital letter would never match.
  const auto it = m_tagFns->find(lowerCopy(name));
  return it == m_tagFns->end() ? nullptr : it->second;
}

XmlParserState* XmlParserState::begin(XmlParserState* state) { return m_parser->begin(state); }

void XmlParserState::startElement(const char* name, SAX::AttributeList* attributes) {
  XmlParserError& err = m_parser->error();
  const XmlParserTagFnTableEntry* row = findTagFns(name);
  if (!row) {
    addUnknownTagNameError(name);
    // The level rises for an unknown element too, because endElement lowers it for known and
    // unknown names alike. No state is pushed, so its children are looked up in this same table.
    err.increaseLevel();
    return;
  }
  const int v = m_parser->m_version;
  // Version 0 turns the check off. Version 3 tests bit 2 of the mask; versions outside 1 to 32 are
  // rejected before the shift, which would be undefined for them.
  if (v != 0 && !(v >= 1 && v <= 32 && (row->versionMask >> (v - 1)) & 1u)) {
    err.addError("Tag '" + std::string(name) + "' is not allowed on version " + std::to_string(v) + " XML");
    throw SAX::SAXException("Tag '" + std::string(name) + "' not allowed in version " + std::to_string(v) + " XML");
  }
  const int s = m_parser->m_scenario;
  // The scenario is itself a bit mask, and one shared bit is enough: scenario 2 passes a row mask
  // of 6 but not one of 4.
  if (s != 0 && (static_cast<std::uint32_t>(s) & row->scenarioMask) == 0) {
    err.addError("Tag '" + std::string(name) + " is not allowed on scenario " + std::to_string(s) + " XML");
    throw SAX::SAXException("Tag '" + std::string(name) + "' not allowed in scenario " + std::to_string(s) + " XML");
  }
  // Raised before the name is set, so the name lands in this element's own slot and errors from
  // the start function show a path ending in it.
  err.increaseLevel();
  if (row->start) {
    err.setWorkingElement(name);
    (this->*(row->start))(attributes);
  }
}

void XmlParserState::endElement(const char* name, const std::string& text, void* userData) {
  const XmlParserTagFnTableEntry* row = findTagFns(name);
  if (row) {
    // The text function wins when a row has both, and the plain end function is then not called.
    if (row->endText)
      (this->*(row->endText))(trimSpaces(text));
    else if (row->end)
      (this->*(row->end))(userData);
  }
  m_parser->error().decreaseLevel();
}

void XmlParserState::startIgnoreElement(SAX::AttributeList*) { begin(new XmlParserIgnoreState()); }

void XmlParserState::addUnknownTagNameError(const std::string& tag) {
  m_parser->error().addError("Got unknown tag name '" + tag + "'");
}
void XmlParserState::addMissingMandatoryAttributeError(const std::string& attr) {
  m_parser->error().addError("Missing mandatory attribute '" + attr + "'");
}
void XmlParserState::addUnknownAttributeError(const std::string& attr) {
  m_parser->error().addError("Got unknown attribute '" + attr + "'");
}
void XmlParserState::addIllegalAttributeValueError(const std::string& attr, const std::string& value,
                                                   const std::string& expected) {
  m_parser->error().addError("Got illegal attribute value '" + attr + "'='" + value + "' (expected: '" + expected +
                             "')");
}
void XmlParserState::addMissingMandatoryTagError(const std::string& tag) {
  m_parser->error().addError("Missing mandatory tag: '" + tag + "'");
}
void XmlParserState::addConflictingTagsError(const std::string& tag1, const std::string& tag2) {
  m_parser->error().addError("Conflicting tags specified: '" + tag1 + "' and '" + tag2 + "'");
}
void XmlParserState::addException(const std::string& where, const std::string& what) {
  m_parser->error().addError("Caught exception " + where + ": " + what);
}
void XmlParserState::addIllegalStateError(const std::string& where, const std::string& what) {
  m_parser->error().addError("Illegal state in '" + where + "' : '" + what + "'");
}
void XmlParserState::addAlreadyExistingError(const std::string& kind, const std::string& name) {
  m_parser->error().addError(kind + " '" + name + "' is already existing");
}

// Case is ignored, but other spellings such as "1" add an error line, so the parse returns 1 even
// though the default is used.
bool XmlParserState::getBoolFromString(const std::string& attr, const std::string& value, bool defaultValue) {
  const std::string v = lowerCopy(value);
  if (v == "true") return true;
  if (v == "false") return false;
  m_parser->error().addError("Invalid attribute value '" + value + "' for attribute '" + attr + "'");
  return defaultValue;
}

const XmlParserTagFnTableEntry XmlParserIgnoreState::aTagFnTable[] = {{nullptr, 0, 0, nullptr, nullptr, nullptr}};
const XmlTagSet* XmlParserIgnoreState::aTagFnSortedTable = nullptr;

XmlParserIgnoreState::XmlParserIgnoreState() { setTagFnTable(aTagFnTable, aTagFnSortedTable); }

// Ignored elements still move the level, so they count towards the nesting cap.
void XmlParserIgnoreState::startElement(const char*, SAX::AttributeList*) { m_parser->error().increaseLevel(); }
void XmlParserIgnoreState::endElement(const char*, const std::string&, void*) { m_parser->error().decreaseLevel(); }

// ---- parser -----------------------------------------------------------------------------

XmlParser::XmlParser(int depthAllowance) : m_error(depthAllowance) {}

XmlParser::~XmlParser() { deleteStates(); }

// The new state starts at depth 0 because the element that caused the push was already counted in
// the state below.
XmlParserState* XmlParser::begin(XmlParserState* state) {
  XmlParserState* previous = m_top;
  state->m_depth = 0;
  state->m_parser = this;
  state->m_previous = previous;
  m_top = state;
  return previous;
}

void XmlParser::deleteStates() {
  while (m_top) {
    XmlParserState* s = m_top;
    // Unlinked before the delete, so the stack never points to a freed state. The bottom state is
    // unlinked too but left to the caller.
    m_top = s->m_previous;
    if (s != m_bottom) delete s;
  }
}

int XmlParser::parseXml(std::string_view text, XmlParserState* bottomState) {
  m_lastException.clear();
  m_currentText.clear();
  m_textStack.clear();
  deleteStates();
  m_bottom = bottomState;
  // Error lines stay in the collector from one parse to the next, so only lines added by this run
  // may make the result 1.
  const size_t errorsBefore = m_error.errors().size();
  int result = 0;
  try {
    SAX::expat host;
    begin(bottomState);
    host.setDocumentHandler(this);
    host.setErrorHandler(this);
    host.setEntityDeclHandler(this);
    // An XML declaration is valid only at the very start of a document, so leading white space is
    // skipped.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const std::string_view body = first == std::string_view::npos ? std::string_view() : text.substr(first);
    // A document type declaration is taken; the host parser refuses every
    // entity declaration in it and never reads an outside definition.
    host.parseStr(body.data(), body.size());
    result = m_error.errors().size() > errorsBefore ? 1 : 0;
  } catch (const SAX::SAXParseException& e) {
    m_lastException = e.getMessage();
    result = 2;
  } catch (const SAX::SAXException& e) {
    m_lastException = e.getMessage();
    result = 3;
  } catch (...) {
    m_lastException = "Unknown exception while parsing";
    result = 4;
  }
  // Pushed states are freed on every exit, a failed parse included.
  deleteStates();
  // Cleared only after deleteStates, which needs it to recognise the caller's state and spare it.
  m_bottom = nullptr;
  m_textStack.clear();
  m_currentText.clear();
  return result;
}

void XmlParser::startElement(const char* name, SAX::AttributeList& attributes) {
  if (!m_top) return;
  // Saves the parent's text while the child collects its own: in <a>x<b>y</b>z</a>, b ends with
  // "y" and a with "xz".
  m_textStack.push_back(std::move(m_currentText));
  m_currentText.clear();
  // Counted before the call, since the start function may push a state and change m_top.
  ++m_top->m_depth;
  m_top->startElement(name, attributes.getLength() > 0 ? &attributes : nullptr);
}

void XmlParser::endElement(const char* name) {
  if (!m_top) return;
  if (m_top->m_depth > 0) {
    m_top->endElement(name, m_currentText, nullptr);
  } else {
    // At depth 0 the closing element is the one whose start pushed this state. The state is popped
    // and the state below gets the end call, with empty text. The popped state lives until that
    // call has returned, and is freed even if it throws.
    std::unique_ptr<XmlParserState> popped(m_top);
    m_top = popped->m_previous;
    if (popped.get() == m_bottom) {  // never: the bottom's depth stays positive
      popped.release();
      return;
    }
    if (m_top) m_top->endElement(name, std::string(), nullptr);
  }
  if (!m_textStack.empty()) {
    m_currentText = std::move(m_textStack.back());
    m_textStack.pop_back();
  } else {
    m_currentText.clear();
  }
  if (m_top) --m_top->m_depth;
}

// A SAX parser may deliver one run of text in several pieces, so they are appended.
void XmlParser::characters(const char* text, size_t length) { m_currentText.append(text, length); }

// Records the line, frees the pushed states and throws, which makes parseXml return 2. Warnings
// take this path as well, so they also end the parse.
void XmlParser::failParse(const SAX::SAXParseException& e) {
  m_error.addError("Parse problem: " + e.getMessage());
  deleteStates();
  throw SAX::SAXParseException(e);
}

void XmlParser::warning(const SAX::SAXParseException& e) { failParse(e); }
void XmlParser::error(const SAX::SAXParseException& e) { failParse(e); }
void XmlParser::fatalError(const SAX::SAXParseException& e) { failParse(e); }

// The two-argument form reports an internal entity, the three-argument form an external one. The
// position 1, 1 in the exception is fixed, not the place of the declaration.
void XmlParser::entityDecl(const char*, const char*) {
  if (!m_allowInternalEntities) fatalError(SAX::SAXParseException("Internal entities not allowed", 1, 1));
}

void XmlParser::entityDecl(const char*, const char*, const char*) {
  if (!m_allowExternalEntities) fatalError(SAX::SAXParseException("External entities not allowed", 1, 1));
}

}  // namespace KoltBase
