// The sparse tableau of the built-in simplex: index and value types, the
// records of one cell, line, right-hand side and column, and their ordered
// maps (keyed by the record's own index, on the engine allocator). Every scan
// of the simplex runs in ascending key order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "core_common/CoreAllocator.h"

namespace VORPEX {

using vorpex_index = std::int64_t;
using vorpex_float = double;
using vorpex_bool = bool;
using vorpex_int4 = std::int32_t;

template <class Record>
using vorpext_map =
    std::map<vorpex_index, Record, std::less<vorpex_index>, CORE::CoreAllocator<std::pair<const vorpex_index, Record>>>;

// One entry of a line.
struct vorpexs_solver_simplex_columns {
  vorpex_index index_j = 0;
  vorpex_float value = 0.0;
};
using vorpext_solver_simplex_columns = vorpext_map<vorpexs_solver_simplex_columns>;

// One line: only the entries that exist are stored.
struct vorpexs_solver_simplex_lines {
  vorpex_index index_i = 0;
  vorpext_solver_simplex_columns t_columns;
};
using vorpext_solver_simplex_lines = vorpext_map<vorpexs_solver_simplex_lines>;

// One cell of a target row: the column's reduced cost and whether it is basic.
// Cell 0 is the right-hand-side cell. A cell with `fix` set is priced like any
// other but never enters the basis.
struct vorpexs_solver_simplex_target {
  vorpex_index index_j = 0;
  vorpex_float value = 0.0;
  bool basis = false;
  vorpex_bool fix = false;
};
using vorpext_solver_simplex_target = vorpext_map<vorpexs_solver_simplex_target>;

// The right-hand side of a line (the value of its basic column); the ratio
// test favours a line with `help_flg` on near ties and clears the flag on the
// line it chooses.
struct vorpexs_solver_simplex_values {
  vorpex_index index_i = 0;
  vorpex_float value = 0.0;
  vorpex_bool help_flg = false;
};
using vorpext_solver_simplex_values = vorpext_map<vorpexs_solver_simplex_values>;

// One column and its value after an optimal run; `slack` for slack and help
// columns, `help_flag` for help columns.
struct vorpexs_solver_simplex_variabl {
  vorpex_index index_j = 0;
  vorpex_float value = 0.0;
  vorpex_bool slack = false;
  vorpex_bool help_flag = false;
};
using vorpext_solver_simplex_variabl = vorpext_map<vorpexs_solver_simplex_variabl>;

}  // namespace VORPEX
