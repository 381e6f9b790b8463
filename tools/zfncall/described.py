"""describe's texts of many entries from one zfncall process.

  described(zfncall, library, entries) -> {entry: text, or None where describe fails}

`zfncall describe LIB A B C` prints the descriptions one after another with an empty line
between them and loads the library once: under the sanitizers a zfncall process costs about
a third of a second to start, which for every entry of the catalogue was most of a check's
time. Where the joint call fails (a name the library does not have), each entry is described
in a call of its own, so one unknown name costs only itself.
"""
import re
import subprocess

HEADER = re.compile(r"^(\S+)  \(index \d+ of ", re.M)


def described(zfncall, library, entries):
    entries = list(dict.fromkeys(entries))
    if not entries:
        return {}
    r = subprocess.run([zfncall, "describe", library, *entries], capture_output=True, text=True)
    if r.returncode == 0:
        texts = split(r.stdout)
        if [name for name, _ in texts] == entries:
            return dict(texts)
    found = {}
    for entry in entries:
        one = subprocess.run([zfncall, "describe", library, entry], capture_output=True, text=True)
        found[entry] = one.stdout if one.returncode == 0 else None
    return found


def split(text):
    """[(entry, its description)] of a joint describe's output."""
    starts = [m for m in HEADER.finditer(text) if m.start() == 0 or text[m.start() - 2:m.start()] == "\n\n"]
    out = []
    for k, m in enumerate(starts):
        end = starts[k + 1].start() - 1 if k + 1 < len(starts) else len(text)
        out.append((m.group(1), text[m.start():end]))
    return out
