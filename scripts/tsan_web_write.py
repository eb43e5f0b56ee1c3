#!/usr/bin/python3
"""Values set through "/json" while the program processes: starts
`PROGRAM -w PORT -q -s SETTINGS - -`, feeds music to its input in pieces
and, between the pieces, sets the post amplifier, the clipper drive, the
Highs Exciter's place and the lane count through the web server (each
request runs the walkers on the server's worker while the lanes run).
Exits with the program's exit code; 2 when it did not start or a request
got no reply.

    tsan_web_write.py PROGRAM SETTINGS MUSIC.wav SECONDS WORKDIR
"""
import os
import socket
import struct
import subprocess
import sys
import time

# (id, value): post amplifier, clipper drive, Highs Exciter place, lane count.
WRITES = [(3, "-6"), (4, "1.4"), (1332, "1"), (4042, "2"), (3, "-3"), (4, "1.1"), (1332, "0"), (4042, "3")]


def pcm_of(path):
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        size = struct.unpack_from("<I", data, at + 4)[0]
        if data[at:at + 4] == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return b""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(port, target):
    with socket.create_connection(("127.0.0.1", port), timeout=120) as s:
        s.sendall(("GET %s HTTP/1.0\r\n\r\n" % target).encode())
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return reply
            reply += chunk


def main():
    program, settings, music, seconds, work = sys.argv[1:6]
    pcm = pcm_of(music)
    second = 44100 * 4
    want = int(seconds) * second
    audio = (pcm * (want // max(len(pcm), 1) + 1))[:want]
    port = free_port()
    err_path = os.path.join(work, "web-write.err")
    with open(err_path, "wb") as err, open(os.path.join(work, "web-write.out"), "wb") as out:
        proc = subprocess.Popen([program, "-w", str(port), "-q", "-s", settings, "-", "-"],
                                stdin=subprocess.PIPE, stdout=out, stderr=err)
    opened = "Opened web server http socket on port %d." % port
    deadline = time.monotonic() + 300
    while opened not in open(err_path, errors="replace").read():
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            proc.wait()
            sys.stderr.write("the program did not open its port:\n" + open(err_path, errors="replace").read())
            return 2
        time.sleep(0.05)
    pieces = len(WRITES) + 1
    step = (want // pieces) // 4 * 4
    status = 0
    for k in range(pieces):
        proc.stdin.write(audio[k * step:(k + 1) * step if k + 1 < pieces else want])
        proc.stdin.flush()
        if k < len(WRITES):
            ident, value = WRITES[k]
            reply = request(port, "/json-1/{'%d':{'new_value':'%s'}}" % (ident, value))
            if b"200 OK" not in reply:
                sys.stderr.write("no reply to the write of %d: %r\n" % (ident, reply[:200]))
                status = 2
    proc.stdin.close()
    code = proc.wait(timeout=1800)
    if code != 0:
        sys.stderr.write(open(err_path, errors="replace").read())
    return code if code != 0 else status


if __name__ == "__main__":
    sys.exit(main())
