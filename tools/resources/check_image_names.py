#!/usr/bin/env python3
"""Lists every image name the client's code asks the image lookup for and
fails when one has no artwork under resources/.

Names are read from the sources: literal arguments of the image lookup and of
the helpers that pass a name on to it (HELPERS), names built by joining
literals with numbers (a pattern; RANGES says which numbers must exist),
every literal that is an image file name, and images that chat fragments
refer to. Usage: check_image_names.py SOURCE_ROOT [--list]"""
import os
import re
import sys

# Function name -> positions of arguments that are image names.
HELPERS = {
    'ImageNamed': [0], 'ImageFromResource': [0], 'ImageBarButton': [0], 'barButton': [0, 1],
    'stretchable': [0], 'SetRemoteImage': [2], 'setImageViewWithImageName': [1],
    'setBackgroundImageForButton': [1, 2, 3, 4], 'LevelIcon': [0],
}

# Patterns (a '*' where the code puts a number) and the numbers it may put there.
RANGES = {
    'cl-icon*-n.png': range(0, 5), 'cl-icon*-p.png': range(0, 5),
    'phb-*.png': range(1, 11), 'phb-bg-*.png': range(3, 7),
    'lv*.png': range(1, 37), 'mlv*.png': range(1, 36), 'v*.png': range(0, 27),
    '*.png': range(0, 10),
}

SOURCE_DIRS = ['app', 'room', 'accounts', 'store', 'gift', 'client', 'service', 'platform',
               'engine', 'player', 'sound']
EXTS = ('.png', '.jpg', '.gif')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def strip_comments(src):
    out, i, n = [], 0, len(src)
    while i < n:
        c = src[i]
        if c == '"':
            j = i + 1
            while j < n and src[j] != '"':
                j += 2 if src[j] == '\\' else 1
            out.append(src[i:j + 1])
            i = j + 1
        elif src.startswith('//', i):
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def split_args(src, start):
    """Arguments of the call whose '(' is at start; None when unbalanced."""
    depth, args, cur, i = 0, [], [], start
    while i < len(src):
        c = src[i]
        if c == '"':
            m = LITERAL.match(src, i)
            if not m:
                return None
            cur.append(m.group(0))
            i = m.end()
            continue
        if c in '([{':
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                args.append(''.join(cur).strip())
                return args
        elif c == ',' and depth == 1:
            args.append(''.join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    return None


def names_in_argument(arg):
    """Names an argument stands for: its literals, or one pattern with '*'
    for each part of a concatenation that is not a literal."""
    lits = LITERAL.findall(arg)
    if not lits:
        return []
    if '+' not in arg:
        return [re.sub(r'%[0-9]*d', '*', l) for l in lits if l]
    parts = []
    for piece in re.split(r'\+(?=(?:[^"]*"[^"]*")*[^"]*$)', arg):
        m = LITERAL.fullmatch(piece.strip())
        parts.append(m.group(1) if m else '*')
    return [re.sub(r'\*+', '*', ''.join(parts))]


def collect(root):
    found = {}  # name or pattern -> first place
    for d in SOURCE_DIRS:
        for base, _, files in os.walk(os.path.join(root, d)):
            for f in files:
                if not f.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(base, f)
                src = strip_comments(open(path, encoding='utf-8', errors='replace').read())
                where = os.path.relpath(path, root)
                for fn, positions in HELPERS.items():
                    for m in re.finditer(r'\b' + fn + r'\s*\(', src):
                        args = split_args(src, m.end() - 1)
                        if not args:
                            continue
                        for p in positions:
                            if p < len(args):
                                for n in names_in_argument(args[p]):
                                    found.setdefault(n, where)
                # Platform layers name files for other purposes (uploads).
                if d in ('platform', 'service'):
                    continue
                for m in LITERAL.finditer(src):
                    t = m.group(1)
                    # A "%s" makes an output file name (screenshots), not an image to look up.
                    if '%s' in t:
                        continue
                    if re.fullmatch(r'[A-Za-z0-9_%][A-Za-z0-9_@.\-/%]*', t) and t.endswith(EXTS):
                        found.setdefault(re.sub(r'%[0-9]*d', '*', t), where)
                    for s in re.findall(r"src='([^'%]+)'", t):
                        found.setdefault(s, where)
    return found


def resolves(images, name):
    stem, ext = os.path.splitext(name)
    exts = [ext] if ext in EXTS else ['.png', '.jpg', '.gif']
    if ext not in EXTS:
        stem = name
    for e in exts:
        for candidate in (stem + e, stem + '@2x' + e):
            if candidate in images:
                return True
    return False


def main():
    root = sys.argv[1]
    images = set()
    for d in ('resources', 'resources/images'):
        full = os.path.join(root, d)
        if os.path.isdir(full):
            images.update(f for f in os.listdir(full) if f.endswith(EXTS))
    found = collect(root)
    missing = []
    for name, where in sorted(found.items()):
        if '*' in name:
            numbers = RANGES.get(name)
            if numbers is None:
                rx = re.compile('^' + re.escape(name).replace(r'\*', '[0-9]+') +
                                ('' if name.endswith(EXTS) else r'(@2x)?\.(png|jpg|gif)') + '$')
                if not any(rx.match(i) for i in images):
                    missing.append((name, where))
                continue
            for k in numbers:
                n = name.replace('*', str(k))
                if not resolves(images, n):
                    missing.append((n, where))
        elif not resolves(images, name):
            missing.append((name, where))
    if '--list' in sys.argv:
        for name in sorted(found):
            print(name, found[name])
    for name, where in missing:
        print('missing artwork: %s (asked for in %s)' % (name, where))
    print('%d image names, %d missing' % (len(found), len(missing)))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
