// Handles of the call's host columns and tables.
#pragma once

#include "qtk/smartptr_handle.h"

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
}  // namespace KoltCommonObjects

namespace businessFunctions {
using ColumnHandle = qtk::smartptr_handle<KoltCommonObjects::ColumnBase>;
using TableHandle = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;
}  // namespace businessFunctions
