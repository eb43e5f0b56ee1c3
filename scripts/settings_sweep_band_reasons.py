#!/usr/bin/python3
"""Checks the band-count reasons of the settings sweep's inert list.

A key of scripts/settings_sweep_inert.tsv whose reason says only that its
band "lies above the section's band count" is run again through the sweep
(scripts/settings_sweep.py --recheck, so with every retry the sweep has for
its section: for the multiband compressors each type with nine bands, Drive 8
and the band's threshold at -30 dB) and then:

  changes the output   its row leaves the inert list, and its "audio" row
                       (with the condition it acted in) goes into the sweep
                       table (--table);
  changes nothing      the reason is rewritten with what the run showed: the
                       retries it was run with, and what the same key of the
                       lower bands does (listed with their reason, or changing
                       the output with theirs).

With --band-input, the listed keys of the band sections (BAND_SECTIONS)
whose reason starts "rechecked" are run again on the band input of their
band (the sweep's retries labelled "band input": the music with noise
pulses in that band, under the section's conditions for the key) and then:

  changes the output   its row leaves the inert list, its "audio" row (with
                       the condition) goes into the sweep table and the key
                       into tests/data/settings-sweep-conditions.tsv;
  changes nothing      the reason is the one UNCHANGED gives for its family
                       (what the key's own page and band count leave it to),
                       or, for a family it has none for, a reason naming the
                       band input run.

  scripts/settings_sweep_band_reasons.py build/velorin build/tests/settings_rows tests/data \\
      --table docs/settings-sweep.tsv [--jobs 8] [--dry-run] [--band-input]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from settings_sweep import load_expected as read_table  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
INERT = os.path.join(HERE, 'settings_sweep_inert.tsv')
BAND_COUNT = "lies above the section's band count"
BAND = re.compile(r'\bband (\d)\b')


def write_table(path, rows):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('# section\tkey\tclass\treason\n')
        for (s, k), (cls, why) in sorted(rows.items()):
            f.write('%s\t%s\t%s\t%s\n' % (s, k, cls, why))


def lower_bands(section, key, table):
    """The same key of bands 1 .. 5 (the band number the key names replaced)
    with their class and reason in the sweep table."""
    m = list(BAND.finditer(key))
    if not m:
        return []
    last = m[-1]
    out = []
    for b in range(1, 6):
        other = key[:last.start(1)] + str(b) + key[last.end(1):]
        if other != key and (section, other) in table:
            out.append((b, other, table[(section, other)]))
    return out


RETRIES = {
    'Multiband Compressor 3': 'each type (Dynamic, Old, New) with nine bands, Drive 8 and the band\'s threshold at '
                              '-30 dB, and the section\'s other retries',
    'Multiband Compressor 5': 'each type (New, Dynamic, Dynamic (Full)) with nine bands, Drive 8 and the band\'s '
                              'threshold at -30 dB, and the section\'s other retries',
}


def new_reason(section, key, table):
    tried = RETRIES.get(section, 'nine bands and every retry the sweep has for the section')
    head = 'rechecked with %s: no change on five seconds of music' % tried
    lower = lower_bands(section, key, table)
    moving = [(b, why) for b, _, (cls, why) in lower if cls == 'audio']
    listed = [(b, why) for b, _, (cls, why) in lower if cls == 'listed' and BAND_COUNT not in why]
    if moving:
        b, why = moving[0]
        return ('%s, while the same key of band %d changes the output (%s): the key acts, and this band of the music '
                'does not reach what it controls' % (head, b, why))
    if listed:
        b, why = listed[0]
        return '%s; as the same key of band %d: %s' % (head, b, why)
    return head


# The sections whose band keys have a band input, and the reasons of the
# band-input families that still leave the output unchanged there (key
# pattern, reason).
BAND_SECTIONS = ('Multiband Compressor 3', 'Multiband Compressor 5', 'Spectrum Correction', 'Spectrum Bass Correction',
                 'Natural Dynamics 2')
BAND_RECHECKED = 'rechecked'
BAND_RUN = ('rechecked on the band input of its band (noise pulses at -15 dBFS in the band on the music 6 dB down, '
            'in each form) under each of the section\'s conditions for the key: no change on five seconds')
_TOP = ('band 9 is the Bass EQ\'s top band with nine bands (the band count counts the top band): ')
UNCHANGED = [
    ('Spectrum Bass Correction', r'^(Output Level|Channel linking) band 9$',
     BAND_RUN + '; ' + _TOP + 'the row is active only while b < N - 1: the top band is never corrected (in the '
     'Dorin mode 1 its level is the reference), so its band mix and channel linking have no correction to act on'),
    ('Spectrum Bass Correction', r'^Relative target band 9$',
     BAND_RUN + ', also with the Dorin mode 1; ' + _TOP + 'its row is active in the Dorin mode 1 (bass bands relative '
     'to the top band), where the top band\'s level is the reference, and its target does not move that reference '
     '(to review)'),
    ('Spectrum Bass Correction', r'^Silence maximum (move to target|recovery) speed band 9$',
     BAND_RUN + '; ' + _TOP + 'its silence rows stay active (while b < N), but the top band is never corrected, so '
     'there is no correction whose move after a silence these speeds could limit (to review)'),
]
CONDITIONS_FILE = os.path.join(os.path.dirname(HERE), 'tests', 'data', 'settings-sweep-conditions.tsv')


def unchanged_reason(section, key, old):
    why = next((why for s, pattern, why in UNCHANGED if s == section and re.search(pattern, key)), None)
    if why:
        return why
    if old.startswith(BAND_RUN):
        return old
    return '%s; before that %s' % (BAND_RUN, old)


def band_input_reasons(args):
    """The reasons of UNCHANGED written over the band-input reasons of the
    table and the inert list, without a run."""
    table = read_table(args.table)
    lines = open(INERT, encoding='utf-8').read().split('\n')
    changed = {}
    for (s, k), (cls, why) in table.items():
        if cls == 'listed' and why.startswith(BAND_RUN):
            new = next((w for sec, pattern, w in UNCHANGED if sec == s and re.search(pattern, k)), why)
            if new != why:
                changed[(s, k)] = new
    out = []
    for line in lines:
        f = line.split('\t')
        name = tuple(f[0].split('/', 1)) if len(f) >= 3 and '/' in f[0] else None
        if name in changed:
            f[2] = changed[name]
            line = '\t'.join(f)
        out.append(line)
    print('%d reasons rewritten' % len(changed))
    if args.dry_run:
        return 0
    with open(INERT, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))
    for name, why in changed.items():
        table[name] = ('listed', why)
    write_table(args.table, table)
    return 0


def add_condition_keys(keys):
    """The keys into the conditional keys' file, in its order (section, key)."""
    lines = open(CONDITIONS_FILE, encoding='utf-8').read().split('\n')
    head = [x for x in lines if x.startswith('#')]
    body = [x for x in lines if x and not x.startswith('#')]
    have = set(tuple(x.split('\t')[:2]) for x in body)
    body += ['%s\t%s' % k for k in sorted(keys) if k not in have]
    body.sort(key=lambda x: tuple(x.split('\t')[:2]))
    with open(CONDITIONS_FILE, 'w', encoding='utf-8') as f:
        f.write('\n'.join(head + body) + '\n')


