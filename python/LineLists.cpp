/*
 * Reads line lists for Python and lets a list that was read once stand in for a file name in later
 * calls. read_line_list turns a path into a ReadList, which holds the file name, a shared constant
 * list of lines and a dict of arrays built from them. Calls that take a line list go through
 * fileOf, linesOf and noteHanded, which look at the argument's type: a ReadList gives what it
 * already holds, and anything else counts as a path. The readers run without the GIL, which is
 * back before a file error is passed on to Python.
 */
#include "LineLists.h"

#include "Arrays.h"
#include "Errors.h"
#include "ListedLines.h"
#include "ModelError.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>

namespace py = pybind11;
using namespace pybind11::literals;

namespace LineLists {
namespace {

// What read_line_list returns: the lines, and their columns as arrays.
struct ReadList
{
    // The name as it was given, not made absolute; it is also the key under which noteHanded files
    // the list.
    QString file;
    Shared list;
    // Built from copies of the values, so changing an array in Python does not change the lines
    // that a fit is handed.
    py::dict columns;
};

QString pathText(const py::object &path)
{
    return QString::fromStdString(py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>());
}

Shared readFile(const QString &name)
{
    // The release ends with the try block, by return or by exception, so the handler holds the GIL
    // again. throwFileError has to throw, as nothing is returned after it.
    try {
        py::gil_scoped_release unlocked;
        return std::make_shared<const Fit::LineListFile>(Fit::readLineListFile(name));
    } catch (const Fit::Error &error) {
        PythonErrors::throwFileError(name, error.what());
    }
}

// The accuracy codes of A, one per line; empty when the list has none.
std::vector<std::string> grades(const QString &name, const Fit::LineListFile &list)
{
    // Field 13 of the molecular layout is the vacuum wavelength, not a grade.
    if (list.database || (!list.lines.empty() && list.lines.front().molecular()))
        return {};
    // Reads the file a second time, with the reader whose lines carry the accuracy grade.
    std::vector<Lines::ListedLine> listed;
    try {
        py::gil_scoped_release unlocked;
        listed = Lines::readListedLines(name);
    } catch (const Fit::Error &error) {
        PythonErrors::throwFileError(name, error.what());
    }
    std::vector<std::string> codes;
    bool any = false;
    for (const Lines::ListedLine &line : listed) {
        codes.push_back(line.grade.toStdString());
        any = any || !line.grade.isEmpty();
    }
    // One grade is enough to keep the whole column: "B", "", "" gives three codes, while three
    // empty grades give none and so no column.
    return any ? codes : std::vector<std::string>();
}

py::dict columnsOf(const QString &name, const Fit::LineListFile &list)
{
    std::vector<double> wavelength, energy, weight, strength, vibrational, rotational, J;
    std::vector<int> v, component;
    std::vector<std::string> branch;
    for (const Fit::Line &line : list.lines) {
        wavelength.push_back(line.wavelength);
        energy.push_back(line.energy);
        weight.push_back(line.weight);
        strength.push_back(line.probability);
        vibrational.push_back(line.vibrationalEnergy);
        rotational.push_back(line.rotationalEnergy);
        J.push_back(line.J);
        v.push_back(line.v);
        component.push_back(line.component);
        branch.push_back(line.branch.toStdString());
    }
    py::dict columns;
    columns["wavelength"] = Arrays::fromVector(std::move(wavelength));
    columns["energy"] = Arrays::fromVector(std::move(energy));
    columns["weight"] = Arrays::fromVector(std::move(weight));
    columns["strength"] = Arrays::fromVector(std::move(strength));
    const std::vector<std::string> codes = grades(name, list);
    // Codes belong to lines by position, so the column is added only when the counts agree. A
    // database or a molecular list that has lines gets no codes and fails this test.
    if (codes.size() == list.lines.size())
        columns["grade"] = py::module_::import("numpy").attr("array")(py::cast(codes));
    // An atomic list's are NaN, -1 and "".
    const py::object numpy = py::module_::import("numpy");
    columns["vibrational_energy"] = Arrays::fromVector(std::move(vibrational));
    columns["rotational_energy"] = Arrays::fromVector(std::move(rotational));
    // The dtype is spelled out because numpy would make float64 of an empty Python list, and its
    // default integer differs between platforms.
    columns["v"] = numpy.attr("array")(py::cast(v), "dtype"_a = "int64");
    columns["J"] = Arrays::fromVector(std::move(J));
    columns["branch"] = numpy.attr("array")(py::cast(branch), "dtype"_a = "str");
    columns["component"] = numpy.attr("array")(py::cast(component), "dtype"_a = "int64");
    return columns;
}

ReadList readLineList(const py::object &path)
{
    ReadList read;
    read.file = pathText(path);
    read.list = readFile(read.file);
    read.columns = columnsOf(read.file, *read.list);
    return read;
}

} // namespace

bool isLineList(const py::object &input)
{
    return py::isinstance<ReadList>(input);
}

QString fileOf(const py::object &input)
{
    if (py::isinstance<ReadList>(input))
        return input.cast<const ReadList &>().file;
    return pathText(input);
}

// A LineList shares its pointer without touching the disk; a path is read anew on each call.
Shared linesOf(const py::object &input)
{
    if (py::isinstance<ReadList>(input))
        return input.cast<const ReadList &>().list;
    return readFile(pathText(input));
}

void noteHanded(const py::object &input, Handed &handed)
{
    if (py::isinstance<ReadList>(input)) {
        const ReadList &read = input.cast<const ReadList &>();
        // Two lists with the same file name share one entry, and the one noted last stays.
        handed[read.file] = read.list;
    }
}

void bind(py::module_ &module)
{
    // No constructor is bound, so Python gets a LineList only from read_line_list. The mapping
    // methods pass straight on to the dict, which gives its own KeyError, order and views.
    py::class_<ReadList>(module, "LineList",
                         "A line list read once: its columns by name, as a dict gives them, and the lines "
                         "themselves for model, simulate, fit and fit_many in place of the file name.")
        .def("__getitem__", [](const ReadList &read, const py::object &key) { return read.columns[key]; })
        .def("__contains__", [](const ReadList &read, const py::object &key) { return read.columns.contains(key); })
        .def("__iter__", [](const ReadList &read) { return py::iter(read.columns); })
        .def("__len__", [](const ReadList &read) { return read.columns.size(); })
        .def("keys", [](const ReadList &read) { return read.columns.attr("keys")(); })
        .def("values", [](const ReadList &read) { return read.columns.attr("values")(); })
        .def("items", [](const ReadList &read) { return read.columns.attr("items")(); })
        .def("get", [](const ReadList &read, const py::object &key, const py::object &otherwise) {
            return read.columns.attr("get")(key, otherwise);
        }, py::arg("key"), py::arg("default") = py::none())
        .def_property_readonly("file", [](const ReadList &read) { return read.file.toStdString(); })
        .def_property_readonly("molecular", [](const ReadList &read) {
            // The first line speaks for the whole list; an empty list is not molecular, and the
            // size test keeps front() from being called on it.
            return !read.list->lines.empty() && read.list->lines.front().molecular();
        })
        .def_property_readonly("duplicate_rows", [](const ReadList &read) { return read.list->duplicateRows; })
        .def_property_readonly("species", [](const ReadList &read) { return read.list->species.toStdString(); })
        .def_property_readonly("source", [](const ReadList &read) { return read.list->source.toStdString(); })
        .def("__repr__", [](const ReadList &read) {
            // For example "<LineList n2.db: 840 lines, molecular>"; an atomic list ends after
            // "lines".
            return QStringLiteral("<LineList %1: %2 lines%3>")
                .arg(read.file)
                .arg(read.list->lines.size())
                .arg(!read.list->lines.empty() && read.list->lines.front().molecular() ? QStringLiteral(", molecular")
                                                                                       : QString())
                .toStdString();
        });

    module.def("read_line_list", &readLineList, py::arg("input"),
               R"(read_line_list(input) -> LineList

Reads a line list: the program's text format (two header lines, then
wavelength, upper-level energy, index, statistical weight, transition
probability) or a molecular SQLite database (tables lines, upper_states).

Returns a LineList, a mapping of arrays, one entry per line:
  wavelength  nm
  energy      upper-level energy, cm-1
  weight      statistical weight g of the upper level
  strength    transition probability A, 1/s
  grade       only for a list that has them: the accuracy code of A (field 13,
              "AAA" ... "E"), a str array, "" for a line without one
and the molecular columns, for split energies E = E_v + E_J (NaN, -1 and ""
on an atomic list):
  vibrational_energy, rotational_energy   E_v and E_J, cm-1
  v, J        the upper state's v' (int) and J'
  branch      str array, e.g. "P1"
  component   the upper state's fine-structure component (int; -1 unknown)
Its attributes: file, molecular, duplicate_rows (of a database, dropped),
species and source. Hand it to model, simulate, fit and fit_many (and in
species) in place of the file name: the file is not read again.
Raises FileNotFoundError/OSError, or FileFormatError naming the bad line.)");
}

} // namespace LineLists
