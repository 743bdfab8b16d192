"""Peak memory and time of fit_many on a series written by glimmerline-batch-series.

    PYTHONPATH=BUILD/python python3 bench/fit_many_memory.py SERIES.csv [THREADS]

Fits every spectrum column of SERIES.csv with the series' instrument (Ar I,
as bench/batch-scaling.sh does) and prints the wall time and the process's
peak resident memory, which holds every result.
"""
import pathlib
import resource
import sys
import time

import numpy as np

import glimmerline as gl

series = pathlib.Path(sys.argv[1])
threads = int(sys.argv[2]) if len(sys.argv) > 2 else None
data = pathlib.Path(__file__).resolve().parents[2] / "shared" / "data"
table = np.loadtxt(series, delimiter=",", skiprows=1)
x, Y = table[:, 0], np.ascontiguousarray(table[:, 1:].T)
del table
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
results = gl.fit_many(x, Y, data / "argon-I.csv", temperature=5000, gaussian=0.1, lorentzian=0.01, broadening=1,
                      doppler_mass=40, threads=threads)
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
converged = sum(r.converged for r in results)
print(f"{len(results)} spectra of {x.size} points: {seconds:.1f} s, {converged} converged; "
      f"peak {peak / 1024:.0f} MB ({before / 1024:.0f} MB before the fits)")
