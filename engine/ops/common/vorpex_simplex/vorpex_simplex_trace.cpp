// The built-in simplex's tableau trace and its diagnostic dumps: debug2
// messages on the message manager's own channel, one text line each.
#include <iomanip>
#include <sstream>

#include "core_supervisor/CoreMsgMgr.h"
#include "vorpex_simplex/vorpex_simplex.h"

namespace VORPEX {

namespace {

// Turns the simplex's ordered maps into semicolon-separated text, sending each finished line
// through writeTraceLine as its own debug2 message. trace_tableau prints a whole tableau as one
// grid and returns early at other message levels, while the free trace functions dump one map each
// and test no level themselves. Nothing here changes the tableau. Numbers use the stream's default
// six significant digits, so 1234567 appears as 1.23457e+06 and close values can look equal.
constexpr const wchar_t* SIMPLEX_TRACE_UNIT = L"vorpex_simplex/vorpex_simplex";

void writeTraceLine(unsigned long long line, const std::wstring& text) {
  CORE::CoreMessageManager& m = CORE::getMsgMgr();
  m.initMessage(m, CORE::MSGMGR_DEBUG2_LEVEL, line, SIMPLEX_TRACE_UNIT) << text << CORE::MsgEndline;
}

// ";" then each column's cell of the row (or nothing) followed by ";", then
// the right-hand-side cell (or nothing) followed by ";".
std::wstring traceTargetRow(const vorpext_solver_simplex_target& row, const vorpext_solver_simplex_variabl& columns) {
  // The columns, not the row's cells, drive the loop, so a missing cell leaves an empty field and
  // the fields stay aligned. With columns 1 to 3 and cells 0=5, 1=-2 and 3=0, the result is
  // ";-2;;0;5;": column 2 is absent, column 3 a stored zero.
  std::wostringstream os;
  os << L';';
  for (const auto& [j, column] : columns) {
    if (auto c = row.find(j); c != row.end()) os << c->second.value;
    os << L';';
  }
  if (auto c0 = row.find(0); c0 != row.end()) os << c0->second.value;
  os << L';';
  return os.str();
}

}  // namespace

void VorpexSimplex::trace_tableau() {
  CORE::CoreMessageManager& m = CORE::getMsgMgr();
  if (m.getLevel(m) != CORE::MSGMGR_DEBUG2_LEVEL) return;
  writeTraceLine(__LINE__, L"Iteration: " + std::to_wstring(mv_counter));
  std::wostringstream header;
  // The leading empty field stands above the line index that starts each constraint row below.
  header << L';';
  for (const auto& [j, column] : mt_variables) header << j << L';';
  writeTraceLine(__LINE__, header.str());
  writeTraceLine(__LINE__, traceTargetRow(mt_target_help, mt_variables));
  writeTraceLine(__LINE__, traceTargetRow(mt_target, mt_variables));
  for (const auto& [i, line] : mt_lines) {
    std::wostringstream os;
    os << i << L';';
    for (const auto& [j, column] : mt_variables) {
      if (auto e = line.t_columns.find(j); e != line.t_columns.end()) os << e->second.value;
      os << L';';
    }
    // A line without a right-hand side still gets both closing fields, the value empty and the
    // flag blank. The end test must come before the flag is read, since the end iterator can't be
    // dereferenced.
    auto v = mt_values.find(i);
    if (v != mt_values.end()) os << v->second.value;
    os << L';' << trace_bool(v != mt_values.end() && v->second.help_flg) << L';';
    writeTraceLine(__LINE__, os.str());
  }
}

const wchar_t* trace_bool(vorpex_bool flag) { return flag ? L"X" : L" "; }

namespace {
// The header "<title><counter>:", then one line per record.
template <class Map, class Format>
void traceRecords(const wchar_t* title, const Map& records, vorpex_index counter, Format format) {
  // All callers of this template share its two __LINE__ values, so the title is what tells their
  // dumps apart.
  writeTraceLine(__LINE__, title + std::to_wstring(counter) + L":");
  for (const auto& [key, record] : records) {
    std::wostringstream os;
    format(os, record);
    writeTraceLine(__LINE__, os.str());
  }
}
}  // namespace

void trace_variables(const vorpext_solver_simplex_variabl& variables, vorpex_index counter) {
  traceRecords(L"VARIABLES ", variables, counter, [](std::wostream& os, const vorpexs_solver_simplex_variabl& v) {
    // setw holds for one insertion only, hence its repetition before each field; it pads but never
    // truncates.
    os << std::setw(3) << v.index_j << L';' << std::setw(8) << v.value << L';' << std::setw(2) << trace_bool(v.slack)
       << L';' << std::setw(2) << trace_bool(v.help_flag);
  });
}

void trace_values(const vorpext_solver_simplex_values& values, vorpex_index counter) {
  traceRecords(L"VALUES ", values, counter, [](std::wostream& os, const vorpexs_solver_simplex_values& v) {
    os << std::setw(3) << v.index_i << L';' << std::setw(8) << v.value << L';' << std::setw(2)
       << trace_bool(v.help_flg);
  });
}

void trace_target(const vorpext_solver_simplex_target& target, vorpex_index counter) {
  // Cell 0, the right-hand side, comes first here because of key order, whereas trace_tableau puts
  // it last.
  traceRecords(L"TARGET ", target, counter, [](std::wostream& os, const vorpexs_solver_simplex_target& c) {
    os << std::setw(3) << c.index_j << L';' << std::setw(8) << c.value << L';' << std::setw(2) << trace_bool(c.basis)
       << L';' << std::setw(2) << trace_bool(c.fix);
  });
}

void trace_lines(const vorpext_solver_simplex_lines& lines, vorpex_index counter) {
  writeTraceLine(__LINE__, L"LINES " + std::to_wstring(counter) + L":");
  for (const auto& [i, line] : lines) {
    // The index gets its own message, so a line with no entries still shows up.
    std::wostringstream head;
    head << std::setw(3) << i << L':';
    writeTraceLine(__LINE__, head.str());
    for (const auto& [j, e] : line.t_columns) {
      std::wostringstream os;
      os << std::setw(3) << j << L';' << std::setw(8) << e.value;
      writeTraceLine(__LINE__, os.str());
    }
  }
}

}  // namespace VORPEX
