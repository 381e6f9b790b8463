#!/usr/bin/env python3
"""Generates the C++ of the analytics catalogue from kib_catalogue.json.

Writes into the output directory:
  KIBInterface.h        IKIB: one const virtual method per entry, in catalogue order
  KIBObjMethods.inc     the matching override declarations inside CKIB
  KIBCatalogueData.h    declarations of the per-entry introspection functions
  KIBCatalogue_<k>.cpp  parameter rows, property pairs and per-entry functions
  KIBCatalogueTable.cpp the AF_Desc rows
  KIBWrappers_<k>.cpp   the exported <NAME>__Wrapper functions
  KIBDefaultMethods_<k>.cpp  weak default bodies of the area methods

Every count the data states is checked; any mismatch stops the build.
Usage: gen_kib_catalogue.py <kib_catalogue.json> <output dir>
"""
import json
import os
import re
import sys

ENTRIES_PER_UNIT = 100
ENTRY_COUNT = 381

MACROS = [
    ('_MACRO_.table.keys', 'parameterType,position,tableDescription'),
    ('_MACRO_.inColumn.keys', 'description,isMultiColumns,nullAllowed,regex,constraint'),
    ('_MACRO_.outColumn.keys', 'description,isMultiColumns,regex,constraint'),
    ('_MACRO_.inMutipleFormatColumn.keys', 'description,isMultiColumns,nullAllowed,regex,constraint,formatDescription'),
    ('_MACRO_.outMutipleFormatColumn.keys', 'description,isMultiColumns,regex,constraint,formatDescription'),
    ('_MACRO_.functionParam.keys', 'attributeName,optional,dataType,validValues,dependentAttributeName,'
                                   'dependentAttributeValue,description,dependencyDescription,defaultValue'),
]
MACRO = dict(MACROS)
COLUMN_MACRO = {'in': '_MACRO_.inColumn.keys', 'out': '_MACRO_.outColumn.keys',
                'inMultiFormat': '_MACRO_.inMutipleFormatColumn.keys'}
GENERAL_FIELDS = ['prerequisite', 'displayName', 'description', 'area', 'function', 'category',
                  'functionGroup', 'isTrainFunction', 'mappingFunction', 'modelTable']

# Explicit column types: (valueType, sqlType, size).
def column_type(tok):
    if tok == 'int':
        return 1073, 2003, 0
    if tok == 'double':
        return 1100, 2007, 0
    if tok == 'text':
        return 1083, 2026, 0
    m = re.fullmatch(r'str\((\d+)\)', tok)
    if m:
        return 1083, 2011, int(m.group(1))
    m = re.fullmatch(r'str2009\((\d+)\)', tok)
    if m:
        return 1083, 2009, int(m.group(1))
    raise ValueError('unknown column type ' + tok)


def fail(msg):
    sys.stderr.write('gen_kib_catalogue: ' + msg + '\n')
    sys.exit(1)


def cstr(s):
    out = ['"']
    for ch in s.encode('utf-8'):
        c = chr(ch)
        if c == '"' or c == '\\':
            out.append('\\' + c)
        elif 32 <= ch < 127 and c != '?':
            out.append(c)
        else:
            out.append('\\%03o' % ch)
    out.append('"')
    return ''.join(out)


def record(keys, values):
    return '{' + ','.join('|%s=%s|' % (k, values.get(k, 'null')) for k in keys) + '}'


def param_rows(params):
    """The ParamDesc rows of an entry as tuples."""
    rows = []
    for p in params:
        if 'scalar' in p:
            vt, sql, size = column_type(p['type'])
            rows.append((p['dir'], 26, 223, 0, sql, size, p['scalar']))
            continue
        rows.append((p['dir'], 225, 0, 0, 0, len(p['cols']), p['table']))
        for c in p['cols']:
            if isinstance(c, list):
                vt, sql, size = column_type(c[1])
                rows.append(('I/O', 224, 0, vt, sql, size, c[0]))
            elif c.startswith('/ispc_'):
                rows.append(('I/O', 230, 0, 0, 0, 0, c))
            else:
                rows.append(('I/O', 226, 0, 0, 0, 0, c))
    return rows


