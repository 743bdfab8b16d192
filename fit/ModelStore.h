#pragma once

#include "ExactModel.h"
#include "Fit.h"
#include "LineList.h"

#include <QString>

#include <map>
#include <vector>

namespace Fit {

// What one fit leaves for the next on the same thread: the line lists it
// read, and the models it held at one shape with their line responses. A
// fit of another spectrum on the same pixels and at the same shape starts
// from them and gives the numbers it would give without them.
class ModelStore
{
public:
    ModelStore() = default;
    // Starts with the line lists another store has read, so that threads
    // need not each read them.
    static ModelStore withLineListsOf(const ModelStore &other);
    // Reads the problem's line lists ahead of its fits; one that cannot be
    // read is left for each fit to report.
    void readLineListsOf(const Problem &problem);

    // Takes a file's lines read elsewhere, in place of reading the file.
    void addLineList(const QString &fileName, std::vector<Line> lines);
    // The lines of a line-list file, read once. Throws Fit::Error as readLineList.
    const std::vector<Line> &lineList(const QString &fileName);
    // A kept model of this file's lines on these pixel bounds, or a new one.
    ExactModel model(const QString &fileName, const std::vector<double> &bounds, Integration integration);
    // Keeps a model that holds its shape; any other is dropped.
    void keep(const QString &fileName, ExactModel model);

private:
    struct Kept
    {
        QString fileName;
        ExactModel model;
    };
    std::map<QString, std::vector<Line>> lists;
    std::vector<Kept> kept;
};

} // namespace Fit
