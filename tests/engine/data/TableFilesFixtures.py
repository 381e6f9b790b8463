#!/usr/bin/python3
"""Fixtures of the engine's table files, read by other tools (table_files/).

Runs the built example (examples/engine/tables/table_files_example) into a
scratch directory and records what independent readers make of its files:
  - tables_PLANTS.csv, tables_MEASURES.csv: our CSV files, and
    *_pandas.tsv: the cells pandas.read_csv gives for them (quotechar '"',
    doubled quotes, backslash escapes);
  - tables.xml (date and time lines masked) and calc_<table>.csv: LibreOffice
    Calc (headless) reading the spreadsheet XML and exporting every sheet as
    CSV (full precision, not as shown);
  - zip_listing.tsv: Python's zipfile on our archive (testzip, names, CRC-32,
    sizes, content equal to the files);
  - gzip_check.tsv: Python's gzip on our gzip stream;
  - python_streams/: data compressed by Python's zlib and gzip (zlib format,
    raw deflate, gzip with name, comment and extra field) for our readers.

Usage: /usr/bin/python3 TableFilesFixtures.py BUILD_DIR
"""
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

import pandas

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'table_files')


def soffice_version():
    try:
        return subprocess.run(['soffice', '--version'], capture_output=True, text=True).stdout.strip()
    except OSError:
        return 'soffice not found'


def main():
    build = sys.argv[1]
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(os.path.join(OUT, 'python_streams'), exist_ok=True)
    work = tempfile.mkdtemp(prefix='zfn_tables_')
    subprocess.run([os.path.join(build, 'bin', 'table_files_example'), work], check=True)
    header = '# source: %s; python %s, pandas %s, zlib %s; %s\n' % (
        'tests/engine/data/TableFilesFixtures.py', sys.version.split()[0], pandas.__version__, zlib.ZLIB_RUNTIME_VERSION,
        soffice_version())

    for table in ('PLANTS', 'MEASURES'):
        src = os.path.join(work, 'tables_%s.csv' % table)
        shutil.copy(src, os.path.join(OUT, 'tables_%s.csv' % table))
        frame = pandas.read_csv(src, header=None, quotechar='"', doublequote=True, escapechar='\\',
                                keep_default_na=False, dtype=str)
        with open(os.path.join(OUT, 'tables_%s_pandas.tsv' % table), 'w') as f:
            f.write(header)
            for row in frame.itertuples(index=False):
                f.write('\t'.join(repr(v) for v in row) + '\n')

    xml = open(os.path.join(work, 'tables.xml'), encoding='utf-8-sig').read()
    xml = re.sub(r'<!-- (DATE|TIME) [^>]* -->', r'<!-- \1 masked -->', xml)
    xml = re.sub(r'<!-- FILE [^>]* -->', '<!-- FILE masked -->', xml)
    open(os.path.join(OUT, 'tables.xml'), 'w', encoding='utf-8').write(xml)
    calc = tempfile.mkdtemp(prefix='zfn_calc_')
    subprocess.run(['soffice', '--headless', '-env:UserInstallation=file://' + calc + '/profile', '--convert-to',
                    'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1',
                    '--outdir', calc, os.path.join(work, 'tables.xml')], check=True, capture_output=True)
    for path in glob.glob(os.path.join(calc, 'tables-*.csv')):
        sheet = os.path.basename(path)[len('tables-'):-len('.csv')]
        text = open(path, encoding='utf-8').read()
        open(os.path.join(OUT, 'calc_%s.csv' % sheet), 'w', encoding='utf-8').write(text)
    shutil.rmtree(calc)

    with zipfile.ZipFile(os.path.join(work, 'tables.zip')) as z, \
            open(os.path.join(OUT, 'zip_listing.tsv'), 'w') as f:
        f.write(header)
        f.write('# testzip: %s\n' % z.testzip())
        for info in z.infolist():
            same = z.read(info.filename) == open(os.path.join(work, info.filename), 'rb').read()
            f.write('%s\t%08X\t%d\t%d\t%s\n' % (info.filename, info.CRC, info.file_size, info.compress_size,
                                                'same' if same else 'DIFFERENT'))
    with open(os.path.join(OUT, 'gzip_check.tsv'), 'w') as f:
        f.write(header)
        ok = gzip.decompress(open(os.path.join(work, 'tables.txt.gz'), 'rb').read()) == \
            open(os.path.join(work, 'tables.txt'), 'rb').read()
        f.write('tables.txt.gz\t%s\n' % ('same' if ok else 'DIFFERENT'))

    data = ''.join('line %d of the stream fixtures: %s\n' % (i, 'x' * (i % 50)) for i in range(300)).encode()
    streams = os.path.join(OUT, 'python_streams')
    open(os.path.join(streams, 'plain.txt'), 'wb').write(data)
    open(os.path.join(streams, 'zlib.bin'), 'wb').write(zlib.compress(data, 6))
    raw = zlib.compressobj(6, zlib.DEFLATED, -15)
    open(os.path.join(streams, 'raw.bin'), 'wb').write(raw.compress(data) + raw.flush())
    open(os.path.join(streams, 'plain.gz'), 'wb').write(gzip.compress(data, mtime=0))
    # A gzip header with extra field (6 bytes), file name and comment.
    body = zlib.compressobj(6, zlib.DEFLATED, -15)
    deflated = body.compress(data) + body.flush()
    head = bytes([0x1F, 0x8B, 8, 4 | 8 | 16, 0, 0, 0, 0, 0, 3]) + (6).to_bytes(2, 'little') + b'abcdef'
    head += b'plain.txt\0' + b'made by the fixture script\0'
    tail = zlib.crc32(data).to_bytes(4, 'little') + (len(data) & 0xFFFFFFFF).to_bytes(4, 'little')
    open(os.path.join(streams, 'flags.gz'), 'wb').write(head + deflated + tail)
    open(os.path.join(streams, 'SOURCE'), 'w').write(header)
    shutil.rmtree(work)


if __name__ == '__main__':
    main()
