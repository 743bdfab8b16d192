/*
 * Turns the selected spectra of one or more files into a single table of fit results, or joins the
 * tables that separate parts have written. A run parses the problem, reads the files into a flat
 * list of items, cuts that list down to one part when asked, and hands it to BatchFit::run. The
 * rows that come back become the table, the summary and the exit status. Items hold plain pointers
 * into the spectrum sets owned by the run, so the sets have to outlive the fit.
 */
#include "BatchRunner.h"

#include "BatchFit.h"
#include "FitRunner.h"
#include "Plural.h"
#include "ProblemText.h"
#include "WholeFile.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// "done/total, rate, time left" on standard error, at most four times a second.
class ProgressLine
{
public:
    // The clock starts here and not at the first item, so the rate includes the time spent on the
    // first fit.
    ProgressLine(QTextStream &stream, std::size_t itemCount) : err(stream), total(itemCount) { clock.start(); }

    void itemDone()
    {
        // Counted before the early return, so items that print nothing still enter the rate. Items
        // ending at 100, 200 and 400 ms print at 100 and 400: the second comes only 100 ms after
        // the last line shown. The final item is printed whatever the interval.
        ++done;
        const qint64 now = clock.elapsed();
        if (done != total && now - lastShown < 250)
            return;
        lastShown = now;
        // The floor of one millisecond keeps the division finite when an item ends at once. With
        // 20 of 100 done after 4000 ms, the rate is 5 per second and 80 / 5 = 16 s are left.
        const double seconds = std::max(1e-3, now / 1000.0);
        const double rate = done / seconds;
        const double left = rate > 0 ? (total - done) / rate : 0;
        err << QStringLiteral("Fitted %1/%2, %3 per second, %4 s left")
                   .arg(done)
                   .arg(spectrumCount(total))
                   .arg(rate, 0, 'f', rate < 10 ? 2 : 1)
                   .arg(std::ceil(left), 0, 'f', 0)
            << Qt::endl;
    }

private:
    QTextStream &err;
    std::size_t total;
    std::size_t done = 0;
    QElapsedTimer clock;
    // Far enough below zero that the first item passes the 250 ms test even at time 0.
    qint64 lastShown = -1000;
};

// The folder that holds every file, so that a/s.csv and b/s.csv are told
// apart by what lies below it.
QDir commonFolder(const std::vector<BatchFit::Item> &items)
{
    QString common;
    for (const BatchFit::Item &item : items) {
        const QString folder = QFileInfo(item.file).absolutePath();
        if (common.isNull()) {
            common = folder;
            continue;
        }
        // Climbs one level at a time until the folder lies at or below the common one: /data/a and
        // /data/b meet at /data. The added slash keeps /data/run1 from passing as the parent of
        // /data/run10; the root already ends in one and gets no second.
        while (common != folder && !folder.startsWith(common.endsWith(QLatin1Char('/')) ? common : common + QLatin1Char('/')))
            common = QFileInfo(common).path();
    }
    return QDir(common);
}

// One report name per item, each different: the file's path below the
// common folder and the spectrum's label; an ordinal where that still repeats.
std::vector<QString> reportBases(const QString &runName, const std::vector<BatchFit::Item> &items)
{
    const QDir common = commonFolder(items);
    std::vector<QString> bases;
    QSet<QString> taken;
    for (const BatchFit::Item &item : items) {
        // An item without a set comes from a file that could not be read, so it has no label to
        // take. Colons are replaced because Windows file names cannot hold them.
        QString label = item.set ? item.set->spectra[item.index].label : QStringLiteral("unread");
        label.replace(QLatin1Char(':'), QLatin1Char('-'));
        const QFileInfo file(item.file);
        QString path = common.relativeFilePath(file.absolutePath());
        // With common folder /d and run name R, spectrum x of /d/a/s.csv becomes R_a-s_x, and that
        // of /d/s.csv becomes R_s_x.
        path = path == QLatin1String(".") ? QString() : path.replace(QLatin1Char('/'), QLatin1Char('-')) + QLatin1Char('-');
        // All four texts go into one arg call, so a %1 inside a file name is kept as it is and not
        // filled in by a later replacement.
        const QString base = QStringLiteral("%1_%2%3_%4").arg(runName, path, file.completeBaseName(), label);
        QString unique = base;
        // A second R_s_x becomes R_s_x_2. Suffixed names enter the set too, so a later item whose
        // own name is R_s_x_2 moves on as well.
        for (int n = 2; taken.contains(unique); ++n)
            unique = QStringLiteral("%1_%2").arg(base).arg(n);
        taken.insert(unique);
        bases.push_back(unique);
    }
    return bases;
}

