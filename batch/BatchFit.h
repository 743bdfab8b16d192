#pragma once

#include "Fit.h"
#include "SpectrumSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

// Fitting many spectra with one problem: every spectrum on its own (scan,
// then Levenberg-Marquardt), spread over threads, the rows in input order.
// Widget-free; used by glimmerline-sim and the program.
namespace BatchFit {

struct Item
{
    const MeasuredSpectrum::SpectrumSet *set = nullptr;
    std::size_t index = 0; // into set->spectra
    QString file;          // as the user named it
    QString readError;     // with no set: why the file could not be read
};

struct Row
{
    QString file;
    QString spectrum; // the label
    bool converged = false;
    double reducedChi2 = std::numeric_limits<double>::quiet_NaN();
    bool adequate = false;                        // whether the model explains the data
    std::vector<Fit::ParameterResult> parameters; // empty when the fit did not run
    QString message;                              // why it failed; empty for a converged fit
};

struct Input
{
    Fit::Problem problem; // everything but the measured spectrum
    std::vector<Item> items;
    int threads = 0;      // 0: as many as threadCount() allows
    // Called from the worker threads, one call at a time, after each item.
    std::function<void(std::size_t index, const Fit::Result *result)> onItemDone;
    const std::atomic<bool> *cancel = nullptr;
};

struct Output
{
    std::vector<Row> rows; // one per item, in input order; a cancelled run keeps the rows done
    bool cancelled = false;
};

Output run(const Input &input);

// The cores, capped by GLIMMERLINE_THREADS.
int threadCount();

// The spectra of a set that --spectra selects: "all", or labels separated
// by commas, where A-B takes the column labels A to B. Throws
// MeasuredSpectrum::ReadError naming a label the set does not hold.
std::vector<std::size_t> selectSpectra(const MeasuredSpectrum::SpectrumSet &set, const QString &choice);

// The first and one-past-last item of part (from 1) of parts near-equal,
// contiguous parts of count items.
std::pair<std::size_t, std::size_t> partRange(std::size_t count, int part, int parts);

// NAME_batch.csv: file, spectrum, converged, reduced_chi2, then P and P_error
// (and P_error_line_data with lineData) for every parameter name, then
// adequate and message. A row whose fit did not run leaves its numbers and
// adequate empty.
QByteArray table(const std::vector<Row> &rows, const std::vector<std::string> &parameterNames, bool lineData = false);

QString tableName(const QString &runName);                             // NAME_batch.csv
QString partName(const QString &runName, int part, int parts);         // NAME_batch.part-I-of-N.csv

// Joins the parts of a run into one table. Returns the table, or nullopt
// with problem naming the part that is missing or does not fit the others.
std::optional<QByteArray> mergeParts(const QString &runName, QString *problem, int *rowCount = nullptr,
                                     int *failedRows = nullptr);

} // namespace BatchFit
