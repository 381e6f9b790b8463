// The binary function-module connector's work: store tables built from a
// module's signature ("IMPORT", "EXPORT" and one per TABLES table), their rows
// packed into the exchange records, the module run by the application, and
// the returned rows unpacked into the store.
//
// Fields are laid out by type letter: b s I 8 (unsigned 8, unsigned 16,
// signed 32, signed 64 bits), F (binary64), N (decimal digits in UTF-16), C D
// T (UTF-16 text padded with blanks), P (packed decimal with a sign nibble),
// X (raw bytes). A field that does not lie inside its row is never read or
// written (reported once per table); a store column of another type than the
// letter calls for is reported and the field left as it is; numbers that do
// not fit their field are reported. The rows of a TABLES table sent with
// deleteUploadedTableData are deleted only once the module call succeeded.
#pragma once

#include "vedivodo/rm_binaryconnector.h"
#include "vedivodo_extlib/vedivodo_extlib_dictionary.h"

namespace RM_EXT {

class BinaryConnectorImpl : public RM::BinaryConnector {
public:
  CORE_MEMMGR_OPERATORS
  BinaryConnectorImpl();
  ~BinaryConnectorImpl() override = default;

  using RM::BinaryConnector::get;
  using RM::BinaryConnector::put;
  bool hasFunction(const CORE::CoreString& fb) override;
  bool getInterface(const CORE::CoreString& fb, RM::VedivodO& rm) override;
  bool getTableNames(const CORE::CoreString& fb, const RM::VedivodO& rm, RM::StringSet& nameSet) const override;
  bool put(const CORE::CoreString& fb, RM::VedivodO& rm, bool deleteUploadedTableData, bool skipSendTableData) override;
  bool put(const CORE::CoreString& fb, const RM::StringVector& tableNames, RM::VedivodO& rm,
           bool deleteUploadedTableData, bool skipSendTableData) override;
  bool get(const CORE::CoreString& fb, RM::VedivodO& rm, bool deleteUploadedTableData,
           bool skipSendTableData) override {
    return put(fb, rm, deleteUploadedTableData, skipSendTableData);
  }

  // The store column type of a field (INITIAL, with an error, for an unknown letter).
  static RM::FIELD_TYPE fieldTypeOf(const FunctionMetadataEntry& e, bool report);
  // Bytes a field takes in a row (its length for N C D T P X).
  static std::int64_t fieldWidth(const FunctionMetadataEntry& e);
  // The row length of a signature: end of the field with the highest index.
  static std::int32_t getTableSignatureSize(const Dictionary::TableSignature& ts);
  // The row structure of a signature; tablesTable: the signature of a TABLES table
  // (not IMPORT or EXPORT).
  static void tableSignature2RowStructure(const Dictionary::TableSignature& ts, RM::RowStructure& rs, bool tablesTable);

  // One field between a store row (the column at position p) and a row buffer.
  static void extractRmField(unsigned char* pData, const FunctionMetadataEntry& rSE, const RM::Row& row,
                             CORE::CoreSizeType p);
  static void fillRmField(const unsigned char* pData, const FunctionMetadataEntry& rSE, RM::Row& row,
                          CORE::CoreSizeType p);
  // Packed decimals: text to fieldLength bytes and back. StringToRawBcd
  // returns false when the number does not fit.
  static bool StringToRawBcd(const CORE::CoreChar* text, std::size_t length, unsigned char* field,
                             std::int32_t fieldLength, std::int32_t fieldDecimal);
  static void RawBcdToString(const unsigned char* field, std::int32_t fieldLength, std::int32_t fieldDecimal,
                             CORE::CoreString& out);

private:
  bool buildTables(const CORE::CoreString& sFuMoName, RM::VedivodO& rRM, bool bSkipImportTable,
                   bool bDeleteImportTable);
  RM::Table& buildRmTable(const CORE::CoreString& sTableName, const Dictionary::TableSignature& rTableSignature,
                          RM::VedivodO& rRM, bool tablesTable);
  bool transferData(const CORE::CoreString& sFuMoName, const RM::StringSet& rTableNames, RM::VedivodO& rRM,
                    bool bDeleteUploadedTableData, bool skipSendTableData);
  void extractImportData(const Dictionary::FuMoSignatures& sig, RM::VedivodO& rRM, FunctionData& data);
  void extractTableData(const Dictionary::FuMoSignatures& sig, const RM::StringSet& rTableNames, RM::VedivodO& rRM,
                        FunctionData& data, std::vector<RM::Table*>& packed);
  void fillModel(const Dictionary::FuMoSignatures& sig, const RM::StringSet& rTableNames, RM::VedivodO& rRM,
                 const FunctionData& result);
  void fillExportData(const Dictionary::TableSignature& rExportTS, RM::VedivodO& rRM, const FunctionDataTable& entry);
  void fillTableData(const Dictionary::TableSignature& rTableTS, RM::VedivodO& rRM, const FunctionDataTable& entry);

  CallbackConnection& m_conn;
  Dictionary m_dictionary;
};

}  // namespace RM_EXT
