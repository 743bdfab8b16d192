// Python's headers before Qt's: Qt's `slots` macro breaks them.
#include <pybind11/pybind11.h>

#include "Errors.h"

#include "Fit.h"
#include "MeasuredSpectrum.h"

#include <QFileInfo>

namespace py = pybind11;

namespace PythonErrors {

void throwFileError(const QString &fileName, const std::string &message)
{
    const QFileInfo info(fileName);
    FileProblem::Kind kind = FileProblem::Kind::Content;
    if (fileName.isEmpty() || !info.exists())
        kind = FileProblem::Kind::Missing;
    else if (!info.isFile() || !info.isReadable())
        kind = FileProblem::Kind::Unreadable;
    throw FileProblem(kind, fileName, message);
}

void registerTranslations(py::module_ &module)
{
    // Both bases, so that `except OSError` and `except ValueError` both catch a malformed file.
    const py::object fileFormatError = py::module_::import("builtins").attr("type")(
        "FileFormatError", py::make_tuple(py::handle(PyExc_OSError), py::handle(PyExc_ValueError)),
        py::dict(py::arg("__module__") = "glimmerline",
                 py::arg("__doc__") = "A file was read, but its content is not what it must be."));
    module.attr("FileFormatError") = fileFormatError;

    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending)
                std::rethrow_exception(pending);
        } catch (const FileProblem &error) {
            const py::object formatError = py::module_::import("glimmerline").attr("FileFormatError");
            PyObject *type = error.kind == FileProblem::Kind::Missing      ? PyExc_FileNotFoundError
                             : error.kind == FileProblem::Kind::Unreadable ? PyExc_OSError
                                                                           : formatError.ptr();
            // OSError(errno, text, filename) would put "[Errno n]" before the
            // command line's text, which names the file already.
            PyErr_SetString(type, error.what());
        } catch (const BadValue &error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const Fit::Error &error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        }
    });
}

} // namespace PythonErrors