def recheck_keys(args, lines, table, keys, recheck, reason_of, label, extra=()):
    """Runs KEYS again (their reasons hold RECHECK) and writes what they show:
    a key that changes the output now leaves the inert list and becomes an
    audio row of the table, one still unchanged takes reason_of(section, key).
    Returns the exit code and the keys that act."""
    work = tempfile.mkdtemp(prefix='band-reasons-')
    key_file = os.path.join(work, 'keys.tsv')
    with open(key_file, 'w', encoding='utf-8') as f:
        for s, k in keys:
            f.write('%s\t%s\n' % (s, k))
    result = os.path.join(work, 'recheck.tsv')
    run = subprocess.run([sys.executable, os.path.join(HERE, 'settings_sweep.py'), args.velorin, args.rows_tool,
                          args.data, '--table', result, '--keys', key_file, '--recheck', recheck,
                          '--only-recheck', '--raw', '--jobs', str(args.jobs), *extra,
                          '--work', os.path.join(work, 'sweep')])
    if not os.path.exists(result):
        return run.returncode or 1, {}
    rechecked = read_table(result)
    acting, rewritten, errors = {}, {}, []
    for s, k in keys:
        cls, why = rechecked.get((s, k), ('', ''))
        if cls == 'audio':
            acting[(s, k)] = why
        elif cls == 'FAIL':
            rewritten[(s, k)] = reason_of(s, k)
        else:
            errors.append('%s/%s: %s %s' % (s, k, cls or 'not run', why))
    print('%d keys rechecked%s: %d change the output now, %d reasons rewritten, %d not settled'
          % (len(keys), label, len(acting), len(rewritten), len(errors)))
    for e in errors:
        print('  ' + e)
    if args.dry_run:
        for (s, k), why in sorted(acting.items()):
            print('audio\t%s\t%s\t%s' % (s, k, why))
        for (s, k), why in sorted(rewritten.items()):
            print('listed\t%s\t%s\t%s' % (s, k, why))
        return 0, {}
    out = []
    for line in lines:
        f = line.split('\t')
        name = tuple(f[0].split('/', 1)) if len(f) >= 3 and '/' in f[0] else None
        if name in acting:
            continue
        if name in rewritten:
            f[2] = rewritten[name]
            line = '\t'.join(f)
        out.append(line)
    with open(INERT, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))
    for (s, k), why in acting.items():
        table[(s, k)] = ('audio', why)
    for (s, k), why in rewritten.items():
        table[(s, k)] = ('listed', why)
    write_table(args.table, table)
    return (1 if errors else 0), acting