def doc_pairs(e):
    d = e['doc']
    f = e['name'] + '.'
    pairs = list(MACROS)
    tables = d['tables']
    pairs.append((f + 'sections', 'general,tableParam' if tables else 'general'))
    pairs.append((f + 'general.sections', ','.join(GENERAL_FIELDS)))
    general = dict(d)
    general['area'] = 'ZFNKIB'
    general['category'] = 'var_column'
    for g in GENERAL_FIELDS:
        pairs.append((f + 'general.' + g, general.get(g, 'null')))
    if tables:
        pairs.append((f + 'tableParam.sections', ','.join(t['name'] for t in tables)))
    params = d.get('parameters', [])
    for t in tables:
        tk = f + 'tableParam.' + t['name'] + '.'
        is_param_table = t['name'] == 'PARAMETERS'
        with_rows = is_param_table and len(params) > 0
        pairs.append((tk + 'sections', 'descriptions,rows' if with_rows else 'descriptions'))
        items = ['${_MACRO_.table.keys}']
        if t.get('columnKeys'):
            items.append('${%s}' % COLUMN_MACRO[t['columnKeys']])
        pairs.append((tk + 'descriptions.sections', ','.join(items)))
        pairs.append((tk + 'descriptions.${_MACRO_.table.keys}',
                      record(MACRO['_MACRO_.table.keys'].split(','),
                             {'parameterType': t['parameterType'], 'position': str(t['position']),
                              'tableDescription': t['description']})))
        if t.get('columnKeys'):
            mk = COLUMN_MACRO[t['columnKeys']]
            keys = MACRO[mk].split(',')
            pairs.append((tk + 'descriptions.${%s}' % mk, ','.join(record(keys, c) for c in t['columns'])))
        if with_rows:
            pairs.append((tk + 'rows.sections', ','.join(p['attributeName'] for p in params)))
            for p in params:
                if p.get('noRecord'):
                    continue
                pk = tk + 'rows.' + p['attributeName'] + '.'
                pairs.append((pk + 'sections', '${_MACRO_.functionParam.keys}'))
                pairs.append((pk + '${_MACRO_.functionParam.keys}',
                              record(MACRO['_MACRO_.functionParam.keys'].split(','), p)))
    if len(pairs) != d['pairs']:
        fail('entry %d: %d documentation pairs built, %d stated' % (e['index'], len(pairs), d['pairs']))
    # The documented pair count also follows from the structure alone.
    expect = 18
    if tables:
        expect += 1
        for t in tables:
            expect += 2 + 1 + (1 if t.get('columnKeys') else 0)
            if t['name'] == 'PARAMETERS' and params:
                expect += 1 + 2 * sum(1 for p in params if not p.get('noRecord'))
    if expect != len(pairs):
        fail('entry %d: documentation pair formula gives %d' % (e['index'], expect))
    return pairs


