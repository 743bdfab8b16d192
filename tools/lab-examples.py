# The synthetic spectra of the manual's worked examples for a response, a
# stretch and several species, made by this project's own model (the Python
# module's model()), with seeded noise. Run from the checkout:
#   PYTHONPATH=build/python python3 tools/lab-examples.py OUTDIR
import os
import sys

import numpy as np
import glimmerline as gl

out = sys.argv[1] if len(sys.argv) > 1 else "."
argon = "examples/argon-I.csv"
nitrogen = "../shared/data/n2plus-first-negative.csv"
rng = np.random.default_rng(17)
inst = dict(gaussian=0.1, lorentzian=0.01, broadening=1, doppler_temp=300)


def save(name, x, y):
    np.savetxt(os.path.join(out, name), np.column_stack([x, y]), delimiter=",", fmt="%.6f",
               header="wavelength_nm,counts")


x = np.round(np.arange(690, 860.0001, 0.1), 4)
# Ar I at 9500 K seen through a response falling from 1 to 0.35 over 690-860 nm.
r = 1 - 0.65 * (x - 690) / 170
s = gl.model(argon, x, 9500, doppler_mass=40, **inst)
save("response-measured.csv", x, 20000 / s.max() * s * r + 100 + rng.normal(0, 20, x.size))
np.savetxt(os.path.join(out, "response.csv"), np.column_stack([[690, 860], [1, 0.35]]), delimiter=",", fmt="%g",
           header="wavelength_nm,response")
# Ar I at 8800 K on an axis off by 0.04 nm and stretched by 5e-4 about 775 nm.
s = gl.model(argon, x, 8800, doppler_mass=40, shift=0.04, stretch=5e-4, **inst)
save("stretch-measured.csv", x, 20000 / s.max() * s + 100 + rng.normal(0, 20, x.size))
# The N2+ band at 427.8 nm (2500 K) under Ar I lines (9000 K), 415-432 nm.
x = np.round(np.arange(415, 432.0001, 0.02), 4)
inst = dict(gaussian=0.03, lorentzian=0.005, broadening=1, doppler_temp=300)
n = gl.model(nitrogen, x, 2500, doppler_mass=28, **inst)
a = gl.model(argon, x, 9000, doppler_mass=40, **inst)
save("survey-measured.csv", x, 10000 * n / n.max() + 6000 * a / a.max() + 100 + rng.normal(0, 20, x.size))
# The survey 300-860 nm in 2241 pixels: OH 3000 K, N2+ 4000 K, H I 12000 K and
# Ar I 9000 K behind one instrument, each species' strongest pixel given.
x = np.round(np.linspace(300, 860, 2241), 6)
inst = dict(gaussian=0.15, lorentzian=0.01, broadening=1, doppler_temp=300)
data = "../shared/data/"
y = 100 + rng.normal(0, 20, x.size)
for name, T, mass, peak in [("oh-A-X.csv", 3000, 17, 8000), ("n2plus-first-negative.csv", 4000, 28, 10000),
                            ("hydrogen-I.csv", 12000, 1, 5000), ("argon-I.csv", 9000, 40, 12000)]:
    s = gl.model(data + name, x, T, doppler_mass=mass, **inst)
    y += peak * s / s.max()
save("survey-300-860.csv", x, y)
