#!/usr/bin/env python3
"""Generates the predefined run-information types from run_info_types.tsv and,
when given, the chart table of the run-information stream from run_info_charts.tsv.

Each data row of the types is: variable name, category (integer), value type
(BOOL, INT, DOUBLE or STRING) and the type's name text. The charts file has a
line per chart (number, title, chart type, x axis title, scaling and object,
y axis title, scaling and object) followed by lines that start with a tab, one
per run-information type of the chart, named by its variable. Writes into the
output directory:
  CoreRunInfoTypes.h          extern declarations of every type and of the table
  CoreRunInfoTypes.cpp        the constant definitions and the table in file order
  CoreRunInfoChartTable.cpp   the chart rows (with the charts file)

The variable names are checked (prefix, first letter of the value type,
no duplicates) and so are the counts per prefix; the charts are checked for
their numbering, enumerator names, known types and counts. Any mismatch stops
the build.
Usage: gen_run_info_types.py <run_info_types.tsv> <output dir> [<run_info_charts.tsv>]
"""
import os
import sys

VALUE_TYPES = {'BOOL': 'b', 'INT': 'n', 'DOUBLE': 'f', 'STRING': 's'}
PREFIX_COUNTS = {'ri': 86, 'riAdd': 51, 'riMax': 24, 'riMin': 23, 'riSOP': 124, 'riRME': 9, 'riJOX': 10}
# Variables whose name does not announce the value type by its first letter.
TYPE_EXCEPTIONS = {'ri_tracefile': 'STRING'}
# The chart table: charts, type entries and distinct types.
CHART_COUNTS = (27, 258, 257)
CHART_TYPES = ('LineChart', 'SteppedLineChart', 'AreaChart', 'SteppedAreaChart', 'ColumnChart', 'StackedColumnChart',
               'HorizontalColumnChart', 'StackedHorizontalColumnChart', 'PieChart')
AXIS_SCALINGS = ('Linear', 'Logarithmic', 'Boolean')
AXIS_OBJECTS = ('Time', 'Value', 'RunInfoObjects')


def fail(msg):
    sys.stderr.write('gen_run_info_types: ' + msg + '\n')
    sys.exit(1)


