"""Glimmerline's emission-spectrum engine, its readers and its fit.

Wavelengths in nm, temperatures in K, energies in cm-1.
"""
import os
from typing import Any, Callable, Iterable, Iterator, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, os.PathLike]
_Array = npt.NDArray[np.float64]
_Numbers = npt.ArrayLike

class FileFormatError(OSError, ValueError):
    """A file was read, but its content is not what it must be."""

class Parameter:
    name: str
    value: float
    error: float
    unit: str
    varied: bool
    at_bound: bool
    error_line_data: float

class ParameterTable(dict[str, Parameter]):
    """The fit parameters by name (NAME.temperature and so on with species); doppler_temp finds
    doppler-temp."""

class FitResult:
    converged: bool
    cancelled: bool
    iterations: int
    evaluations: int
    points: int
    dof: int
    chi2: float
    reduced_chi2: float
    seconds: float
    message: str
    adequate: bool
    noise_ratio: float
    adequacy_message: str
    outliers: int
    parameters: ParameterTable
    species: list[dict[str, object]]
    species_models: dict[str, _Array]
    # With vibrational_populations="free": species (list), v, vibrational_energy,
    # relative_population and error (arrays), one entry per v' fitted.
    vibrational_populations: dict[str, Any]
    population_temperatures: list[dict[str, Any]]
    correlation_names: list[str]
    correlation: _Array
    undetermined: list[str]
    x: _Array
    measured: _Array
    model: _Array
    residual: _Array
    def to_json(self) -> str: ...
    def to_table(self) -> str: ...
    def summary(self) -> str: ...
    def _repr_html_(self) -> str: ...
    def plot(self, axes: Optional[Tuple[object, object]] = None, species: bool = True) -> Tuple[object, object]:
        """Measured, model (and each species' share) and residual with matplotlib; returns (top, bottom)."""

class FitResults(list[FitResult]):
    """fit_many's results in row order, also a table of the batch's columns."""
    def columns(self) -> dict[str, list[object]]: ...
    def to_records(self) -> _Array: ...
    def to_pandas(self) -> object: ...
    def _repr_html_(self) -> str: ...

def read_measured(
    file: _Path,
    column: int = 2,
    axis_unit: str = "nm",
    bin_rows: int = 1,
    rows: Union[None, int, str, Tuple[int, int]] = None,
    frames: Union[None, int, str, Tuple[int, int]] = None,
) -> Tuple[_Array, _Array]:
    """Reads a measured spectrum: x in nm, y in the file's unit."""

def read_spectra(
    file: _Path,
    axis_unit: str = "nm",
    bin_rows: int = 1,
    rows: Union[None, int, str, Tuple[int, int]] = None,
    frames: Union[None, int, str, Tuple[int, int]] = None,
) -> Tuple[_Array, _Array, list[str]]:
    """x (nm), Y (one row per spectrum) and the labels of a file of several spectra."""

class LineList(Mapping[str, npt.NDArray]):
    """A line list read once: its columns by name, and its lines for model, simulate, fit and
    fit_many (and species) in place of the file name, which is then not read again."""
    file: str
    molecular: bool
    duplicate_rows: int
    species: str
    source: str
    def __getitem__(self, key: str) -> npt.NDArray: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...

_LineList = Union[str, os.PathLike, LineList]

def read_line_list(input: _Path) -> LineList:
    """A line-list file or a molecular SQLite database: wavelength (nm), energy (cm-1), weight (g),
    strength (A, 1/s) of every line, grade (the accuracy code of A) for a list that has them, and
    vibrational_energy, rotational_energy (E_v, E_J, cm-1), v, J, branch and component of the upper
    state (NaN, -1 and "" on an atomic list)."""

def simulate(
    input: _LineList,
    temperatures: Union[float, Sequence[float]],
    begin: float,
    end: float,
    pixel_width: float,
    lorentzian: float,
    gaussian: float,
    square: float = 0,
    scale_factor: float = 0,
    doppler_temp: float = 300,
    doppler_mass: float = 14,
    wavenumber: int = 1,
    ev: bool = False,
    model: str = "classic",
) -> list[Tuple[_Array, _Array]]:
    """The panels' spectra, one (x nm, y) pair per temperature (K)."""

