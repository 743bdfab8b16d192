#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// What the module's functions throw, and the Python exceptions they become:
// a bad value or shape is a ValueError, a file that cannot be read an
// OSError (FileNotFoundError when it is not there), a file whose content is
// wrong a FileFormatError, which is both.
namespace pybind11 {
class module_;
}

namespace PythonErrors {

struct BadValue : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct FileProblem : std::runtime_error
{
    enum class Kind { Missing, Unreadable, Content };
    FileProblem(Kind kind, const QString &fileName, const std::string &message)
        : std::runtime_error(message), kind(kind), fileName(fileName.toStdString())
    {
    }
    Kind kind;
    std::string fileName;
};

// A reader's error about fileName, classed by what is on disk: a file that
// is there and readable was read, so the fault is in its content.
[[noreturn]] void throwFileError(const QString &fileName, const std::string &message);

// Declares FileFormatError in the module and translates the errors above,
// the fit's and the measured reader's.
void registerTranslations(pybind11::module_ &module);

} // namespace PythonErrors
