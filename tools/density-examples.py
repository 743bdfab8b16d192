# The synthetic spectra of the manual's electron-density examples, made by
# this project's own model (the Python module's model()). Run from the
# checkout:
#   PYTHONPATH=build/python python3 tools/density-examples.py OUTDIR
import os
import sys

import numpy as np
import glimmerline as gl

out = sys.argv[1] if len(sys.argv) > 1 else "."
hydrogen = "examples/hydrogen-I.csv"
argon = "examples/argon-I.csv"


def write(name, x, y, peak, baseline, noise, seed):
    y = peak * y / y.max() + baseline + np.random.default_rng(seed).normal(0, noise, x.size)
    np.savetxt(os.path.join(out, name), np.c_[x, y], delimiter=",", fmt="%.6f")


# H-alpha and H-beta at n_e = 5e21 m^-3, 11,000 K, a gas at 3,000 K.
x = np.round(np.linspace(480, 665, 4200), 6)
write("balmer-5e21.csv", x,
      gl.model(hydrogen, x, 11000, gaussian=0.05, doppler_temp=3000, doppler_mass=1.008, electron_density=5e21),
      1000, 5, 2, 1)

# An illustrative Stark table (not measured values) for two Ar I lines.
table = os.path.join(out, "stark-table.csv")
with open(table, "w") as target:
    target.write("# illustrative Stark widths and shifts, not measured values\n"
                 "wavelength,species,width,shift,n_ref,T_ref,exponent\n"
                 "811.531,Ar I,0.06,0.025,1e23,10000,0.3\n"
                 "794.818,Ar I,0.05,0.02,1e23,10000,0.3\n")
x = np.round(np.linspace(790, 815, 1250), 6)
write("argon-stark-1e23.csv", x,
      gl.model(argon, x, 10000, gaussian=0.02, doppler_temp=3000, doppler_mass=39.948, electron_density=1e23,
               stark_table=table),
      1000, 5, 2, 2)

# Argon at one atmosphere and 1,000 K: van der Waals widths of a few pm.
x = np.round(np.linspace(805, 815, 2000), 6)
write("argon-1atm.csv", x,
      gl.model(argon, x, 10000, gaussian=0.005, doppler_temp=1000, doppler_mass=39.948, pressure=101325),
      1000, 5, 2, 3)