def load(path):
    entries = json.load(open(path, encoding='utf-8'))
    if len(entries) != ENTRY_COUNT:
        fail('%d entries, expected %d' % (len(entries), ENTRY_COUNT))
    names = set()
    for k, e in enumerate(entries, 1):
        if e['index'] != k:
            fail('entry %d out of order' % k)
        if not re.fullmatch(r'[A-Z0-9_]{1,52}', e['name']) or e['name'] in names:
            fail('bad or repeated name ' + e['name'])
        names.add(e['name'])
    for e in entries:
        if 'rowsAs' in e:
            src = entries[e['rowsAs'] - 1]
            if e['rowsAs'] >= e['index'] or 'rowsAs' in src or 'params' in e:
                fail('entry %d: bad row reuse' % e['index'])
            e['params'] = src['params']
        e['rows'] = param_rows(e['params'])
        if not 6 <= len(e['rows']) <= 45:
            fail('entry %d: %d parameter rows' % (e['index'], len(e['rows'])))
        e['props'] = []
        if e.get('partition'):
            first_in = next(p for p in e['params'] if p['dir'] == 'IN')
            if first_in.get('table') != e['partition']:
                fail('entry %d: partition table is not the first input' % e['index'])
            e['props'].append(('PARALLEL_BY_PARTITION_ENABLED_INTAB1', e['partition']))
        if e.get('procedure'):
            e['props'].append(('ANY_PROCEDURE_NAME', e['procedure']))
        if e.get('doc'):
            e['props'].extend(doc_pairs(e))
        if len(e['props']) != e['propertyCount']:
            fail('entry %d: %d property pairs, %d stated' % (e['index'], len(e['props']), e['propertyCount']))
    total = sum(len(e['rows']) for e in entries)
    if total != 4442:
        fail('%d parameter rows, expected 4442' % total)
    checks = [
        (sum(1 for e in entries if 'rowsAs' in e), 44, 'entries reusing rows'),
        (sum(1 for e in entries if e.get('partition')), 98, 'partition pairs'),
        (sum(1 for e in entries if e.get('procedure')), 148, 'procedure pairs'),
        (sum(1 for e in entries if e.get('doc')), 288, 'documented entries'),
        (sum(1 for e in entries if not e['props']), 30, 'entries without pairs'),
    ]
    for got, want, what in checks:
        if got != want:
            fail('%d %s, expected %d' % (got, what, want))
    return entries


def method_params(e):
    """C++ parameter list of the entry's area method."""
    out = []
    for p in e['params']:
        if 'scalar' in p:
            out.append('const qtk::string* /*%s*/' % p['scalar'])
        elif p['dir'] == 'IN':
            out.append('const KIBTableHandle& /*%s*/' % p['table'])
        else:
            out.append('KIBTableHandle& /*%s*/' % p['table'])
    return ', '.join(out)


HEADER = '// Generated by analytics/catalogue/gen_kib_catalogue.py from kib_catalogue.json. Do not edit.\n'


def write(outdir, name, text):
    path = os.path.join(outdir, name)
    try:
        if open(path, encoding='utf-8').read() == text:
            return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def gen_interface(entries):
    s = [HEADER, """// IKIB: the area interface. Destructor, QueryInterface, then one const method
// per catalogue entry in catalogue order: the k-th method belongs to the k-th
// catalogue row and to the k-th wrapper, all generated from the same data.
//
// Every method has a default definition (generated, weak) that raises
// ZFN_KIB::ZFNKIBNonFatalException "<NAME> is not available in this build".
// An algorithm replaces it by defining the method once, anywhere in the
// library, with the same signature:
//     void CKIB::ABC(const KIBTableHandle& data, const KIBTableHandle& param,
//                    KIBTableHandle& result) const { ... }
// The linker then takes that (strong) definition over the weak default.
#pragma once

#include "ZFN/ZFNID.h"
#include "qtk/smartptr_handle.h"
#include "qtk/string.h"

namespace KoltCommonObjects {
class InternalTable;
}

using KIBTableHandle = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;

class IKIB {
 public:
  virtual ~IKIB() = default;
  // Ids other than KIB_IID are refused (result 1, both outputs null).
  virtual int QueryInterface(const ZFNID& iid, void** zfnBase, void** area) = 0;

"""]
    for e in entries:
        s.append('  virtual void %s(%s) const = 0;  // %d\n' % (e['name'], method_params(e), e['index']))
    s.append('};\n')
    return ''.join(s)


def gen_methods_inc(entries):
    s = [HEADER, '// Included inside class CKIB: the overrides of the catalogue methods.\n']
    for e in entries:
        s.append('void %s(%s) const override;\n' % (e['name'], method_params(e)))
    return ''.join(s)


