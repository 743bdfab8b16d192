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
    // Fit::verdictOf's label, or "failed" when the fit did not run.
    QString verdict = QStringLiteral("failed");
    QString message;                              // why it failed or is not trusted; empty for a trusted fit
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
// verdict, adequate and message. A row whose fit did not run leaves its
// numbers and adequate empty.
QByteArray table(const std::vector<Row> &rows, const std::vector<std::string> &parameterNames, bool lineData = false);

QString tableName(const QString &runName);                             // NAME_batch.csv
QString partName(const QString &runName, int part, int parts);         // NAME_batch.part-I-of-N.csv

// What a part of a batch holds, written as the first line of its table so
// that a merge can tell a copied, cut, swapped or foreign part.
struct PartIdentity
{
    int part = 0;             // from 1
    int parts = 0;
    std::size_t first = 0;    // its first spectrum's number in the whole batch, from 1
    std::size_t count = 0;    // how many spectra it was given
    std::size_t total = 0;    // the spectra of the whole batch
    QString options;          // fingerprint of the options it was fitted with
};

// "# part I of N: first spectrum F, count C, of T in all; options X; rows Y\n", Y a
// digest of the rows' files and labels.
QByteArray partLine(const PartIdentity &identity, const std::vector<Row> &rows);

// Joins the parts of a run into one table. Returns the table, or nullopt
// with problem naming the part that is missing, does not fit the others or
// holds a row that is not a row of a batch table. Parts written without a
// part line are still joined, with notice saying what could not be checked.
std::optional<QByteArray> mergeParts(const QString &runName, QString *problem, int *rowCount = nullptr,
                                     int *failedRows = nullptr, QString *notice = nullptr);

} // namespace BatchFit
