#!/usr/bin/python3
"""Summarises the lane wait table that VELORIN_WAIT_PROBE writes.

Usage: wait_table.py TABLE [MIN_US]

Prints, averaged over the lanes and per block (microseconds):
- each progress wait point (slot > value) with the stage that waits;
- each ordered segment: a point N that blocks wait at is held by a block
  from its post of N to its next post in the slot; the next block waits at
  N until then.
  The hold less the block's own wait inside it is the work that runs in
  order: the longest of those sets the pace of the lanes. Where a block
  posts N early (before its wait at N), the hold ends at that post, and the
  stretch up to the repeated post (the work there and the wait at N) is
  unheld: listed apart.
Rows below MIN_US (default 100) are left out.
"""
import collections
import sys


def main():
    path = sys.argv[1]
    least = float(sys.argv[2]) if len(sys.argv) > 2 else 100.0
    rows = collections.defaultdict(list)
    stages = {}
    blocks = collections.defaultdict(int)
    for line in open(path):
        parts = [p.strip() for p in line.split("|")]
        if len(parts) < 8 or not parts[0].isdigit():
            continue
        lane, point, stage, count, total_ms = parts[0], parts[1], parts[2], int(parts[3]), float(parts[4])
        if point == "block (whole)":
            blocks[lane] = count
        rows[(lane, point)].append(total_ms)
        stages.setdefault(point, stage)
    lanes = sorted(blocks)
    total_blocks = sum(blocks.values())

    def per_block(point):
        ms = sum(sum(rows.get((lane, point), [0.0])) for lane in lanes)
        return 1000.0 * ms / total_blocks if total_blocks else 0.0

    points = sorted({p for (_, p) in rows}, key=lambda p: (p.split()[0], [int(x) for x in p.replace(":", " ").split() if x.isdigit()]))
    print(f"lanes {len(lanes)}, blocks {total_blocks}; microseconds per block")
    print()
    print("| point | stage | wait |")
    print("|---|---|---|")
    for p in points:
        if p.startswith("segment") or p.startswith("unheld"):
            continue
        v = per_block(p)
        if v >= least or not p.startswith("progress"):
            print(f"| {p} | {stages[p]} | {v:.0f} |")
    print()
    print("| held point | until post | stage at the post | hold | own wait inside | ordered work |")
    print("|---|---|---|---|---|---|")
    previous = {}
    for p in points:
        if not p.startswith("segment"):
            continue
        slot = int(p.split()[1].rstrip(":"))
        value = int(p.split()[-1])
        hold = per_block(p)
        early = f"unheld {slot}: at {value}" in stages
        own = 0.0 if early else per_block(f"progress {slot} > {value}")
        held = previous.get(slot, 1)
        previous[slot] = value
        # Only a point that a block waits at is held.
        waited = any(q == f"progress {slot} > {held}" for q in points)
        if waited and hold - own >= least:
            print(f"| {slot} > {held} | {value} | {stages[p]} | {hold:.0f} | {own:.0f} | {hold - own:.0f} |")
    unheld = [p for p in points if p.startswith("unheld")]
    if unheld:
        print()
        print("| early post | stage at the repeated post | unheld stretch | own wait inside | unheld work |")
        print("|---|---|---|---|---|")
        for p in unheld:
            slot = int(p.split()[1].rstrip(":"))
            value = int(p.split()[-1])
            stretch = per_block(p)
            own = per_block(f"progress {slot} > {value}")
            print(f"| {slot}: {value} | {stages[p]} | {stretch:.0f} | {own:.0f} | {stretch - own:.0f} |")


main()