def gen_data_header(entries):
    s = [HEADER, '// The per-entry introspection functions; local to the library.\n#pragma once\n\n'
         '#include "ZFN/ZFNCatalog.h"\n\nnamespace ZFN_KIB {\n']
    s.append('extern const AF_Desc g_kibAppFuncs[%d];\n}  // namespace ZFN_KIB\n\n' % ENTRY_COUNT)
    for e in entries:
        n = e['index']
        s.append('void Introspect_AppFunc%d_Param(uint16_t, const char**, int16_t*, int16_t*, int16_t*, int16_t*, '
                 'int16_t*, int16_t*, int32_t*, int32_t*, int32_t*, uint8_t*, const char**);\n' % n)
        s.append('void Introspect_AppFunc%d_Prop(uint16_t, const char**, const char**);\n' % n)
    return ''.join(s)


def gen_catalogue_unit(chunk):
    s = [HEADER, '// Parameter rows and property pairs of entries %d to %d.\n' % (chunk[0]['index'], chunk[-1]['index']),
         '#include "KIBCatalogueData.h"\n#include "frame/KIBIspc.h"\n\nnamespace {\n']
    for e in chunk:
        n = e['index']
        if 'rowsAs' not in e:
            s.append('const ParamDesc kRows%d[%d] = {\n' % (n, len(e['rows'])))
            for r in e['rows']:
                s.append('    {%s, %d, %d, %d, %d, 0, %d, 0, 0, 0, 0, %s},\n' % (cstr(r[0]), r[1], r[2], r[3], r[4], r[5], cstr(r[6])))
            s.append('};\n')
        if e['props']:
            s.append('const PropDesc kProps%d[%d] = {\n' % (n, len(e['props'])))
            for k, v in e['props']:
                s.append('    {%s, %s},\n' % (cstr(k), cstr(v)))
            s.append('};\n')
    s.append('}  // namespace\n\n')
    for e in chunk:
        n = e['index']
        s.append('// %d %s\n' % (n, e['name']))
        s.append('void Introspect_AppFunc%d_Param(uint16_t position, const char** direction, int16_t* typeCode, '
                 'int16_t* scalarTag, int16_t* valueType, int16_t* sqlType, int16_t* spare1, int16_t* size, '
                 'int32_t* spare2, int32_t* spare3, int32_t* spare4, uint8_t* spareFlag, const char** text) {\n' % n)
        if 'rowsAs' in e:
            s.append('  Introspect_AppFunc%d_Param(position, direction, typeCode, scalarTag, valueType, sqlType, spare1, '
                     'size, spare2, spare3, spare4, spareFlag, text);\n}\n' % e['rowsAs'])
        else:
            s.append('  ZFN_KIB::kibServeParamRow(kRows%d, %d, position, direction, typeCode, scalarTag, valueType, '
                     'sqlType, spare1, size, spare2, spare3, spare4, spareFlag, text);\n}\n' % (n, len(e['rows'])))
        s.append('void Introspect_AppFunc%d_Prop(uint16_t position, const char** key, const char** value) {\n' % n)
        if e['props']:
            s.append('  ZFN_KIB::kibServePropPair(kProps%d, %d, position, key, value);\n}\n' % (n, len(e['props'])))
        else:
            s.append('  ZFN_KIB::kibServePropPair(nullptr, 0, position, key, value);\n}\n')
    return ''.join(s)


