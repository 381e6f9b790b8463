// The host column and table operations the business functions use, in one
// place: sizes, types, names, typed single-row reads and writes, and the bulk
// reads and writes of 8-byte values over row ranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KoltTypes/KoltTypes.h"

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace businessFunctions {

using Col = KoltCommonObjects::ColumnBase;
using Tab = KoltCommonObjects::InternalTable;

namespace host {

uint32_t size(const Col* c);
// The column's host value-type code (KoltTypes::ValueTypeCode).
int typeCode(const Col* c);
bool isFixedSize(const Col* c);
std::string name(const Col* c);
bool readOnly(const Col* c);

bool getInt(const Col* c, uint32_t row, int& v);
bool getDouble(const Col* c, uint32_t row, double& v);
bool getString(const Col* c, uint32_t row, std::string& v);

void setInt(Col* c, uint32_t row, int v);
void setDouble(Col* c, uint32_t row, double v);
void setString(Col* c, uint32_t row, const std::string& v);
void resize(Col* c, uint32_t rows);
// Makes the cell hold no value.
void setNull(Col* c, uint32_t row);

// Rows [from, to) as doubles (integers converted); from must be a multiple of 64.
bool getNative(const Col* c, uint32_t from, uint32_t to, double* out);
// Writes rows [from, to) from doubles.
bool setNative(Col* c, uint32_t from, uint32_t to, const double* in);

size_t columnCount(const Tab* t);
Col* column(const Tab* t, size_t i);
std::string tableName(const Tab* t);

}  // namespace host

// Convenience reads used by many functions.
double readDouble0(const Col* c);  // row 0 as a double, 0 when absent
int readInt0(const Col* c);        // row 0 as a 32-bit integer, 0 when absent

}  // namespace businessFunctions
