// The context dump text format: version, layout, creation time, object-id
// high-water mark, object count, one record per object, end marker. Writers
// and readers of dumps, and the string items they use for names and texts.
#pragma once

#include <istream>
#include <ostream>

#include "core_ctx/CoreObject.h"

namespace CORE {

class CoreAbstractIOFile {
public:
  CoreAbstractIOFile(CoreUInt64 version, bool verbose) : _version(version), _verbose(verbose) {}
  CoreUInt64 getVersion() const { return _version; }
  void setVersion(CoreUInt64 v) { _version = v; }
  bool getVerboseMode() const { return _verbose; }
  bool isVerbose() const { return _verbose; }
  void setVerboseMode(bool v) { _verbose = v; }
  static CoreUInt64 GetCurrentVersion() { return 300; }

protected:
  CoreUInt64 _version;
  bool _verbose;
};

class CoreAbstractOutputFile : public CoreAbstractIOFile {
public:
  CoreAbstractOutputFile(std::wostream& os, bool verbose, CoreUInt64 version)
      : CoreAbstractIOFile(version, verbose), _stream(&os) {}
  virtual ~CoreAbstractOutputFile() = default;
  CORE_MEMMGR_OPERATORS

  virtual bool writeVersion();
  virtual bool writeVerboseMode();
  virtual bool writeData(const CoreCtx& ctx) = 0;
  virtual bool writeObject(const CoreObject& obj);
  bool write(const CoreCtx& ctx);
  bool writeHeader(const CoreCtx& ctx);
  bool writeInfo(const CoreCtx& ctx);
  bool writeEndOfStream();
  std::wostream& getStream() const { return *_stream; }

private:
  std::wostream* _stream;
};

// Writes every object of the context in iteration order; the class name is
// written in front of every record (verbose) or where the class changes and
// in front of ids written as X or M (compact).
class CoreCtxOutputFile : public CoreAbstractOutputFile {
public:
  using CoreAbstractOutputFile::CoreAbstractOutputFile;
  bool writeData(const CoreCtx& ctx) override;
};

class CoreAbstractInputFile : public CoreAbstractIOFile {
public:
  CoreAbstractInputFile(std::wistream& is, CoreUInt64 version)
      : CoreAbstractIOFile(version, true), _stream(&is), _currentId(COREID_UNDEFINED) {}
  virtual ~CoreAbstractInputFile() = default;
  CORE_MEMMGR_OPERATORS

  virtual bool readVerboseMode();
  virtual bool readVersion();
  virtual bool readData(CoreCtx& ctx, bool flag);
  virtual bool callBackAfterReading(CoreCtx&) { return true; }
  bool read(CoreCtx& ctx, bool flag);
  bool readHeader();
  bool readInfo();
  bool initData(CoreCtx&, bool) { return true; }
  std::wistream& getStream() const { return *_stream; }
  CoreId getCurrentId() const { return _currentId; }
  void setCurrentId(CoreId id) { _currentId = id; }

private:
  std::wistream* _stream;
  CoreId _currentId;
};

// One string item: plain when the text needs no quotes, else quoted with
// \n, \r, \" and \\ escapes.
void CoreWriteString(std::wostream& os, const CoreChar* text);
// Writes an id as m (0), X (4294967295), M (4294967294) or its number.
void CoreWriteId(std::wostream& os, CoreId id);
// Counts in the dump text's letter notation: "m" for 0, "M" for the largest
// value minus one, "X" for the largest value, any other value in decimal.
void CoreWriteValue(std::wostream& os, CoreUInt32 value);
void CoreWriteValue(std::wostream& os, CoreUInt64 value);
// Reads one count in that notation (leading blanks skipped). False, with the
// stream failed, when no count of the type's range is there.
bool CoreReadValue(std::wistream& is, CoreUInt32& value);
bool CoreReadValue(std::wistream& is, CoreUInt64& value);
// Reads one string item into buffer (size includes the terminator); null
// after a reported error.
CoreChar* CoreReadString(std::wistream& is, CoreChar* buffer, CoreSizeType size);
void CoreSkipString(std::wistream& is);
CoreIdentifier CoreReadIdentifier(std::wistream& is);
// Version of the dump in a file; the largest CoreUInt64 when it cannot be read.
CoreUInt64 GetCtxDumpFileVersion(const CoreChar* fileName);

}  // namespace CORE
