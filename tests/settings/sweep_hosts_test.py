#!/usr/bin/python3
"""The sweeps' settings files keep the codec on the machine.

Writes the files of the random settings sweep (1,000 drawn files) and of
the settings sweep (every key it would run) without running them, then
reads every host or address a codec destination could take from them: each
must be empty or a numeric loopback address (127.0.0.0/8, ::1), so that no
sweep sends a packet off the machine or asks a name resolver.

  sweep_hosts_test.py ROOT BUILD/velorin BUILD/tests/settings_rows DATA
"""
import ipaddress
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

# Keys that can name where a packet goes: IP addresses, hosts and URLs (the
# RDS encoder's UECP "addresses" are numbers of its protocol, not hosts).
DESTINATION_KEY = re.compile(r'(\bIP\b|URL|[Hh]ost)')


def numeric_loopback(host):
    try:
        return ipaddress.ip_address(host.strip('[]')).is_loopback
    except ValueError:
        return False


def destination_host(key, value):
    """The host a key's value names ('' for none)."""
    if '://' in value:
        return urllib.parse.urlsplit(value.replace('&', '?', 1) if '?' not in value else value).hostname or ''
    return value.strip()


def scan(folder):
    """(file, section, key, value) of every host that is not loopback."""
    bad, seen = [], 0
    for name in sorted(os.listdir(folder)):
        section = ''
        for line in open(os.path.join(folder, name), encoding='utf-8', errors='replace'):
            line = line.rstrip('\n')
            if line.startswith('['):
                section = line.strip('[]')
                continue
            key, sep, value = line.partition('=')
            if not sep or not DESTINATION_KEY.search(key):
                continue
            seen += 1
            host = destination_host(key, value)
            if host and not numeric_loopback(host):
                bad.append((name, section, key, value))
    return bad, seen


def main():
    root, velorin, rows, data = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix='sweep-hosts-')
    env = dict(os.environ, HOME=work, XDG_CACHE_HOME=os.environ.get('XDG_CACHE_HOME', os.path.join(work, 'cache')))
    random_files, key_files = os.path.join(work, 'random'), os.path.join(work, 'keys')
    subprocess.run([sys.executable, os.path.join(root, 'scripts', 'random_settings_sweep.py'), velorin, rows, data,
                    '--files', '1000', '--seed', '49', '--write-only', random_files], env=env, check=True)
    subprocess.run([sys.executable, os.path.join(root, 'scripts', 'settings_sweep.py'), velorin, rows, data,
                    '--table', os.path.join(work, 'table.tsv'), '--work', os.path.join(work, 'sweep'),
                    '--write-only', key_files], env=env, check=True)
    failed = False
    for folder in (random_files, key_files):
        files = len(os.listdir(folder))
        bad, seen = scan(folder)
        print('%s: %d files, %d destination values, %d off the machine' % (os.path.basename(folder), files, seen,
                                                                           len(bad)))
        for entry in bad[:20]:
            print('  %s [%s] %s=%s' % entry)
        failed |= files == 0 or bool(bad)
    subprocess.run(['rm', '-rf', work])
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
