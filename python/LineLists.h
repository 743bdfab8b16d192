#pragma once

#include <pybind11/pybind11.h>

#include "LineList.h"

#include <QString>

#include <map>
#include <memory>

// Line lists read once in Python and handed to model, simulate, fit and
// fit_many in place of a file name.
namespace LineLists {

using Shared = std::shared_ptr<const Fit::LineListFile>;

// The lists handed to a fit, by the file name the fit's problem carries.
using Handed = std::map<QString, Shared>;

// The class LineList and read_line_list.
void bind(pybind11::module_ &module);

bool isLineList(const pybind11::object &input);

// The file a LineList was read from, or the path (str or os.PathLike).
QString fileOf(const pybind11::object &input);

// The lines of a LineList, or those of the file read now. Raises the
// readers' file errors.
Shared linesOf(const pybind11::object &input);

// Notes a LineList in handed under its file name; a path adds nothing.
void noteHanded(const pybind11::object &input, Handed &handed);

} // namespace LineLists
