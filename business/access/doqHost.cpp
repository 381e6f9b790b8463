// Column access through the host's table library.
#include "access/doqHost.h"

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltUtils/BitVector.h"

namespace businessFunctions {
namespace host {

// Thin forwarding layer that keeps the host's column class out of the business functions, which
// see just an opaque Col pointer. None of these calls tests the pointer, so callers must pass a
// valid column.
uint32_t size(const Col* c) { return c->size(); }
int typeCode(const Col* c) { return c->getValueType(); }
bool isFixedSize(const Col* c) { return c->isFixedSizeType(); }
std::string name(const Col* c) { return std::string(c->getAttributeDefinitionBaseRef().getNameCStr()); }
bool readOnly(const Col* c) { return c->isReadOnly(); }

bool getInt(const Col* c, uint32_t row, int& v) {
  // Reading into a local leaves v unchanged when get returns false, so a default the caller put
  // there survives.
  int32_t x = 0;
  if (!c->get(row, x)) return false;
  v = x;
  return true;
}
bool getDouble(const Col* c, uint32_t row, double& v) { return c->get(row, v); }
bool getString(const Col* c, uint32_t row, std::string& v) { return c->get(row, v); }

void setInt(Col* c, uint32_t row, int v) { c->set(row, static_cast<int32_t>(v)); }
void setDouble(Col* c, uint32_t row, double v) { c->set(row, v); }
void setString(Col* c, uint32_t row, const std::string& v) { c->set(row, v); }
void resize(Col* c, uint32_t rows) { c->resize(rows); }
void setNull(Col* c, uint32_t row) { c->setNull(row); }

bool getNative(const Col* c, uint32_t from, uint32_t to, double* out) {
  // The null flags are dropped on return, so the caller gets the values and one overall result but
  // cannot tell which rows were null.
  KoltUtils::BitVector nulls;
  return c->getNative(from, to, out, sizeof(double), nulls);
}
bool setNative(Col* c, uint32_t from, uint32_t to, const double* in) {
  return c->setNative(from, to, in, sizeof(double));
}

}  // namespace host

}  // namespace businessFunctions
