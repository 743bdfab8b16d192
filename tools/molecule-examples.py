# The synthetic band of the manual's molecular examples: N2+ B-X at
# T_rot = 600 K and T_vib = 3500 K, made by this project's own model (the
# Python module's model()) one v' at a time: model() weighs a line by
# g A exp(-c2 (E_v + E_J) / T), so the lines of one v' at T = T_rot times
# exp(-c2 E_v (1/T_vib - 1/T_rot)) are weighed g A exp(-c2 E_v / T_vib)
# exp(-c2 E_J / T_rot). Run from the checkout:
#   PYTHONPATH=build/python python3 tools/molecule-examples.py OUTDIR
import os
import sys

import numpy as np
import glimmerline as gl

out = sys.argv[1] if len(sys.argv) > 1 else "."
nitrogen = "../shared/data/n2plus-first-negative.csv"
c2 = 1.438776877
t_rot, t_vib = 600.0, 3500.0
x = np.round(np.linspace(381, 392, 700), 5)
inst = dict(gaussian=0.03, doppler_temp=300, doppler_mass=28)

with open(nitrogen) as source:
    header = [next(source), next(source)]
    rows = [line for line in source]
total = np.zeros_like(x)
for v in sorted({int(row.split(",")[6]) for row in rows}):
    mine = [row for row in rows if int(row.split(",")[6]) == v]
    e_v = float(mine[0].split(",")[15])
    part = os.path.join(out, f"n2plus-v{v}.csv")
    with open(part, "w") as target:
        target.writelines(header + mine)
    total += gl.model(part, x, t_rot, **inst) * np.exp(-c2 * e_v * (1 / t_vib - 1 / t_rot))
    os.remove(part)
rng = np.random.default_rng(23)
y = 10000 * total / total.max() + 200 + rng.normal(0, 30, x.size)
np.savetxt(os.path.join(out, "n2plus-600-3500.csv"), np.column_stack([x, y]), delimiter=",", fmt="%.6f",
           header="wavelength_nm,counts")
