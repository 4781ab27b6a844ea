#!/usr/bin/env python3
"""The figures of bench_refresh by instruction count, from callgrind's files.

bench_refresh asks callgrind to collect inside its measured runs only and to
write the instructions of each figure out under its label and its number of
runs. Run it, its child processes included, under callgrind, then give this
script the folder of the files:

    valgrind --tool=callgrind --collect-atstart=no --trace-children=yes \\
        --callgrind-out-file=OUT/cg.%p build/bin/bench_refresh --quick [--only SECTION]
    bench/callgrind_table.py OUT

It prints the instructions per run of every label and the ratios of the
figures whose labels were measured.
"""
import collections
import os
import re
import sys


def read_dumps(folder):
    """Instructions in all and runs in all, by label."""
    totals = collections.Counter()
    runs = collections.Counter()
    for name in sorted(os.listdir(folder)):
        label = None
        count = None
        with open(os.path.join(folder, name), errors='replace') as lines:
            for line in lines:
                if line.startswith('desc: Trigger: Client Request: '):
                    match = re.match(r'(\S+) runs=(\d+)', line[len('desc: Trigger: Client Request: '):])
                    if match:
                        label = match.group(1)
                        count = int(match.group(2))
                elif line.startswith(('totals:', 'summary:')) and label:
                    totals[label] += int(line.split()[1])
                    runs[label] += count
                    break
    return {label: totals[label] / runs[label] for label in totals if runs[label]}


FIGURES = [
    # (what, measured, yardstick, goal)
    ('database path, forced refresh', 'forced-path', 'raw-path', '<= 1.10'),
    ('database path / prepared-once floor', 'forced-path', 'floor-path', ''),
    ('whole forced refresh', 'forced-refresh', 'raw-refresh', ''),
    ('record change, database path', 'change', 'raw-change', '<= 1.10, < 1.0 once seen'),
    ('record change / prepared-once floor', 'change', 'floor-change', ''),
    ('whole record change', 'whole-change', 'raw-whole-change', '<= 1.6'),
    ('20 rules + the 9,999-row rule', 'large', 'raw-large', '<= 1.10'),
    ('page step / (fixed text + repaint)', 'page', ('raw-fixed-text', 'repaint'), '<= 1.2'),
    ('start-up', 'startup', 'raw-startup', '<= 1.10'),
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    per_run = read_dumps(sys.argv[1])
    for label in sorted(per_run):
        print(f'  {label:24} {per_run[label] / 1e6:12.3f} M instructions per run')
    print()

    def value(labels):
        labels = labels if isinstance(labels, tuple) else (labels,)
        if not all(label in per_run for label in labels):
            return None
        return sum(per_run[label] for label in labels)

    for what, measured, yardstick, goal in FIGURES:
        m, y = value(measured), value(yardstick)
        if m is not None and y:
            print(f'  {what:40} {m / y:7.2f}   {goal}')
    for low, high in ((20, 200), (200, 1000)):
        keys = [f'rules-{low}', f'rules-{high}', f'raw-rules-{low}', f'raw-rules-{high}']
        if all(k in per_run for k in keys):
            panel = per_run[keys[1]] - per_run[keys[0]]
            raw = per_run[keys[3]] - per_run[keys[2]]
            print(f'  {"extra rule, " + str(low) + " to " + str(high):40} {panel / raw:7.2f}   <= 1.2')
    if 'startup' in per_run and 'catalogue' in per_run:
        print(f'  {"icon catalogue, share of start-up":40} {100 * per_run["catalogue"] / per_run["startup"]:6.1f}%   <= 5%')
        if 'pictures' in per_run:
            page = per_run['catalogue'] + per_run['pictures']
            print(f'  {"first page of icons, share of start-up":40} {100 * page / per_run["startup"]:6.1f}%   <= 20%')


if __name__ == '__main__':
    main()