def band_input_recheck(args):
    table = read_table(args.table)
    lines = open(INERT, encoding='utf-8').read().split('\n')
    inert = set(tuple(line.split('\t')[0].split('/', 1)) for line in lines if '/' in line.split('\t')[0])
    keys = sorted((s, k) for (s, k), (cls, why) in table.items()
                  if s in BAND_SECTIONS and cls == 'listed' and why.startswith(BAND_RECHECKED) and (s, k) in inert)
    if not keys:
        print('no rechecked band keys left')
        return 0
    rc, acting = recheck_keys(args, lines, table, keys, BAND_RECHECKED,
                              lambda s, k: unchanged_reason(s, k, table[(s, k)][1]), ' on the band input',
                              ('--retries', 'band input'))
    if acting:
        add_condition_keys(acting)
    return rc


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('velorin')
    ap.add_argument('rows_tool')
    ap.add_argument('data')
    ap.add_argument('--table', required=True, help='the sweep table: read for the lower bands, audio rows written')
    ap.add_argument('--jobs', type=int, default=8)
    ap.add_argument('--dry-run', action='store_true', help='print the changes, write nothing')
    ap.add_argument('--band-input', action='store_true',
                    help='the rechecked listed keys of the band sections again, on the band input of their band')
    ap.add_argument('--band-input-reasons', action='store_true',
                    help='only write the reasons UNCHANGED gives over the band-input reasons, running nothing')
    args = ap.parse_args()
    if args.band_input_reasons:
        return band_input_reasons(args)
    if args.band_input:
        return band_input_recheck(args)

    lines = open(INERT, encoding='utf-8').read().split('\n')
    keys = []
    for line in lines:
        f = line.split('\t')
        if len(f) >= 3 and BAND_COUNT in f[2] and '/' in f[0]:
            keys.append(tuple(f[0].split('/', 1)))
    if not keys:
        print('no band-count reasons left')
        return 0
    table = read_table(args.table)
    rc, _ = recheck_keys(args, lines, table, keys, BAND_COUNT, lambda s, k: new_reason(s, k, table), '')
    return rc

if __name__ == '__main__':
    sys.exit(main())