// Reports the failure itself and returns false, leaving the choice of exit status to the caller.
bool writeFile(const QString &fileName, const QByteArray &bytes, QTextStream &err)
{
    QString reason;
    if (WholeFile::write(fileName, bytes, &reason) != WholeFile::Result::Written) {
        err << QStringLiteral("Cannot write %1: %2").arg(fileName, reason) << Qt::endl;
        return false;
    }
    return true;
}

} // namespace

// Only references are kept: the options and both streams must live as long as the runner.
BatchRunner::BatchRunner(const RunOptions &runOptions, QTextStream &standardOut, QTextStream &standardErr)
    : options(runOptions), out(standardOut), err(standardErr)
{
}

int BatchRunner::run()
{
    const ManySpectraOptions &many = options.many;
    BatchFit::Input input;
    try {
        input.problem = Fit::problemFromText(problemText(options));
    } catch (const Fit::Error &error) {
        err << "glimmerline-sim: " << error.what() << Qt::endl;
        return ExitUsageError;
    }
    reportDroppedRows(input.problem, err);

    // Every file is read before any fit, so that a wrong --spectra stops the
    // run at once; a file that cannot be read becomes a failed row.
    const QStringList files = QStringList{options.fit->measuredFile} + many.moreFiles;
    // Each set has its own heap allocation, so the pointers held by the items stay valid when this
    // vector grows and when ownership moves into it.
    std::vector<std::unique_ptr<MeasuredSpectrum::SpectrumSet>> sets;
    std::vector<BatchFit::Item> items;
    for (const QString &file : files) {
        try {
            auto set = std::make_unique<MeasuredSpectrum::SpectrumSet>(MeasuredSpectrum::readSet(file, many.set));
            if (!set->axisNote.isEmpty())
                err << QStringLiteral("glimmerline-sim: note: ") << set->axisNote << Qt::endl;
            // The selection is complete before the first push_back, so if it throws, no item is
            // left pointing into the set that is then destroyed. Without --spectra every spectrum
            // is asked for.
            for (std::size_t index : BatchFit::selectSpectra(*set, many.spectra.value_or(QStringLiteral("all"))))
                items.push_back({set.get(), index, file, QString()});
            sets.push_back(std::move(set));
        } catch (const MeasuredSpectrum::ReadError &error) {
            const QString message = QString::fromUtf8(error.what());
            // The wording decides the course here: a message that opens with "--" is taken to be
            // about an option and ends the run, while other messages are kept with their file.
            if (message.startsWith(QLatin1String("--"))) {
                err << "glimmerline-sim: " << message << Qt::endl;
                return ExitUsageError;
            }
            items.push_back({nullptr, 0, file, message});
        }
    }

    QString tableFile = BatchFit::tableName(options.inputs.runName);
    BatchFit::PartIdentity identity;
    if (many.partCount > 0) {
        // The range is half open, and the identity stores its start counted from one: first 10 and
        // last 20 give start 11 and length 10. The identity must be filled before the next
        // statement, while items.size() is still the total over all parts.
        const auto [first, last] = BatchFit::partRange(items.size(), many.partIndex, many.partCount);
        identity = {many.partIndex, many.partCount, first + 1, last - first, items.size(), many.fingerprint};
        items = std::vector<BatchFit::Item>(items.begin() + std::ptrdiff_t(first), items.begin() + std::ptrdiff_t(last));
        tableFile = BatchFit::partName(options.inputs.runName, many.partIndex, many.partCount);
    }
    input.items = items;

    // Built from the items left after the cut, so that the index given to the callback below finds
    // the matching name.
    const std::vector<QString> bases = many.eachReport ? reportBases(options.inputs.runName, input.items) : std::vector<QString>();
    ProgressLine progress(err, items.size());
    bool reportsWritten = true;
    // Captures locals by reference, so it may be called only while this function runs. A null
    // result writes no report but still counts as progress.
    input.onItemDone = [&](std::size_t index, const Fit::Result *result) {
        if (many.eachReport && result) {
            const QString &base = bases[index];
            const std::string json = Fit::reportJson(*result);
            const std::string dat = Fit::reportTable(*result);
            QString failedFile;
            QString reason;
            if (WholeFile::writeSet({{base + QStringLiteral("_fit.json"), QByteArray::fromStdString(json)},
                                     {base + QStringLiteral("_fit.dat"), QByteArray::fromStdString(dat)}},
                                    &failedFile, &reason)
                != WholeFile::Result::Written) {
                err << QStringLiteral("Cannot write %1: %2").arg(failedFile, reason) << Qt::endl;
                // A report that cannot be written does not stop the batch; it is remembered and
                // turns the final status into a failure.
                reportsWritten = false;
            }
        }
        if (!options.quiet)
            progress.itemDone();
    };
    const BatchFit::Output output = BatchFit::run(input);

    // Columns follow the problem's parameters first, then names seen only in the rows, in order of
    // first appearance: a, b in the problem and b, c in a row give a, b, c.
    std::vector<std::string> names;
    for (const Fit::Parameter &parameter : input.problem.parameters)
        names.push_back(parameter.name);
    // Free vibrational populations are parameters the fit adds, one per v'.
    for (const BatchFit::Row &row : output.rows)
        for (const Fit::ParameterResult &parameter : row.parameters)
            if (std::find(names.begin(), names.end(), parameter.name) == names.end())
                names.push_back(parameter.name);
    QByteArray table = BatchFit::table(output.rows, names, input.problem.lineDataRuns > 0);
    if (many.partCount > 0)
        table.prepend(BatchFit::partLine(identity, output.rows));
    if (!writeFile(tableFile, table, err))
        return ExitRunFailed;
    int failed = 0;
    int untrusted = 0;
    // The two counts never overlap, since only a converged row can be untrusted. Of 10 rows with 2
    // not converged and 3 converged without trust, the lines below report 8 converged, 2 failed
    // and "3 of 8" untrusted.
    for (const BatchFit::Row &row : output.rows) {
        failed += row.converged ? 0 : 1;
        untrusted += row.converged && row.verdict != QLatin1String("trusted") ? 1 : 0;
    }
    if (!options.quiet)
        out << QStringLiteral("%1 fitted, %2 converged, %3 failed: %4")
                   .arg(spectrumCount(output.rows.size()))
                   .arg(output.rows.size() - std::size_t(failed))
                   .arg(failed)
                   .arg(tableFile)
            << Qt::endl;
    if (untrusted > 0)
        err << QStringLiteral("glimmerline-sim: %1 of %2 converged without a trusted answer (see the verdict column)")
                   .arg(untrusted)
                   .arg(spectrumCount(output.rows.size() - std::size_t(failed)))
            << Qt::endl;
    if (failed > 0)
        err << QStringLiteral("glimmerline-sim: %1 did not converge or could not be fitted (see the message column)")
                   .arg(spectrumCount(std::size_t(failed)))
            << Qt::endl;
    // The table is already on disk at this point, so a failing status still leaves all the rows to
    // look at.
    return failed == 0 && untrusted == 0 && reportsWritten ? ExitSuccess : ExitRunFailed;
}

int BatchRunner::merge()
{
    // Read without a test: call this only when mergeBatch is set, as the entry point does.
    const QString &runName = *options.many.mergeBatch;
    QString problem;
    int rows = 0;
    int failed = 0;
    QString notice;
    const std::optional<QByteArray> table = BatchFit::mergeParts(runName, &problem, &rows, &failed, &notice);
    if (!table) {
        err << "glimmerline-sim: " << problem << Qt::endl;
        return ExitRunFailed;
    }
    // A notice comes along with a usable table, so it is printed and the merge goes on.
    if (!notice.isEmpty())
        err << "glimmerline-sim: " << notice << Qt::endl;
    const QString tableFile = BatchFit::tableName(runName);
    if (!writeFile(tableFile, *table, err))
        return ExitRunFailed;
    if (!options.quiet)
        out << QStringLiteral("%1 rows joined, %2 failed: %3").arg(rows).arg(failed).arg(tableFile) << Qt::endl;
    // Failed rows among the joined parts show up in the count but do not change the status, unlike
    // in run().
    return ExitSuccess;
}
