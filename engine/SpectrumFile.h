#pragma once

#include <QString>

#include <vector>

// Reading a spectrum file back: the graph draws it, and the headless runner
// reports the same intensity range the graph logs after loading it.
namespace SpectrumFile {

struct Data
{
    std::vector<double> x;
    std::vector<double> y;
    QString error; // set when reading stopped at a line longer than 1 MiB
};

// The pairs after the header line. The first token that is not a number
// ends the data; a lone x without its y is dropped. A file that cannot be
// opened gives no pairs. A line longer than 1 MiB ends the data with an
// error naming the file and the line.
Data read(const QString &fileName);

struct Extent
{
    double xMin;
    double xMax;
    double yMin;
    double yMax;
};

// x from the first and last pair as listed; y from a single pass that lets
// a value equal to the running maximum win over the minimum. Needs a pair.
Extent extent(const Data &data);

// The log line written after a file is loaded or the limits change.
QString limitsLine(double yMax, double yMin);

} // namespace SpectrumFile
