#!/usr/bin/env python3
"""Turns the system log message catalogue (syslog_messages.tsv) into C++.

    gen_syslog_catalogue.py <syslog_messages.tsv> <output .cpp>

Checks that every id has three units, that the ids are unique and ascending by
unit value, and that every severity is 1 to 4; writes the table
`syslog_severity` with the closing empty entry.
"""
import sys


def cxx_u16(text):
    out = []
    for ch in text:
        c = ord(ch)
        if ch in '\\"':
            out.append('\\' + ch)
        elif 0x20 <= c < 0x7F:
            out.append(ch)
        else:
            out.append('\\x%04x""' % c if c > 0xFF else '\\x%02x""' % c)
    return 'u"' + ''.join(out) + '"'


def main():
    src, dst = sys.argv[1], sys.argv[2]
    rows = []
    with open(src, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            parts = line.split('\t')
            if len(parts) != 3:
                sys.exit('%s:%d: expected id, severity and text' % (src, n))
            ident, sev, text = parts
            if len(ident) != 3:
                sys.exit('%s:%d: id %r is not three units long' % (src, n, ident))
            if sev not in ('1', '2', '3', '4'):
                sys.exit('%s:%d: severity %r is not 1 to 4' % (src, n, sev))
            rows.append((ident, int(sev), text))
    ids = [r[0] for r in rows]
    if ids != sorted(ids, key=lambda s: [ord(c) for c in s]) or len(set(ids)) != len(ids):
        sys.exit('%s: ids are not unique and ascending' % src)
    with open(dst, 'w', encoding='utf-8') as o:
        o.write('// Generated from syslog_messages.tsv by gen_syslog_catalogue.py; do not edit.\n')
        o.write('#include "charrt/QzvSyslog.h"\n\nnamespace charrt {\n\n')
        o.write('const int syslog_severity_count = %d;\n' % len(rows))
        o.write('const SYSLOG_SEVERITY syslog_severity[%d] = {\n' % (len(rows) + 1))
        for ident, sev, text in rows:
            o.write('    {%s, %d, %s},\n' % (cxx_u16(ident), sev, cxx_u16(text)))
        o.write('    {u"", 0, u""},\n};\n\n}  // namespace charrt\n')


if __name__ == '__main__':
    main()