def model(
    input: _LineList,
    x: _Numbers,
    temperature: float,
    gaussian: float = 0,
    lorentzian: float = 0,
    square: float = 0,
    broadening: float = 0,
    doppler_temp: float = 300,
    doppler_mass: float = 14,
    shift: float = 0,
    scale: float = 1,
    baseline: float = 0,
    slope: float = 0,
    stretch: float = 0,
    integration: str = "fast",
    electron_density: float = 0,
    pressure: float = 0,
    stark_table: Optional[_Path] = None,
) -> _Array:
    """The fit's exact model on the pixels x (nm) at temperature (K)."""

def fit(
    x: _Numbers,
    y: _Numbers,
    input: Optional[_LineList],
    temperature: float,
    gaussian: float = 0,
    lorentzian: float = 0,
    square: float = 0,
    broadening: float = 0,
    doppler_temp: float = 300,
    doppler_mass: float = 14,
    vary: Union[str, Iterable[str]] = ("temperature", "scale", "baseline"),
    robust: bool = False,
    begin: Optional[float] = None,
    end: Optional[float] = None,
    shift: float = 0,
    bounds: Optional[Mapping[str, Tuple[Optional[float], Optional[float]]]] = None,
    progress: Optional[Callable[[int, float], object]] = None,
    species: Optional[Iterable[Union[str, LineList, Mapping[str, object]]]] = None,
    response: Optional[_Path] = None,
    weights: Optional[str] = None,
    gain: Optional[float] = None,
    read_noise: Optional[float] = None,
    exclude: Optional[Iterable[Union[str, Tuple[float, float]]]] = None,
    saturation: Optional[float] = None,
    line_data_uncertainty: Optional[int] = None,
    default_line_uncertainty: Union[None, float, str] = None,
    seed: Optional[int] = None,
    integration: str = "fast",
    threads: Optional[int] = None,
    rotational_temperature: Optional[float] = None,
    vibrational_temperature: Union[None, float, str] = None,
    electron_density: Optional[float] = None,
    pressure: Optional[float] = None,
    stark_table: Optional[_Path] = None,
    vibrational_populations: Optional[str] = None,
) -> FitResult:
    """Fits the exact model to the spectrum (x nm, y), starting at temperature (K); the lab
    options as glimmerline-sim's of the same names; threads caps the cores the fit uses.
    A molecular list has rotational- and vibrational-temperature; vibrational_temperature
    "@rotational" ties the second to the first."""

def fit_many(
    x: _Numbers,
    Y: _Numbers,
    input: Optional[_LineList],
    temperature: float,
    gaussian: float = 0,
    lorentzian: float = 0,
    square: float = 0,
    broadening: float = 0,
    doppler_temp: float = 300,
    doppler_mass: float = 14,
    vary: Union[str, Iterable[str]] = ("temperature", "scale", "baseline"),
    robust: bool = False,
    begin: Optional[float] = None,
    end: Optional[float] = None,
    shift: float = 0,
    bounds: Optional[Mapping[str, Tuple[Optional[float], Optional[float]]]] = None,
    threads: Optional[int] = None,
    species: Optional[Iterable[Union[str, LineList, Mapping[str, object]]]] = None,
    response: Optional[_Path] = None,
    weights: Optional[str] = None,
    gain: Optional[float] = None,
    read_noise: Optional[float] = None,
    exclude: Optional[Iterable[Union[str, Tuple[float, float]]]] = None,
    saturation: Optional[float] = None,
    line_data_uncertainty: Optional[int] = None,
    default_line_uncertainty: Union[None, float, str] = None,
    seed: Optional[int] = None,
    integration: str = "fast",
    rotational_temperature: Optional[float] = None,
    vibrational_temperature: Union[None, float, str] = None,
    electron_density: Optional[float] = None,
    pressure: Optional[float] = None,
    stark_table: Optional[_Path] = None,
    vibrational_populations: Optional[str] = None,
) -> FitResults:
    """fit() for each row of Y, on every core, in row order."""
