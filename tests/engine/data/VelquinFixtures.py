#!/usr/bin/python3
"""Tracing-token fixtures (velquin_fixtures.tsv).

Each row is one token: a case name, the record bytes in hex as handed to set(),
and what the getters answer: size, len, trcFlag, userId, preComponentName,
transactionId, rootContextId, connectionId, connectionCounter and getString
(texts in UTF-8, "-" for the empty text). The records are packed with Python's
struct module in network byte order; the hexadecimal getters are bytes.hex().upper()
of the fields; text fields are their bytes up to the first NUL decoded as UTF-8
(empty when the field ends inside a UTF-8 sequence).
Run: python3 VelquinFixtures.py > velquin_fixtures.tsv
"""
import random
import struct
import sys

# eye, version, len, trcFlag, componentName, service, userId, action, acttype,
# preComponentName, transactionId
COMMON = '>4s B h 2s 32s h 32s 40s h 32s 32s'
V2 = COMMON + ' 4s'
V3 = COMMON + ' 3s h 16s 16s I h h 4s'


def text(b):
    b = b.split(b'\0', 1)[0]
    try:
        return b.decode('utf-8')
    except UnicodeDecodeError as e:
        if e.reason == 'unexpected end of data':
            return ''
        raise


def shown(t):
    return t if t else '-'


def common(rng, user, length=185, trc=b'01', pre=b'PRE-COMPONENT', trans=b'TX'):
    return (b'VLQN', 2, length, trc, b'COMPONENT-A'.ljust(32, b' '), 7, user, b'ACTION'.ljust(40, b' '), 3,
            pre, trans)


def row(name, data, size, kind):
    f = {}
    if size == 0:
        f = dict(len=0, trc='', user='', pre='', trans='', root='', conn='', counter=-1, string='')
    else:
        stored = data[:size] if size == 185 or len(data) == 230 else data[:226] + data[:4]
        f['len'] = struct.unpack('>h', stored[5:7])[0]
        if f['len'] < 0:
            f['len'] += 1 << 64
        f['trc'] = text(stored[7:9])
        f['user'] = text(stored[43:75])
        f['pre'] = text(stored[117:149])
        f['trans'] = text(stored[149:181])
        if size == 230:
            f['root'] = stored[186:202].hex().upper()
            f['conn'] = stored[202:218].hex().upper()
            f['counter'] = struct.unpack('>i', stored[218:222])[0]
        else:
            f['root'] = f['conn'] = ''
            f['counter'] = -1
        f['string'] = stored.hex().upper()
    return '\t'.join([name, data.hex().upper(), str(size), str(f['len']), shown(f['trc']), shown(f['user']),
                      shown(f['pre']), shown(f['trans']), shown(f['root']), shown(f['conn']), str(f['counter']),
                      shown(f['string'])])


def main():
    rng = random.Random(224)
    rows = []
    user32 = b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef'  # 32 letters, no NUL
    v2 = struct.pack(V2, *common(rng, user32), b'VLQE')
    rows.append(row('v2_full_user', v2, 185, 'v2'))
    umlaut = 'Müller'.encode('utf-8').ljust(32, b'\0')
    padded = struct.pack(V2, *common(rng, umlaut, length=-2, trc=b'\x00\x01', pre=b'  spaced  '.ljust(32, b' ')),
                         b'VLQE')
    rows.append(row('v2_umlaut_negative_len', padded, 185, 'v2'))
    cut = 'abc'.encode() + 'ü'.encode()[:1]
    v2cut = struct.pack(V2, *common(rng, cut.ljust(32, b'\0')[:31] + 'ü'.encode()[:1]), b'VLQE')
    rows.append(row('v2_user_cut_in_sequence', v2cut, 185, 'v2'))
    root = bytes(rng.randrange(256) for _ in range(16))
    conn = bytes(rng.randrange(256) for _ in range(16))
    v3 = struct.pack(V3, *common(rng, b'user3', length=230), b'CLI', 42, root, conn, 66051, 0, 0, b'VLQE')
    rows.append(row('v3_counter_66051', v3, 230, 'v3'))
    big = struct.pack(V3, *common(rng, b'user4', length=300), b'CLI', 1, conn, root, 0xFFFFFFFE, 2, 230, b'VLQE')
    big += bytes(rng.randrange(256) for _ in range(70))
    rows.append(row('v3_with_variable_parts_300', big, 230, 'v3'))
    rows.append(row('too_short_100', v2[:100], 0, 'none'))
    out = sys.stdout
    out.write('# tracing tokens: case, record hex, size, len, trcFlag, userId, preComponentName, transactionId, '
              'rootContextId, connectionId, connectionCounter, getString ("-": empty)\n')
    out.write('# source: python3 %s struct (big-endian) and bytes.hex().upper(), tests/engine/data/VelquinFixtures.py\n'
              % sys.version.split()[0])
    for r in rows:
        out.write(r + '\n')


if __name__ == '__main__':
    main()
