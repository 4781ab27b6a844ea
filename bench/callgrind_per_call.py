#!/usr/bin/env python3
"""Instructions per call (and in all) of named functions, from a callgrind output file.

Where perf_event_open is not allowed, bench_refresh can only time its figures;
run it under callgrind with collection switched on inside the measured
functions, and this prints their inclusive instruction counts per call
(see README.md, "Counting instructions without perf").

    callgrind_per_call.py callgrind.out NAME [NAME ...]

NAME is any part of a function's name; every function whose name contains it
is listed.
"""
import collections
import re
import sys


def per_call(path):
    names = {}
    calls = collections.Counter()
    cost = collections.Counter()
    callee = None
    pending_calls = None

    def name_of(token):
        # Compressed names: "(12) full name" the first time, "(12)" after.
        match = re.match(r'\((\d+)\)(?: (.*))?', token)
        if not match:
            return token
        number, name = match.groups()
        if name:
            names[number] = name
        return names.get(number, number)

    with open(path) as lines:
        for line in lines:
            line = line.rstrip('\n')
            if line.startswith('cfn='):
                callee = name_of(line[4:])
            elif line.startswith('fn='):
                name_of(line[3:])
            elif line.startswith('calls='):
                pending_calls = int(line[6:].split()[0])
            elif pending_calls is not None:
                # The line after "calls=" holds the call's inclusive cost.
                fields = line.split()
                calls[callee] += pending_calls
                cost[callee] += int(fields[1]) if len(fields) > 1 else 0
                pending_calls = None
    return calls, cost


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    calls, cost = per_call(sys.argv[1])
    for wanted in sys.argv[2:]:
        for function in sorted(cost):
            if wanted in function and calls[function]:
                print(f'{cost[function] / calls[function]:14.0f} instructions per call, '
                      f'{calls[function]:6d} calls, {cost[function]:14d} in all  {function}')


if __name__ == '__main__':
    main()
