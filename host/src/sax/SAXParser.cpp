// SAX parser on expat (see SAX/SAX.h for the safety rules).
#include <expat.h>

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "SAX/SAX.h"

namespace SAX {

SAXException::SAXException(const std::string& message) : m_message(message) {}
SAXException::SAXException(const char* message) : m_message(message ? message : "") {}
SAXException::SAXException(const SAXException&) = default;
SAXException& SAXException::operator=(const SAXException&) = default;
SAXException::~SAXException() = default;
const char* SAXException::what() const noexcept { return m_message.c_str(); }

SAXParseException::SAXParseException(const std::string& message, long line, long column)
    : SAXException(message), m_line(line), m_column(column) {}
SAXParseException::SAXParseException(const SAXParseException&) = default;
SAXParseException& SAXParseException::operator=(const SAXParseException&) = default;
SAXParseException::~SAXParseException() = default;

AttributeList::AttributeList() = default;
AttributeList::AttributeList(const char** attrs) {
  if (attrs == nullptr) return;
  for (size_t i = 0; attrs[i] != nullptr && attrs[i + 1] != nullptr; i += 2)
    m_items.emplace_back(attrs[i], attrs[i + 1]);
}
AttributeList::~AttributeList() = default;
const char* AttributeList::getValue(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& [n, v] : m_items)
    if (std::strcmp(n, name) == 0) return v;
  return nullptr;
}

HandlerBase::HandlerBase() = default;
HandlerBase::~HandlerBase() = default;
void HandlerBase::startDocument() {}
void HandlerBase::endDocument() {}
void HandlerBase::startElement(const char*, AttributeList&) {}
void HandlerBase::endElement(const char*) {}
void HandlerBase::characters(const char*, size_t) {}
void HandlerBase::processingInstruction(const char*, const char*) {}
void HandlerBase::warning(const SAXParseException&) {}
void HandlerBase::error(const SAXParseException&) {}
void HandlerBase::fatalError(const SAXParseException& e) { throw e; }
void HandlerBase::entityDecl(const char*, const char*) {}
void HandlerBase::entityDecl(const char*, const char*, const char*) {}

// The state of one parse, handed to expat's callbacks. Every callback catches
// what the handlers throw (nothing may unwind through expat's C frames),
// keeps the first exception and stops the parser; parseStr rethrows it.
struct ExpatCallbacks {
  expat* owner;
  XML_Parser parser;
  std::exception_ptr failure;
  bool stopped = false;
  size_t depth = 0;

  long line() const { return static_cast<long>(XML_GetCurrentLineNumber(parser)); }
  long column() const { return static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1; }

  void stop() {
    if (!stopped) {
      stopped = true;
      XML_StopParser(parser, XML_FALSE);
    }
  }

  template <class F>
  void guarded(F&& f) {
    if (stopped) return;
    try {
      f();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      stop();
    }
  }

  // A fatal problem: reported to the error handler (or thrown); the parse
  // ends in either case.
  void fatal(const std::string& message, long line, long column) {
    SAXParseException e(message, line, column);
    if (owner->m_error != nullptr)
      owner->m_error->fatalError(e);
    else
      throw e;
    stop();
  }

  static void XMLCALL onStart(void* ud, const XML_Char* name, const XML_Char** attrs) {
    auto* s = static_cast<ExpatCallbacks*>(ud);
    s->guarded([&] {
      if (++s->depth > expat::maxDepth()) {
        s->fatal("Nesting too deep", s->line(), s->column());
        return;
      }
      if (s->owner->m_document != nullptr) {
        AttributeList list(attrs);
        s->owner->m_document->startElement(name, list);
      }
    });
  }

  static void XMLCALL onEnd(void* ud, const XML_Char* name) {
    auto* s = static_cast<ExpatCallbacks*>(ud);
    s->guarded([&] {
      if (s->depth > 0) --s->depth;
      if (s->owner->m_document != nullptr) s->owner->m_document->endElement(name);
    });
  }

