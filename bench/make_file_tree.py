#!/usr/bin/env python3
# Makes the benchmarks' file tree: 100,000 small files (0..703 bytes) in 5,000
# folders spread over 50 groups, under the folder given as the only argument.
import os
import sys

root = sys.argv[1]
for d in range(5000):
    folder = os.path.join(root, "g%02d" % (d % 50), "d%04d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(20):
        with open(os.path.join(folder, "f%02d" % f), "wb") as fh:
            fh.write(b"x" * (f * 37))
