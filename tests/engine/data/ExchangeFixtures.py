#!/usr/bin/python3
"""Packed-decimal fixtures of the host exchange (packed_decimal_fixtures.tsv).

Each row: the decimal text, the field length in bytes, the number of decimals,
the packed bytes in hex ("-" when the number does not fit) and the text the
field decodes to. The expected values come from Python's decimal module: the
value rounded half up to the decimals (decimal.ROUND_HALF_UP), its digits
right-aligned in 2 * length - 1 nibbles and a sign nibble C (positive) or D
(the text starts with "-"). Run: python3 ExchangeFixtures.py > packed_decimal_fixtures.tsv
"""
import decimal
import random
import sys

decimal.getcontext().prec = 60


def expected(text, length, decimals):
    n = 2 * length - 1
    t = text.strip()
    negative = t.startswith('-')
    value = abs(decimal.Decimal(t))
    integer_digits = len(str(int(value))) if int(value) != 0 else 0
    if integer_digits + decimals > n:
        return '-', ''
    q = value.quantize(decimal.Decimal(1).scaleb(-decimals), rounding=decimal.ROUND_HALF_UP)
    digits = int(q.scaleb(decimals))
    if digits >= 10 ** n:
        return '-', ''
    nibbles = str(digits).rjust(n, '0') + ('D' if negative else 'C')
    int_part = str(digits // 10 ** decimals) if decimals else str(digits)
    shown = ('-' if negative else '') + int_part
    if decimals:
        shown += '.' + str(digits % 10 ** decimals).rjust(decimals, '0')
    return nibbles, shown


def main():
    rng = random.Random(53)
    cases = [('-12.5', 3, 2), ('1234.5', 3, 2), ('1234.5', 6, 2), ('99.995', 6, 2), ('7', 2, 0), ('-7', 2, 0),
             ('0.5', 2, 1), ('+3', 2, 0), ('000', 3, 1), ('-0', 2, 0), ('999.5', 2, 0), ('99.95', 2, 1),
             ('0.004', 3, 2), ('0.005', 3, 2), ('12', 1, 0), ('  42  ', 3, 0)]
    for _ in range(60):
        length = rng.randint(1, 8)
        decimals = rng.randint(0, min(4, 2 * length - 1))
        int_digits = rng.randint(0, 2 * length)
        frac_digits = rng.randint(0, decimals + 2)
        text = ''.join(rng.choice('0123456789') for _ in range(int_digits)) or '0'
        if frac_digits:
            text += '.' + ''.join(rng.choice('0123456789') for _ in range(frac_digits))
        if rng.random() < 0.4:
            text = '-' + text
        cases.append((text, length, decimals))
    out = sys.stdout
    out.write('# packed decimals: text, field length, decimals, packed hex ("-": does not fit), decoded text\n')
    out.write('# source: python3 %s decimal (ROUND_HALF_UP), tests/engine/data/ExchangeFixtures.py\n'
              % sys.version.split()[0])
    for text, length, decimals in cases:
        hexed, shown = expected(text, length, decimals)
        out.write('%s\t%d\t%d\t%s\t%s\n' % (text, length, decimals, hexed, shown))


if __name__ == '__main__':
    main()