  static void XMLCALL onCharacters(void* ud, const XML_Char* text, int len) {
    auto* s = static_cast<ExpatCallbacks*>(ud);
    s->guarded([&] {
      if (s->owner->m_document != nullptr && len > 0) s->owner->m_document->characters(text, static_cast<size_t>(len));
    });
  }

  static void XMLCALL onProcessingInstruction(void* ud, const XML_Char* target, const XML_Char* data) {
    auto* s = static_cast<ExpatCallbacks*>(ud);
    s->guarded([&] {
      if (s->owner->m_document != nullptr) s->owner->m_document->processingInstruction(target, data);
    });
  }

  // Entity declarations are reported, then refused: no entity is expanded.
  static void XMLCALL onEntityDecl(void* ud, const XML_Char* name, int isParameterEntity, const XML_Char* value,
                                   int valueLength, const XML_Char*, const XML_Char* systemId, const XML_Char* publicId,
                                   const XML_Char*) {
    auto* s = static_cast<ExpatCallbacks*>(ud);
    long line = s->line();
    long column = s->column();
    s->guarded([&] {
      if (s->owner->m_entity != nullptr) {
        if (value != nullptr) {
          std::string v(value, static_cast<size_t>(valueLength < 0 ? 0 : valueLength));
          s->owner->m_entity->entityDecl(name, v.c_str());
        } else {
          s->owner->m_entity->entityDecl(name, publicId, systemId);
        }
      }
      if (s->stopped) return;
      std::string what = isParameterEntity ? "parameter entity" : "entity";
      s->fatal("Entity declarations are not allowed (" + what + " '" + std::string(name ? name : "") + "')", line,
               column);
    });
  }

  // A reference to an entity that was not declared: refused (never resolved).
  static void XMLCALL onSkippedEntity(void* ud, const XML_Char* name, int) {
    auto* s = static_cast<ExpatCallbacks*>(ud);
    s->guarded([&] {
      s->fatal("Reference to an undeclared entity '" + std::string(name ? name : "") + "'", s->line(), s->column());
    });
  }
};

expat::expat() = default;
expat::~expat() = default;

size_t expat::maxDepth() { return 10000; }

void expat::parseStr(const char* text) { parseStr(text, text ? std::strlen(text) : 0); }

void expat::parseStr(const char* text, size_t length) {
  struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
  };
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw SAXException("Cannot create the XML parser (out of memory)");

  ExpatCallbacks state{this, parser.get(), nullptr};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), &ExpatCallbacks::onStart, &ExpatCallbacks::onEnd);
  XML_SetCharacterDataHandler(parser.get(), &ExpatCallbacks::onCharacters);
  XML_SetProcessingInstructionHandler(parser.get(), &ExpatCallbacks::onProcessingInstruction);
  XML_SetEntityDeclHandler(parser.get(), &ExpatCallbacks::onEntityDecl);
  XML_SetSkippedEntityHandler(parser.get(), &ExpatCallbacks::onSkippedEntity);
  // External DTDs and parameter entities are never read.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  if (m_document != nullptr) m_document->startDocument();

  const char* data = text ? text : "";
  size_t left = length;
  bool ok = true;
  do {
    int chunk = left > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(left);
    left -= static_cast<size_t>(chunk);
    if (XML_Parse(parser.get(), data, chunk, left == 0 ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
      ok = false;
      break;
    }
    data += chunk;
  } while (left > 0);

  if (state.failure) std::rethrow_exception(state.failure);
  if (state.stopped) return;  // a fatal error went to the error handler
  if (!ok) {
    XML_Error code = XML_GetErrorCode(parser.get());
    std::string message = XML_ErrorString(code) ? XML_ErrorString(code) : "XML parse error";
    long line = state.line();
    long column = state.column();
    state.fatal(message, line, column);
    return;
  }
  if (m_document != nullptr) m_document->endDocument();
}

}  // namespace SAX
