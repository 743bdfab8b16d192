// Python's headers before Qt's: Qt's `slots` macro breaks them.
#include <pybind11/pybind11.h>

#include "Arrays.h"

#include "Errors.h"

#include <QString>

#include <cmath>
#include <memory>

namespace py = pybind11;
using PythonErrors::BadValue;

namespace Arrays {
namespace {

// Ten significant digits keep messages short: 0.1 reads "0.1". Values that differ only beyond that
// look alike.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

py::array_t<double> fromVector(std::vector<double> &&values)
{
    // Ownership passes in steps: the unique_ptr frees the vector if making the capsule throws, and
    // lets go only once the capsule is there to delete it. Releasing earlier could leak, not
    // releasing would delete twice.
    auto owner = std::make_unique<std::vector<double>>(std::move(values));
    const std::vector<double> *held = owner.get();
    py::capsule base(owner.get(), [](void *pointer) { delete static_cast<std::vector<double> *>(pointer); });
    owner.release();
    // With a base given, the array refers to the vector's memory and keeps the capsule alive as
    // long as it needs it.
    return py::array_t<double>(py::ssize_t(held->size()), held->data(), base);
}

py::array_t<double> fromRows(const std::vector<std::vector<double>> &rows)
{
    const py::ssize_t n = py::ssize_t(rows.size());
    // The first row sets the width for all, and the loop below does not check the others, so none
    // may be shorter. No rows give a 0 by 0 array.
    py::array_t<double> result({n, n > 0 ? py::ssize_t(rows.front().size()) : py::ssize_t(0)});
    auto view = result.mutable_unchecked<2>();
    for (py::ssize_t a = 0; a < view.shape(0); ++a)
        for (py::ssize_t b = 0; b < view.shape(1); ++b)
            view(a, b) = rows[std::size_t(a)][std::size_t(b)];
    return result;
}

DoubleArray numbers(const py::handle &object, const char *name, int dimensions)
{
    // A conversion to double would drop the imaginary parts without a word.
    if (const py::array given = py::array::ensure(object); given && given.dtype().kind() == 'c')
        throw BadValue(QStringLiteral("%1 holds complex numbers; give its real part (%1.real) if that is meant")
                           .arg(QString::fromLatin1(name))
                           .toStdString());
    // On failure ensure clears Python's own error and returns an empty object, so the error raised
    // is the one that names the argument. The result is contiguous and row by row, which the flat
    // loop below relies on.
    DoubleArray array = DoubleArray::ensure(object);
    if (!array)
        throw BadValue(QStringLiteral("%1 must be an array of numbers").arg(QString::fromLatin1(name)).toStdString());
    if (array.ndim() != dimensions)
        throw BadValue(QStringLiteral("%1 must have %2 dimension%3, not %4")
                           .arg(QString::fromLatin1(name))
                           .arg(dimensions)
                           .arg(dimensions == 1 ? QString() : QStringLiteral("s"))
                           .arg(array.ndim())
                           .toStdString());
    const double *values = array.data();
    for (py::ssize_t i = 0; i < array.size(); ++i)
        if (!std::isfinite(values[i])) {
            QString where;
            // Turns the flat position into indices, last dimension first. In a 2 by 3 array,
            // position 4 gives 4 % 3 = 1, then 4 / 3 = 1 and 1 % 2 = 1, so the text is "[1][1]".
            py::ssize_t rest = i;
            for (int d = dimensions - 1; d >= 0; --d) {
                where.prepend(QStringLiteral("[%1]").arg(rest % array.shape(d)));
                rest /= array.shape(d);
            }
            throw BadValue(QStringLiteral("%1%2 is %3, not a finite number")
                               .arg(QString::fromLatin1(name), where, number(values[i]))
                               .toStdString());
        }
    return array;
}

std::vector<double> axis(const py::handle &object, const char *name)
{
    const DoubleArray array = numbers(object, name, 1);
    std::vector<double> values(array.data(), array.data() + array.size());
    // Equal neighbours are refused too: 1, 2, 2 for "x" reports x[2] = 2 follows x[1] = 2. Empty
    // and single-value axes pass.
    for (std::size_t i = 1; i < values.size(); ++i)
        if (!(values[i] > values[i - 1]))
            throw BadValue(QStringLiteral("%1 must be strictly ascending: %1[%2] = %3 follows %1[%4] = %5")
                               .arg(QString::fromLatin1(name))
                               .arg(i)
                               .arg(number(values[i]))
                               .arg(i - 1)
                               .arg(number(values[i - 1]))
                               .toStdString());
    return values;
}

std::vector<double> intensities(const py::handle &object, const char *name, std::size_t count, const char *axisName)
{
    const DoubleArray array = numbers(object, name, 1);
    // Checked after numbers(), so a wrong dimension or a value that is not finite is reported
    // before a wrong length.
    if (std::size_t(array.size()) != count)
        throw BadValue(QStringLiteral("%1 and %2 have different lengths (%3 and %4)")
                           .arg(QString::fromLatin1(axisName), QString::fromLatin1(name))
                           .arg(count)
                           .arg(array.size())
                           .toStdString());
    return std::vector<double>(array.data(), array.data() + array.size());
}

} // namespace Arrays
