#include "BatchFit.h"

#include "ModelStore.h"
#include "OnThreads.h"
#include "VoigtGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <mutex>

namespace BatchFit {
namespace {

Row fitOne(const Input &input, const Item &item, int threads, Fit::ModelStore &store,
           std::optional<Fit::Result> &result)
{
    Row row;
    row.file = item.file;
    if (!item.set) {
        row.message = item.readError;
        return row;
    }
    row.spectrum = item.set->spectra[item.index].label;
    Fit::Problem problem = input.problem;
    problem.measured = item.set->spectrum(item.index);
    problem.threads = threads;
    try {
        result = Fit::run(problem, {}, input.cancel, &store);
    } catch (const Fit::Error &error) {
        row.message = QString::fromUtf8(error.what());
        return row;
    } catch (const std::bad_alloc &) {
        row.message = QStringLiteral("Cannot allocate enough memory!");
        return row;
    }
    row.converged = result->converged && !result->cancelled;
    row.reducedChi2 = result->reducedChi2;
    row.adequate = result->adequate;
    row.parameters = result->parameters;
    if (!row.converged)
        row.message = result->cancelled ? QStringLiteral("cancelled") : result->message;
    return row;
}

void appendNumber(QByteArray &text, double value)
{
    if (std::isnan(value))
        return; // an empty field: not determined
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, qsizetype(result.ptr - buffer));
}

QByteArray csvField(const QString &text)
{
    QByteArray field = text.toUtf8();
    field.replace('\n', ' ');
    if (field.contains(',') || field.contains('"')) {
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

// The third field of a CSV line (converged), past a quoted file and label.
QByteArray thirdField(const QByteArray &line)
{
    int field = 0;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ',';
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            if (field == 2)
                return line.mid(start, i - start);
            ++field;
            start = i + 1;
        }
    }
    return QByteArray();
}

QByteArray readWhole(const QString &fileName, QString *problem)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString());
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

int threadCount()
{
    return VoigtGrid::threadCount();
}

Output run(const Input &input)
{
    Output output;
    const std::size_t count = input.items.size();
    std::vector<std::optional<Row>> rows(count);
    std::atomic<std::size_t> next{0};
    std::mutex reporting;
    const int threads = std::max(1, std::min<int>(input.threads > 0 ? input.threads : threadCount(), int(std::max<std::size_t>(count, 1))));
    // The line lists are read once, before the workers start.
    Fit::ModelStore lineLists;
    lineLists.readLineListsOf(input.problem);
    // Cores left over when there are fewer spectra than cores go to each fit.
    const int threadsPerFit = std::max(1, (input.threads > 0 ? input.threads : threadCount()) / threads);
    // Each worker takes the next item; a row's place is its item's, so the
    // table does not depend on which thread fitted what.
    onThreads(threads, [&](int) {
        Fit::ModelStore store = Fit::ModelStore::withLineListsOf(lineLists);
        for (;;) {
            if (input.cancel && input.cancel->load())
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            std::optional<Fit::Result> result;
            Row row = fitOne(input, input.items[i], threadsPerFit, store, result);
            if (input.cancel && input.cancel->load() && !row.converged)
                return; // a fit stopped by the cancel is no result
            rows[i] = std::move(row);
            if (input.onItemDone) {
                const std::lock_guard<std::mutex> lock(reporting);
                input.onItemDone(i, result ? &*result : nullptr);
            }
        }
    });
    output.cancelled = input.cancel && input.cancel->load();
    for (std::optional<Row> &row : rows)
        if (row)
            output.rows.push_back(std::move(*row));
    return output;
}

std::vector<std::size_t> selectSpectra(const MeasuredSpectrum::SpectrumSet &set, const QString &choice)
{
    std::vector<std::size_t> selected;
    if (choice.trimmed() == QLatin1String("all")) {
        for (std::size_t i = 0; i < set.spectra.size(); ++i)
            selected.push_back(i);
        return selected;
    }
    static const QRegularExpression columnRange(QStringLiteral("^(\\d+)-(\\d+)$"));
    std::vector<bool> taken(set.spectra.size(), false);
    for (const QString &rawItem : choice.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = rawItem.trimmed();
        bool found = false;
        const QRegularExpressionMatch range = columnRange.match(item);
        for (std::size_t i = 0; i < set.spectra.size(); ++i) {
            const QString &label = set.spectra[i].label;
            bool matches = label == item;
            if (!matches && range.hasMatch()) {
                bool isNumber = false;
                const int column = label.toInt(&isNumber);
                matches = isNumber && column >= range.captured(1).toInt() && column <= range.captured(2).toInt();
            }
            if (matches) {
                found = true;
                if (!taken[i])
                    selected.push_back(i);
                taken[i] = true;
            }
        }
        if (!found)
            throw MeasuredSpectrum::ReadError(QStringLiteral("--spectra: %1 holds no spectrum labelled %2")
                                                  .arg(QFileInfo(set.fileName).fileName(), item)
                                                  .toStdString());
    }
    return selected;
}