def wide_literal(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append('\\' + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        else:
            out.append('\\U%08X' % ord(ch))
    return 'L"' + ''.join(out) + '"'


def read_rows(path):
    rows = []
    seen = set()
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            cols = line.split('\t')
            if len(cols) != 4:
                fail('%s:%d: expected 4 columns, got %d' % (path, lineno, len(cols)))
            var, cat, vtype, name = cols
            if var in seen:
                fail('%s:%d: duplicate variable %s' % (path, lineno, var))
            seen.add(var)
            if '_' not in var:
                fail('%s:%d: variable without prefix: %s' % (path, lineno, var))
            prefix, tail = var.split('_', 1)
            if prefix not in PREFIX_COUNTS:
                fail('%s:%d: unknown prefix %s' % (path, lineno, prefix))
            if vtype not in VALUE_TYPES:
                fail('%s:%d: unknown value type %s' % (path, lineno, vtype))
            expected = TYPE_EXCEPTIONS.get(var)
            if expected is None and VALUE_TYPES[vtype] != tail[:1]:
                fail('%s:%d: %s does not start with the letter of %s' % (path, lineno, var, vtype))
            if expected is not None and expected != vtype:
                fail('%s:%d: %s must be %s' % (path, lineno, var, expected))
            c = int(cat)
            if c < 1 or c > 21 or c == 6:
                fail('%s:%d: category %d out of range' % (path, lineno, c))
            if not name:
                fail('%s:%d: empty name text' % (path, lineno))
            rows.append((var, prefix, c, vtype, name))
    counts = {}
    for r in rows:
        counts[r[1]] = counts.get(r[1], 0) + 1
    if counts != PREFIX_COUNTS:
        fail('counts per prefix %s, expected %s' % (counts, PREFIX_COUNTS))
    return rows


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def read_charts(path, known):
    charts = []
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            where = '%s:%d' % (path, lineno)
            if line.startswith('\t'):
                var = line[1:]
                if not charts:
                    fail('%s: a type before the first chart' % where)
                if var not in known:
                    fail('%s: unknown run-information type %s' % (where, var))
                charts[-1]['types'].append(var)
                continue
            cols = line.split('\t')
            if len(cols) != 9:
                fail('%s: expected 9 columns, got %d' % (where, len(cols)))
            number, title, ctype, xt, xs, xo, yt, ys, yo = cols
            if int(number) != len(charts) + 1:
                fail('%s: chart %s out of order' % (where, number))
            if ctype not in CHART_TYPES:
                fail('%s: unknown chart type %s' % (where, ctype))
            for v, allowed in ((xs, AXIS_SCALINGS), (ys, AXIS_SCALINGS), (xo, AXIS_OBJECTS), (yo, AXIS_OBJECTS)):
                if v not in allowed:
                    fail('%s: unknown axis value %s' % (where, v))
            if not title:
                fail('%s: empty chart title' % where)
            charts.append({'title': title, 'type': ctype, 'x': (xt, xs, xo), 'y': (yt, ys, yo), 'types': []})
    entries = [t for c in charts for t in c['types']]
    counts = (len(charts), len(entries), len(set(entries)))
    if counts != CHART_COUNTS:
        fail('charts, entries, distinct types %s, expected %s' % (counts, CHART_COUNTS))
    for i, c in enumerate(charts, 1):
        if not c['types']:
            fail('chart %d has no run-information type' % i)
    return charts


def chart_table(charts):
    c = ['// Generated by gen_run_info_types.py from run_info_charts.tsv; do not edit.',
         '#include "core_common/CoreRunInfoCharts.h"', '', 'namespace COREHelpers {', '', 'namespace {']
    for i, ch in enumerate(charts, 1):
        c.append('const CORE::RunInfoType* const kChart%d[] = {' % i)
        for t in ch['types']:
            c.append('    &CORE::%s,' % t)
        c.append('};')
    c += ['}  // namespace', '', 'const RunInfoChartRow g_runInfoChartTable[] = {']
    for i, ch in enumerate(charts, 1):
        xt, xs, xo = ch['x']
        yt, ys, yo = ch['y']
        c.append('    {%s, ChartType::%s, %s, AxisScaling::%s, AxisObject::%s, %s, AxisScaling::%s, AxisObject::%s, '
                 'kChart%d, %d},' % (wide_literal(ch['title']), ch['type'], wide_literal(xt), xs, xo, wide_literal(yt),
                                     ys, yo, i, len(ch['types'])))
    c += ['};', 'const std::size_t g_nRunInfoCharts = %d;' % len(charts), '',
          'static_assert(sizeof(g_runInfoChartTable) / sizeof(g_runInfoChartTable[0]) == %d);' % len(charts), '',
          '}  // namespace COREHelpers', '']
    return '\n'.join(c)


def main():
    if len(sys.argv) not in (3, 4):
        fail('usage: gen_run_info_types.py <run_info_types.tsv> <output dir> [<run_info_charts.tsv>]')
    rows = read_rows(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    h = ['// Generated by gen_run_info_types.py from run_info_types.tsv; do not edit.',
         '#pragma once', '', '#include <cstddef>', '', '#include "core_common/CoreRunInfo.h"', '',
         'namespace CORE {', '']
    for var, _, _, _, _ in rows:
        h.append('extern const RunInfoType %s;' % var)
    h += ['', '// Every predefined type, in data-file order.',
          'extern const RunInfoType* const g_predefinedRunInfoTypes[];',
          'inline constexpr std::size_t g_nPredefinedRunInfoTypes = %d;' % len(rows), '',
          '}  // namespace CORE', '']
    c = ['// Generated by gen_run_info_types.py from run_info_types.tsv; do not edit.',
         '#include "CoreRunInfoTypes.h"', '', 'namespace CORE {', '']
    for var, _, cat, vtype, name in rows:
        c.append('const RunInfoType %s{static_cast<Category>(%d), ValueType::%s, %s};' %
                 (var, cat, vtype, wide_literal(name)))
    c += ['', 'const RunInfoType* const g_predefinedRunInfoTypes[] = {']
    for var, _, _, _, _ in rows:
        c.append('    &%s,' % var)
    c += ['};', '', 'static_assert(sizeof(g_predefinedRunInfoTypes) / sizeof(g_predefinedRunInfoTypes[0]) == '
          'g_nPredefinedRunInfoTypes);', '', '}  // namespace CORE', '']
    write_if_changed(os.path.join(out, 'CoreRunInfoTypes.h'), '\n'.join(h))
    write_if_changed(os.path.join(out, 'CoreRunInfoTypes.cpp'), '\n'.join(c))
    if len(sys.argv) == 4:
        charts = read_charts(sys.argv[3], {r[0] for r in rows})
        write_if_changed(os.path.join(out, 'CoreRunInfoChartTable.cpp'), chart_table(charts))


if __name__ == '__main__':
    main()
