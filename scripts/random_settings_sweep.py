#!/usr/bin/python3
"""The random settings sweep through the program.

Each of --files settings files holds --keys random legal values drawn from
every processing key of the settings export (`velorin -x`), with the
stages of those keys switched on; the program runs it on five seconds of
music (--seconds; 32-bit float, so that a value that is not finite shows)
and must end with 0 within the time limit, write only finite samples and
print no sanitizer report (a build whose undefined-behaviour checks
recover ends with 0 after one). With --wild P each value is, with
probability P, one the program must refuse or bring into range instead:
out of range, far out of range, NaN, infinite, huge, empty, not a number,
an option that does not exist. Files that
would hold a combination with a known crash that is being mended
(settings_sweep.KNOWN_CRASHES) have the first switch of that combination
turned off again; the count is reported.

  scripts/random_settings_sweep.py BUILD/velorin BUILD/tests/settings_rows DATA --files 1000
  scripts/random-settings-sweep.sh     # the same in the sanitizer build
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sweep as sweep  # noqa: E402


def float_music(data, path, seconds=5.0):
    src = wave.open(os.path.join(data, 'music-a.wav'))
    rate = src.getframerate()
    frames = src.readframes(int(seconds * rate))
    x = struct.unpack('<%dh' % (len(frames) // 2), frames)
    body = struct.pack('<%df' % len(x), *(v / 32768.0 for v in x))
    fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
    riff = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(body)) + body
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(riff)) + riff)


def random_value(row, rng):
    cls = row['cls']
    if cls == 'bool':
        return str(rng.randint(0, 1))
    if cls == 'enum':
        return rng.choice(row['options']) if row['options'] else None
    if cls == 'int' and row['hi'] > row['lo']:
        return str(rng.randint(int(row['lo']), int(row['hi'])))
    if cls == 'float' and row['hi'] > row['lo']:
        return '%.6g' % rng.uniform(row['lo'], row['hi'])
    return None


def wild_value(row, rng):
    """A value that is not legal for the row: the program must refuse it or
    store one in range, and run on."""
    lo, hi = row['lo'], row['hi']
    span = max(hi - lo, 1.0)
    common = ['nan', 'NaN', '-nan', 'inf', '-inf', 'Infinity', '1e308', '-1e308', '1e39', '-1e39', '1e-320',
              '', ' ', 'x', '1e', '--1', '0x7fffffff', '99999999999999999999999', '-99999999999999999999999',
              '2147483648', '-2147483649', '4294967296', '1,5', '1.5.2', '\t3']
    cls = row['cls']
    if cls == 'enum':
        options = row['options'] or ['']
        return rng.choice(common + ['-1', '99', rng.choice(options).upper() + 'x', rng.choice(options) + ' '])
    if cls == 'bool':
        return rng.choice(common + ['2', '-1', '255', 'true', 'yes'])
    near = ['%.6g' % (lo - span * rng.uniform(0.001, 1.0)), '%.6g' % (hi + span * rng.uniform(0.001, 1.0)),
            '%.6g' % (lo - span * 1e6), '%.6g' % (hi + span * 1e6), '%.9g' % (lo - 1e-6 * span),
            '%.9g' % (hi + 1e-6 * span)]
    if cls == 'int':
        near += ['%d' % (int(lo) - 1), '%d' % (int(hi) + 1), '%.6g' % rng.uniform(lo, hi)]
    return rng.choice(common + near + near)


def finite_float_wave(data):
    """True when the WAV's data chunk holds only finite 32-bit floats."""
    at = data.find(b'data')
    if at < 0:
        return False
    size = struct.unpack('<I', data[at + 4:at + 8])[0]
    body = data[at + 8:at + 8 + size]
    for (v,) in struct.iter_unpack('<f', body[:len(body) // 4 * 4]):
        if v != v or v in (float('inf'), float('-inf')):
            return False
    return len(body) > 0


# What a sanitizer prints when it finds a fault; in a build whose checks
# recover the program may still end with 0.
SANITIZER_REPORT = ('runtime error:', 'ERROR: AddressSanitizer', 'ERROR: LeakSanitizer', 'WARNING: ThreadSanitizer')


def one_file(job):
    binary, music, work, text, timeout = job
    home = tempfile.mkdtemp(dir=work)
    vnx, out = os.path.join(home, 's.vnx'), os.path.join(home, 'o.wav')
    with open(vnx, 'w') as f:
        f.write(text)
    env = dict(os.environ, HOME=home)
    try:
        r = subprocess.run([binary, '-q', music, out, '-s', vnx], env=env, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        shutil.rmtree(home, ignore_errors=True)
        return 'hang', 'no end within %d s' % timeout
    data = open(out, 'rb').read() if os.path.exists(out) else b''
    shutil.rmtree(home, ignore_errors=True)
    err = r.stderr.decode(errors='replace')
    if r.returncode != 0:
        return 'crash', 'exit %d: %s' % (r.returncode, err[-2000:])
    reports = [line for line in err.splitlines() if any(m in line for m in SANITIZER_REPORT)]
    if reports:
        return 'sanitizer', '\n'.join(reports[:5])
    if not finite_float_wave(data):
        return 'nan', 'samples that are not finite (or none)'
    return 'ok', ''


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('velorin')
    ap.add_argument('rows_tool')
    ap.add_argument('data')
    ap.add_argument('--files', type=int, default=1000)
    ap.add_argument('--keys', type=int, default=20)
    ap.add_argument('--seed', type=int, default=49)
    ap.add_argument('--jobs', type=int, default=min(15, os.cpu_count() or 2))
    ap.add_argument('--timeout', type=int, default=300)
    ap.add_argument('--seconds', type=float, default=5.0, help='seconds of music each file runs on')
    ap.add_argument('--wild', type=float, default=0.0,
                    help='the chance (0 to 1) that a value is one out of range or not a number instead')
    ap.add_argument('--keep', default=None, help='folder for the settings files that fail')
    ap.add_argument('--first', type=int, default=1,
                    help='number (from 1) of the first file to run; the files before it are drawn but not run, '
                         'so that a sweep stopped part way continues with the same files')
    ap.add_argument('--write-only', default=None,
                    help='a folder: write the drawn settings files there and run nothing')
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix='random-sweep-')
    os.environ.setdefault('XDG_CACHE_HOME', os.path.join(work, 'cache'))
    home = tempfile.mkdtemp(dir=work)
    subprocess.run([args.velorin, '-h'], env=dict(os.environ, HOME=home), capture_output=True)
    export = os.path.join(home, 'export.vnx')
    subprocess.run([args.velorin, '-q', '-x', export], env=dict(os.environ, HOME=home), capture_output=True, check=True)
    sections, _ = sweep.parse_settings(open(export, encoding='utf-8', errors='replace').read())
    rows = sweep.load_rows(args.rows_tool)
    keys = [(s, k) for s in sections for k in sections[s]
            if (s, k) in rows and s not in sweep.CONFIG_SECTIONS and rows[(s, k)]['cls'] in ('bool', 'enum', 'int', 'float')]
    music = os.path.join(work, 'music.wav')
    float_music(args.data, music, args.seconds)

    rng = random.Random(args.seed)
    texts, excluded = [], 0
    for _ in range(args.files):
        lines = {}
        for s, k in rng.sample(keys, args.keys):
            for ss, kv in sweep.stage_lines(sections, s, k).items():
                lines.setdefault(ss, {}).update(kv)
            # With --wild 0 the draws are those of the plain sweep.
            if args.wild > 0 and rng.random() < args.wild:
                v = wild_value(rows[(s, k)], rng)
            else:
                v = random_value(rows[(s, k)], rng)
            if v is not None:
                lines.setdefault(s, {})[k] = v
        # A known crash that is being mended: its first switch goes off.
        for name, combo in sweep.KNOWN_CRASHES:
            if all(lines.get(s, {}).get(k) == v for s, k, v in combo):
                s, k, _ = combo[0]
                lines[s][k] = '0'
                excluded += 1
        texts.append(sweep.settings_text(lines))
    skip = max(0, args.first - 1)
    texts = texts[skip:]
    if args.write_only:
        os.makedirs(args.write_only, exist_ok=True)
        for i, text in enumerate(texts):
            with open(os.path.join(args.write_only, 'random-%04d.vnx' % (skip + i + 1)), 'w') as f:
                f.write(text)
        shutil.rmtree(work, ignore_errors=True)
        return 0

    # Each failure is reported (and kept) as soon as its file ends, and the
    # counts every 50 files, so that a run stopped early still tells.
    results = []
    counts = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for i, r in enumerate(pool.map(one_file, [(args.velorin, music, work, t, args.timeout) for t in texts])):
            results.append(r)
            counts[r[0]] = counts.get(r[0], 0) + 1
            if r[0] != 'ok':
                print('file %d: %s: %s' % (skip + i + 1, r[0], r[1].strip()), flush=True)
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    with open(os.path.join(args.keep, 'random-%04d.vnx' % (skip + i + 1)), 'w') as f:
                        f.write(texts[i])
            if (i + 1) % 50 == 0:
                print('%d files: %s' % (skip + i + 1, ', '.join('%s %d' % kv for kv in sorted(counts.items()))),
                      file=sys.stderr, flush=True)
    bad = [(i, r) for i, r in enumerate(results) if r[0] != 'ok']
    print('%d files, %d keys each: %d ok (%d crash, %d hang, %d not finite, %d sanitizer report), '
          '%d with a known crash combination turned off' %
          (len(texts), args.keys, len(texts) - len(bad), counts.get('crash', 0), counts.get('hang', 0),
           counts.get('nan', 0), counts.get('sanitizer', 0), excluded))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