std::pair<std::size_t, std::size_t> partRange(std::size_t count, int part, int parts)
{
    const auto boundary = [&](int k) { return std::size_t(k) * count / std::size_t(parts); };
    return {boundary(part - 1), boundary(part)};
}

QByteArray table(const std::vector<Row> &rows, const std::vector<std::string> &parameterNames, bool lineData)
{
    QByteArray text = "file,spectrum,converged,reduced_chi2";
    for (const std::string &name : parameterNames) {
        const QByteArray column = QByteArray::fromStdString(name);
        text += ',' + column + ',' + column + "_error";
        if (lineData)
            text += ',' + column + "_error_line_data";
    }
    text += ",adequate,message\n";
    for (const Row &row : rows) {
        text += csvField(row.file) + ',' + csvField(row.spectrum) + ',' + (row.converged ? "true" : "false") + ',';
        appendNumber(text, row.reducedChi2);
        for (const std::string &name : parameterNames) {
            const auto found = std::find_if(row.parameters.begin(), row.parameters.end(),
                                            [&](const Fit::ParameterResult &p) { return p.name == name; });
            const bool known = found != row.parameters.end();
            text += ',';
            if (known)
                appendNumber(text, found->value);
            text += ',';
            if (known)
                appendNumber(text, found->error);
            if (lineData) {
                text += ',';
                if (known)
                    appendNumber(text, found->errorLineData);
            }
        }
        text += ',';
        if (!row.parameters.empty())
            text += row.adequate ? "true" : "false";
        text += ',' + csvField(row.message) + '\n';
    }
    return text;
}

QString tableName(const QString &runName)
{
    return runName + QStringLiteral("_batch.csv");
}

QString partName(const QString &runName, int part, int parts)
{
    return runName + QStringLiteral("_batch.part-%1-of-%2.csv").arg(part).arg(parts);
}

std::optional<QByteArray> mergeParts(const QString &runName, QString *problem, int *rowCount, int *failedRows)
{
    const QFileInfo base(runName + QStringLiteral("_batch.csv"));
    const QDir folder = base.absoluteDir();
    const QString prefix = QFileInfo(runName).fileName() + QStringLiteral("_batch.part-");
    static const QRegularExpression partPattern(QStringLiteral("^(\\d+)-of-(\\d+)\\.csv$"));
    int parts = 0;
    for (const QString &name : folder.entryList({prefix + QStringLiteral("*")}, QDir::Files)) {
        const QRegularExpressionMatch match = partPattern.match(name.mid(prefix.size()));
        if (!match.hasMatch())
            continue;
        const int count = match.captured(2).toInt();
        if (parts != 0 && count != parts) {
            *problem = QStringLiteral("The parts of %1 disagree on their number: %2 and %3 parts")
                           .arg(runName)
                           .arg(parts)
                           .arg(count);
            return std::nullopt;
        }
        parts = count;
    }
    if (parts == 0) {
        *problem = QStringLiteral("No part of %1 was found (%2)").arg(runName, partName(runName, 1, 1).replace(QStringLiteral("1-of-1"), QStringLiteral("I-of-N")));
        return std::nullopt;
    }
    QByteArray merged;
    QByteArray header;
    int rows = 0;
    int failed = 0;
    for (int part = 1; part <= parts; ++part) {
        const QString name = partName(runName, part, parts);
        if (!QFileInfo::exists(name)) {
            *problem = QStringLiteral("Part %1 of %2 is missing: %3").arg(part).arg(parts).arg(name);
            return std::nullopt;
        }
        const QByteArray contents = readWhole(name, problem);
        if (!problem->isEmpty())
            return std::nullopt;
        const qsizetype headerEnd = contents.indexOf('\n');
        if (headerEnd < 0 || !contents.startsWith("file,spectrum,converged,") || !contents.endsWith('\n')) {
            *problem = QStringLiteral("Part %1 of %2 is not a whole batch table: %3").arg(part).arg(parts).arg(name);
            return std::nullopt;
        }
        const QByteArray partHeader = contents.left(headerEnd + 1);
        if (part == 1) {
            header = partHeader;
            merged = header;
        } else if (partHeader != header) {
            *problem = QStringLiteral("Part %1 of %2 has other columns than part 1: %3").arg(part).arg(parts).arg(name);
            return std::nullopt;
        }
        const QByteArray body = contents.mid(headerEnd + 1);
        rows += int(body.count('\n'));
        for (const QByteArray &line : body.split('\n'))
            if (!line.isEmpty() && thirdField(line) != "true")
                ++failed;
        merged += body;
    }
    if (rowCount)
        *rowCount = rows;
    if (failedRows)
        *failedRows = failed;
    return merged;
}

} // namespace BatchFit