def gen_table(entries):
    s = [HEADER, '// The catalogue rows, in index order.\n#include "KIBCatalogueData.h"\n\n'
         'namespace ZFN_KIB {\nconst AF_Desc g_kibAppFuncs[%d] = {\n' % ENTRY_COUNT]
    for e in entries:
        n = e['index']
        s.append('    {%d, %s, %d, &Introspect_AppFunc%d_Param, 1, %d, %d, &Introspect_AppFunc%d_Prop, %s},\n' % (
            n, cstr(e['name']), len(e['rows']), n, e.get('signatureKind', 4), len(e['props']), n,
            cstr(e.get('functionTag', ''))))
    s.append('};\n}  // namespace ZFN_KIB\n')
    return ''.join(s)


def gen_wrappers(chunk):
    s = [HEADER, '// Exported wrappers of entries %d to %d.\n' % (chunk[0]['index'], chunk[-1]['index']),
         '#include "frame/KIBWrapper.h"\n\n']
    for e in chunk:
        params = e['params']
        nargs = len(params)
        tables = [k for k, p in enumerate(params) if 'scalar' not in p]
        slot = {k: j for j, k in enumerate(tables)}
        s.append('ZFN_EXPORT int %s__Wrapper(void* area, void** cells, int32_t count) {\n' % e['name'])
        s.append('  ZFN_KIB::kibCountExecution(area, %s);\n' % cstr(e['name']))
        s.append('  if (count != %d) return 1;\n' % nargs)
        s.append('  KIBTableHandle h[%d];\n' % len(tables))
        if len(tables) == nargs:
            s.append('  for (int k = 0; k < %d; ++k) ZFN_KIB::kibTakeTable(h[k], cells[k]);\n' % nargs)
        else:
            for k in tables:
                s.append('  ZFN_KIB::kibTakeTable(h[%d], cells[%d]);\n' % (slot[k], k))
        args = []
        for k, p in enumerate(params):
            if 'scalar' in p:
                args.append('ZFN_KIB::kibCellText(cells[%d])' % k)
            else:
                args.append('h[%d]' % slot[k])
        s.append('  ZFN_KIB::kibArea(area)->%s(%s);\n' % (e['name'], ', '.join(args)))
        for k, p in enumerate(params):
            if 'scalar' not in p and p['dir'] == 'OUT':
                s.append('  ZFN_KIB::kibHandBack(h[%d], cells[%d]);\n' % (slot[k], k))
        s.append('  return 0;\n}\n\n')
    return ''.join(s)


def gen_defaults(chunk):
    s = [HEADER, '// Default bodies of the area methods of entries %d to %d: weak definitions that\n'
         '// raise "<NAME> is not available in this build". A strong definition of the\n'
         '// same method elsewhere in the library replaces one (see KIBInterface.h).\n' % (chunk[0]['index'], chunk[-1]['index']),
         '#include "frame/KIBObj.h"\n\n']
    for e in chunk:
        s.append('__attribute__((weak)) void CKIB::%s(%s) const { ZFN_KIB::kibNotAvailable(%s); }\n' % (
            e['name'], method_params(e), cstr(e['name'])))
    return ''.join(s)


def main():
    if len(sys.argv) != 3:
        fail('usage: gen_kib_catalogue.py <kib_catalogue.json> <output dir>')
    entries = load(sys.argv[1])
    outdir = sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    write(outdir, 'KIBInterface.h', gen_interface(entries))
    write(outdir, 'KIBObjMethods.inc', gen_methods_inc(entries))
    write(outdir, 'KIBCatalogueData.h', gen_data_header(entries))
    write(outdir, 'KIBCatalogueTable.cpp', gen_table(entries))
    chunks = [entries[i:i + ENTRIES_PER_UNIT] for i in range(0, len(entries), ENTRIES_PER_UNIT)]
    for k, chunk in enumerate(chunks, 1):
        write(outdir, 'KIBCatalogue_%d.cpp' % k, gen_catalogue_unit(chunk))
        write(outdir, 'KIBWrappers_%d.cpp' % k, gen_wrappers(chunk))
        write(outdir, 'KIBDefaultMethods_%d.cpp' % k, gen_defaults(chunk))


if __name__ == '__main__':
    main()
