// SAX parser on expat.
//
// expat::parseStr parses one complete document and delivers the callbacks in
// document order on the calling thread; the underlying parser is created for
// the parse and destroyed on every exit. Safety: no external entity or DTD is
// ever fetched; a document that declares entities is refused after the
// declaration has been reported to the entity-declaration handler (so no
// entity is ever expanded); nesting deeper than maxDepth() elements is
// refused. Refusals and malformed input reach the error handler's
// fatalError with line and column; without an error handler the
// SAXParseException is thrown. An exception thrown by a handler ends the
// parse and leaves parseStr unchanged.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "zfnhost/Export.h"

namespace SAX {

class ZFNHOST_API SAXException : public std::exception {
public:
  explicit SAXException(const std::string& message);
  explicit SAXException(const char* message);
  SAXException(const SAXException&);
  SAXException& operator=(const SAXException&);
  ~SAXException() override;
  const char* what() const noexcept override;
  const std::string& getMessage() const { return m_message; }

private:
  std::string m_message;
};

class ZFNHOST_API SAXParseException : public SAXException {
public:
  SAXParseException(const std::string& message, long line, long column);
  SAXParseException(const SAXParseException&);
  SAXParseException& operator=(const SAXParseException&);
  ~SAXParseException() override;
  long getLineNumber() const { return m_line; }
  long getColumnNumber() const { return m_column; }

private:
  long m_line;
  long m_column;
};

// The attributes of one element start, in document order.
class ZFNHOST_API AttributeList {
public:
  AttributeList();
  explicit AttributeList(const char** expatAttributes);  // name, value, ..., null
  virtual ~AttributeList();

  size_t getLength() const { return m_items.size(); }
  const char* getName(size_t i) const { return i < m_items.size() ? m_items[i].first : nullptr; }
  const char* getValue(size_t i) const { return i < m_items.size() ? m_items[i].second : nullptr; }
  // The value of the attribute `name`, or null.
  const char* getValue(const char* name) const;

private:
  std::vector<std::pair<const char*, const char*>> m_items;
};

// Handler of document, error and entity-declaration callbacks. The defaults
// do nothing, except fatalError, which throws the exception.
class ZFNHOST_API HandlerBase {
public:
  HandlerBase();
  virtual ~HandlerBase();

  virtual void startDocument();
  virtual void endDocument();
  virtual void startElement(const char* name, AttributeList& attributes);
  virtual void endElement(const char* name);
  // Character data; one text may come in several pieces.
  virtual void characters(const char* text, size_t length);
  virtual void processingInstruction(const char* target, const char* data);

  virtual void warning(const SAXParseException& exception);
  virtual void error(const SAXParseException& exception);
  virtual void fatalError(const SAXParseException& exception);

  // Internal entity declaration.
  virtual void entityDecl(const char* name, const char* value);
  // External entity declaration (never fetched).
  virtual void entityDecl(const char* name, const char* publicId, const char* systemId);
};

class ZFNHOST_API expat {
public:
  expat();
  virtual ~expat();
  expat(const expat&) = delete;
  expat& operator=(const expat&) = delete;

  void setDocumentHandler(HandlerBase* handler) { m_document = handler; }
  void setErrorHandler(HandlerBase* handler) { m_error = handler; }
  void setEntityDeclHandler(HandlerBase* handler) { m_entity = handler; }

  // Parses one complete document.
  void parseStr(const char* text, size_t length);
  void parseStr(const char* text);
  void parseStr(const std::string& text) { parseStr(text.data(), text.size()); }

  // Deepest element nesting accepted.
  static size_t maxDepth();

private:
  friend struct ExpatCallbacks;
  HandlerBase* m_document = nullptr;
  HandlerBase* m_error = nullptr;
  HandlerBase* m_entity = nullptr;
};

}  // namespace SAX

using SAX::expat;
