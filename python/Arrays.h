#pragma once

#include <pybind11/numpy.h>

#include <vector>

// Between numpy arrays and the libraries' vectors.
namespace Arrays {

using DoubleArray = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

// The vector's storage becomes the array's: no copy.
pybind11::array_t<double> fromVector(std::vector<double> &&values);
// Rows of equal length as one 2-D array.
pybind11::array_t<double> fromRows(const std::vector<std::vector<double>> &rows);

// Any sequence of numbers as float64; throws BadValue naming `name` for
// anything else, for a dimension other than `dimensions`, or for a value
// that is not finite.
DoubleArray numbers(const pybind11::handle &object, const char *name, int dimensions);

// A spectrum's axis: one dimension, finite, strictly ascending.
std::vector<double> axis(const pybind11::handle &object, const char *name);
// Intensities on that axis: one dimension, finite, as many as the axis.
std::vector<double> intensities(const pybind11::handle &object, const char *name, std::size_t count,
                                const char *axisName);

} // namespace Arrays
