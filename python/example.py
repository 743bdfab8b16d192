"""The manual's Python example: fit the bundled synthetic argon
spectrum, print T with its error, and plot measured, model and residual.

    PYTHONPATH=build/python python3 python/example.py docs/python-fit.png
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import glimmerline as gl

examples = pathlib.Path(__file__).resolve().parents[1] / "examples"
x, y = gl.read_measured(examples / "argon-I-measured.csv")
res = gl.fit(x, y, examples / "argon-I.csv", temperature=5000, gaussian=0.1, lorentzian=0.01,
             broadening=1, doppler_temp=300, doppler_mass=40, vary=["temperature", "scale", "baseline"])
T = res.parameters["temperature"]
print(f"T = {T.value:.0f} ± {T.error:.0f} K, reduced chi2 {res.reduced_chi2:.1f}, {res.message}")

fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(9, 5), gridspec_kw={"height_ratios": [3, 1]})
top.plot(res.x, res.measured, lw=0.6, color="0.55", label="measured")
top.plot(res.x, res.model, lw=0.8, color="C3", label=f"model, T = {T.value:.0f} ± {T.error:.0f} K")
top.set_ylabel("counts")
top.legend(loc="upper left")
bottom.plot(res.x, res.residual, lw=0.5, color="C0")
bottom.set_xlabel("wavelength [nm]")
bottom.set_ylabel("residual")
fig.tight_layout()
fig.savefig(sys.argv[1] if len(sys.argv) > 1 else "python-fit.png", dpi=100)
