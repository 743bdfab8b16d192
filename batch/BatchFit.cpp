/*
 * Fits a list of spectra on several threads, turns the outcomes into a CSV table, and joins tables
 * that were made in parts. run hands items to workers, fitOne makes one row of each, and table
 * writes the rows in item order. A part can carry a line from partLine with its place in the batch
 * and a digest of its rows; mergeParts reads the parts back in number order and checks that line
 * and the rows before joining. Writer and reader share one format, so column order, quoting and
 * the replacement of line breaks must change on both sides together.
 */
#include "BatchFit.h"

#include "ModelStore.h"
#include "OnThreads.h"
#include "VoigtGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <mutex>

namespace BatchFit {
namespace {

// Makes one row whatever happens to the spectrum: a read error, a Fit::Error or a lack of memory
// becomes the row's message, so one bad spectrum does not end the batch. result is filled only if
// Fit::run returned, and run uses that to tell its callback whether there is a fit to show.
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
    // This replaces any thread count in the shared problem, because run has already divided the
    // cores among the workers.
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
    // A cancelled fit never counts as converged, even if the fit says so; run relies on this when
    // it drops rows after a cancel.
    row.converged = result->converged && !result->cancelled;
    row.reducedChi2 = result->reducedChi2;
    row.adequate = result->adequate;
    row.parameters = result->parameters;
    const Fit::Verdict verdict = Fit::verdictOf(*result);
    row.verdict = verdict.label;
    if (!row.converged)
        row.message = result->cancelled ? QStringLiteral("cancelled") : result->message;
    else
        row.message = verdict.reason;
    return row;
}

void appendNumber(QByteArray &text, double value)
{
    if (std::isnan(value))
        return; // an empty field: not determined
    // to_chars writes the shortest text that reads back as the same double, with "." whatever the
    // locale. The longest such text, as in -2.2250738585072014e-308, has 24 characters, so the
    // buffer cannot run out.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, qsizetype(result.ptr - buffer));
}

// A line break becomes a space because mergeParts splits a table at '\n' without regard to quotes.
// Quotes inside are doubled before the outer pair is added: the text a "b",c is written as "a
// ""b"",c".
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

// The fields of a CSV line, quotes removed.
QList<QByteArray> csvFields(const QByteArray &line)
{
    QList<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes, a doubled quote is one literal quote and the second is skipped; any
            // other quote switches quoting on or off. So "a,b",c splits into a,b and c, the
            // reverse of csvField.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here. A line that ends in a comma thus
    // gets an empty last field, and field counts stay comparable with the header's.
    fields << field;
    return fields;
}

// The separators keep pairs apart that would otherwise run together: ("ab", "c") and ("a", "bc")
// hash differently. The order of the rows counts too. The digest is cut to 16 hex digits, and part
// lines already written hold this form, so a change here would make mergeParts refuse them.
QString rowsDigest(const std::vector<std::pair<QByteArray, QByteArray>> &filesAndLabels)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto &[file, label] : filesAndLabels) {
        hash.addData(file);
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(label);
        hash.addData(QByteArrayView("\n", 1));
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// What is wrong with a row of a batch table, or an empty text.
QString rowProblem(const QList<QByteArray> &fields, const QList<QByteArray> &header)
{
    // The later indexing depends on this test and on a header of at least four fields, which
    // mergeParts ensures by its check of how the header begins.
    if (fields.size() != header.size())
        return QStringLiteral("it has %1 fields where the header has %2").arg(fields.size()).arg(header.size());
    // Starts after file and spectrum and stops before verdict, adequate and message. With one
    // parameter and no line-data column there are 9 fields, and the loop covers 2 to 5: converged,
    // reduced_chi2, the value and its error.
    for (qsizetype c = 2; c + 3 < fields.size(); ++c) {
        const QByteArray &field = fields[c];
        if (c == 2) {
            if (field != "true" && field != "false")
                return QStringLiteral("converged is '%1', not true or false").arg(QString::fromUtf8(field.left(40)));
            continue;
        }
        // An empty number is valid: appendNumber leaves the field empty for a value that was not
        // determined.
        bool ok = field.isEmpty();
        if (!ok) {
            const double value = field.toDouble(&ok);
            ok = ok && !std::isinf(value);
        }
        if (!ok)
            return QStringLiteral("%1 holds '%2', which is not a number")
                .arg(QString::fromUtf8(header[c]), QString::fromUtf8(field.left(40)));
    }
    // A label that is not in this list makes mergeParts refuse the table, so a new verdict has to
    // be added here as well.
    static const QList<QByteArray> verdicts{"trusted", "cancelled", "not converged", "undetermined", "inadequate", "failed"};
    const QByteArray &verdict = fields[fields.size() - 3];
    if (!verdicts.contains(verdict))
        return QStringLiteral("verdict is '%1', which is no verdict").arg(QString::fromUtf8(verdict.left(40)));
    const QByteArray &adequate = fields[fields.size() - 2];
    // Empty is allowed because table writes nothing here for a row without parameters.
    if (!adequate.isEmpty() && adequate != "true" && adequate != "false")
        return QStringLiteral("adequate is '%1', not true or false").arg(QString::fromUtf8(adequate.left(40)));
    return QString();
}

// Returns nothing, and leaves rows untouched, unless the whole line has the form that partLine
// writes. The digest goes out through rows because it is compared with the table's contents and is
// not part of the identity.
std::optional<PartIdentity> parsePartLine(const QByteArray &line, QString *rows)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^# part (\\d+) of (\\d+): first spectrum (\\d+), count (\\d+), of (\\d+) in all; options ([0-9a-f]+); "
        "rows ([0-9a-f]+)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(line));
    if (!match.hasMatch())
        return std::nullopt;
    PartIdentity identity;
    identity.part = match.captured(1).toInt();
    identity.parts = match.captured(2).toInt();
    identity.first = match.captured(3).toULongLong();
    identity.count = match.captured(4).toULongLong();
    identity.total = match.captured(5).toULongLong();
    identity.options = match.captured(6);
    *rows = match.captured(7);
    return identity;
}

// An empty result can also mean an empty file, so callers must tell failure by the problem text.
// That text is not cleared here and has to be empty before the call.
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

// Rows come back in item order. After a cancel the list may be shorter than the input, since items
// that were not started or were stopped midway have no row.
Output run(const Input &input)
{
    Output output;
    const std::size_t count = input.items.size();
    std::vector<std::optional<Row>> rows(count);
    std::atomic<std::size_t> next{0};
    std::mutex reporting;
    // Never more workers than items, and at least one even for an empty batch, where the worker
    // finds nothing to take and returns.
    const int threads = std::max(1, std::min<int>(input.threads > 0 ? input.threads : threadCount(), int(std::max<std::size_t>(count, 1))));
    // The line lists are read once, before the workers start.
    Fit::ModelStore lineLists;
    lineLists.readLineListsOf(input.problem);
    // Cores left over when there are fewer spectra than cores go to each fit.
    const int threadsPerFit = std::max(1, (input.threads > 0 ? input.threads : threadCount()) / threads);
    // Each worker takes the next item; a row's place is its item's, so the
    // table does not depend on which thread fitted what.
    onThreads(threads, [&](int) {
        // Each worker fits through a store of its own, set up from the line lists read above, so
        // they need not be read again for each worker.
        Fit::ModelStore store = Fit::ModelStore::withLineListsOf(lineLists);
        for (;;) {
            if (input.cancel && input.cancel->load())
                return;
            // The atomic step gives every index to exactly one worker. Indices past the end are
            // normal: each worker draws one when the items run out, and stops.
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            std::optional<Fit::Result> result;
            Row row = fitOne(input, input.items[i], threadsPerFit, store, result);
            // A fit that converged just as the cancel came is complete and is kept.
            if (input.cancel && input.cancel->load() && !row.converged)
                return; // a fit stopped by the cancel is no result
            // No lock is needed: the vector keeps its size while the workers run, and no two of
            // them write the same element.
            rows[i] = std::move(row);
            if (input.onItemDone) {
                // The lock lets one callback run at a time, but in the order the fits finish, and
                // on the thread that did the fit. The result pointer is null for an item without a
                // fit and is good only during the call, as the result belongs to this pass of the
                // loop.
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

// Turns a choice such as "all", "3,7" or "2-5" into indices into set.spectra. The order follows
// the choice, so "7,3" puts the spectrum labelled 7 first, and a spectrum named twice, as in
// "3-5,4", is taken once. An item that matches nothing throws instead of being passed over.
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
            // The exact label is tried first, so a spectrum whose own label looks like a range can
            // still be named.
            bool matches = label == item;
            if (!matches && range.hasMatch()) {
                bool isNumber = false;
                const int column = label.toInt(&isNumber);
                // A range covers labels that are numbers, not positions in the file: with labels
                // 2, 4 and 9, "2-5" takes the first two. The reversed "5-2" matches no number.
                matches = isNumber && column >= range.captured(1).toInt() && column <= range.captured(2).toInt();
            }
            if (matches) {
                found = true;
                if (!taken[i])
                    selected.push_back(i);
                // Marked apart from found, because an item that names only spectra already taken
                // is still a valid item.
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

// Gives a half-open range of zero-based indices for a part counted from 1; parts must not be 0.
// Ten spectra in 3 parts have the boundaries 0, 3, 6 and 10, thus 3, 3 and 4 spectra. Neighbouring
// parts compute their common boundary in the same way, so no spectrum is lost or fitted twice.
// With more parts than spectra some ranges are empty.
std::pair<std::size_t, std::size_t> partRange(std::size_t count, int part, int parts)
{
    const auto boundary = [&](int k) { return std::size_t(k) * count / std::size_t(parts); };
    return {boundary(part - 1), boundary(part)};
}

// The columns come from parameterNames and not from the rows, so a failed fit without parameters
// still fills its line with empty fields. mergeParts needs this: it refuses rows whose width
// differs from the header's, and parts whose headers differ.
QByteArray table(const std::vector<Row> &rows, const std::vector<std::string> &parameterNames, bool lineData)
{
    QByteArray text = "file,spectrum,converged,reduced_chi2";
    for (const std::string &name : parameterNames) {
        const QByteArray column = QByteArray::fromStdString(name);
        text += ',' + column + ',' + column + "_error";
        if (lineData)
            text += ',' + column + "_error_line_data";
    }
    text += ",verdict,adequate,message\n";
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
        text += ',' + csvField(row.verdict) + ',';
        // A row without parameters has no fit to judge, so the field stays empty instead of saying
        // "false".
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

// mergeParts finds the parts by this form of name, for example run_batch.part-2-of-3.csv, so its
// pattern has to change along with it.
QString partName(const QString &runName, int part, int parts)
{
    return runName + QStringLiteral("_batch.part-%1-of-%2.csv").arg(part).arg(parts);
}

QByteArray partLine(const PartIdentity &identity, const std::vector<Row> &rows)
{
    std::vector<std::pair<QByteArray, QByteArray>> filesAndLabels;
    // The same replacement as in csvField. The digest must match the one checkPart computes from
    // the table's fields, where line breaks are already spaces and the quotes are removed.
    for (const Row &row : rows)
        filesAndLabels.emplace_back(row.file.toUtf8().replace('\n', ' '), row.spectrum.toUtf8().replace('\n', ' '));
    // The options must be lowercase hex digits, or parsePartLine will not recognise the line. The
    // last two texts are filled in by one call, so a percent sign in one cannot be taken for the
    // other's place.
    return QStringLiteral("# part %1 of %2: first spectrum %3, count %4, of %5 in all; options %6; rows %7\n")
        .arg(identity.part)
        .arg(identity.parts)
        .arg(identity.first)
        .arg(identity.count)
        .arg(identity.total)
        .arg(identity.options, rowsDigest(filesAndLabels))
        .toUtf8();
}

namespace {

// One part's table checked against its own part line and the parts before
// it; returns what is wrong, or an empty text. expectedFirst is the number
// its first spectrum must have, moved on past its spectra.
QString checkPart(const QString &name, int part, int parts, const QByteArray &partText, const QByteArray &body,
                  const PartIdentity *first, std::size_t &expectedFirst)
{
    const qsizetype lineEnd = partText.indexOf('\n');
    QString digest;
    const std::optional<PartIdentity> identity = parsePartLine(partText.left(lineEnd), &digest);
    // Without a part line there is nothing to compare. mergeParts has already refused a mixture of
    // parts with and without one.
    if (!identity)
        return QString();
    // The numbers come from the file's name, the identity from its contents, so a part that was
    // renamed or copied over another shows up here.
    if (identity->part != part || identity->parts != parts)
        return QStringLiteral("%1 says it is part %2 of %3, not part %4 of %5: a copied or swapped part")
            .arg(name).arg(identity->part).arg(identity->parts).arg(part).arg(parts);
    if (first && identity->options != first->options)
        return QStringLiteral("%1 was fitted with other options or spectra than part 1").arg(name);
    if (first && identity->total != first->total)
        return QStringLiteral("%1 is a part of a batch of %2 spectra, part 1 of one of %3")
            .arg(name).arg(identity->total).arg(first->total);
    // Spectra are counted from 1 across the whole batch. Ten spectra in 3 parts must start at 1, 4
    // and 7, so a gap or an overlap between neighbours is found at the later part.
    if (identity->first != expectedFirst)
        return QStringLiteral("%1 starts at spectrum %2 where part %3 of %4 starts at %5")
            .arg(name).arg(identity->first).arg(part).arg(parts).arg(expectedFirst);
    std::vector<std::pair<QByteArray, QByteArray>> filesAndLabels;
    for (const QByteArray &line : body.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = csvFields(line);
        // value() gives an empty field where a damaged row is too short; rowProblem has not yet
        // seen these rows when they are read here.
        filesAndLabels.emplace_back(fields.value(0), fields.value(1));
    }
    if (filesAndLabels.size() != identity->count)
        return QStringLiteral("%1 holds %2 rows where its part line counts %3: it was cut short or added to")
            .arg(name).arg(filesAndLabels.size()).arg(identity->count);
    // The count alone would miss rows that were exchanged or reordered; the digest covers file and
    // label in their order.
    if (rowsDigest(filesAndLabels) != digest)
        return QStringLiteral("%1 holds rows of other spectra than those it was fitted on").arg(name);
    expectedFirst += identity->count;
    // After the last part the next number must be one past the total: 11 for a batch of 10.
    if (part == parts && expectedFirst != identity->total + 1)
        return QStringLiteral("The parts of %1 hold %2 spectra of the batch's %3").arg(name).arg(expectedFirst - 1).arg(identity->total);
    return QString();
}

} // namespace

// Returns one table with a single header and without the part lines, or nothing, with the reason
// in problem. problem must be empty on entry, because a text in it is taken for a failed read.
// rowCount, failedRows and notice may be null, and are set only when the whole merge succeeds.
std::optional<QByteArray> mergeParts(const QString &runName, QString *problem, int *rowCount, int *failedRows,
                                     QString *notice)
{
    // Used for its folder only; the merged table need not exist. runName may hold a path, while
    // the names in the listing do not, so the prefix is built from its last component.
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
        // The number of parts is known from the file names alone. Files left from a run split in
        // another way would make it ambiguous, so the merge stops instead of choosing one set.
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
    QList<QByteArray> headerFields;
    int rows = 0;
    int failed = 0;
    std::optional<PartIdentity> firstIdentity;
    std::size_t expectedFirst = 1;
    int identifiedParts = 0;
    // Goes by number and not by the listing, where part 10 can come before part 2. Asking for each
    // name also reveals a missing part.
    for (int part = 1; part <= parts; ++part) {
        const QString name = partName(runName, part, parts);
        if (!QFileInfo::exists(name)) {
            *problem = QStringLiteral("Part %1 of %2 is missing: %3").arg(part).arg(parts).arg(name);
            return std::nullopt;
        }
        QByteArray contents = readWhole(name, problem);
        if (!problem->isEmpty())
            return std::nullopt;
        QByteArray partText;
        if (contents.startsWith('#')) {
            const qsizetype lineEnd = contents.indexOf('\n');
            partText = contents.left(lineEnd + 1);
            contents = lineEnd < 0 ? QByteArray() : contents.mid(lineEnd + 1);
        }
        const qsizetype headerEnd = contents.indexOf('\n');
        // The last line must end with a line break: a file cut off within a row is refused here,
        // before its rows are read.
        if (headerEnd < 0 || !contents.startsWith("file,spectrum,converged,") || !contents.endsWith('\n')) {
            *problem = QStringLiteral("Part %1 of %2 is not a whole batch table: %3").arg(part).arg(parts).arg(name);
            return std::nullopt;
        }
        const QByteArray partHeader = contents.left(headerEnd + 1);
        if (part == 1) {
            header = partHeader;
            headerFields = csvFields(header.chopped(1));
            // The rows of all parts are joined under this one header, which is why later headers
            // must equal it byte for byte.
            merged = header;
        } else if (partHeader != header) {
            *problem = QStringLiteral("Part %1 of %2 has other columns than part 1: %3").arg(part).arg(parts).arg(name);
            return std::nullopt;
        }
        const QByteArray body = contents.mid(headerEnd + 1);
        QString digest;
        const std::optional<PartIdentity> identity = parsePartLine(partText.chopped(partText.isEmpty() ? 0 : 1), &digest);
        identifiedParts += identity ? 1 : 0;
        // Either all parts carry a part line or none does. With one, the count must equal the part
        // number; without one, it must be 0. If part 1 carries a line and part 2 lacks it, the
        // count is 1 where 0 is needed; the other way round it is 1 where 2 is needed.
        if (identifiedParts != (identity ? part : 0)) {
            *problem = QStringLiteral("%1 %2 a part line where part 1 %3: parts of different runs")
                           .arg(name, identity ? QStringLiteral("carries") : QStringLiteral("lacks"),
                                identity ? QStringLiteral("lacks one") : QStringLiteral("carries one"));
            return std::nullopt;
        }
        *problem = checkPart(name, part, parts, partText, body, firstIdentity ? &*firstIdentity : nullptr,
                             expectedFirst);
        if (!problem->isEmpty())
            return std::nullopt;
        // Set after checkPart, so part 1 is checked without a reference and the later parts are
        // compared with it.
        if (identity && !firstIdentity)
            firstIdentity = identity;
        int lineNumber = 2 + (partText.isEmpty() ? 0 : 1);
        for (const QByteArray &line : body.split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> fields = csvFields(line);
            if (const QString wrong = rowProblem(fields, headerFields); !wrong.isEmpty()) {
                *problem = QStringLiteral("Line %1 of %2: %3").arg(lineNumber).arg(name, wrong);
                return std::nullopt;
            }
            ++rows;
            ++lineNumber;
            // Counts whatever did not converge, including unread files and cancelled fits. The
            // index is in range because rowProblem has accepted the row.
            if (fields[2] != "true")
                ++failed;
        }
        merged += body;
    }
    // Parts without part lines are still merged; the caller is told that their order and contents
    // rest on the file names.
    if (identifiedParts == 0 && notice)
        *notice = QStringLiteral("The parts of %1 carry no part line (they were written before parts said what they "
                                 "hold): that they are the right parts in the right order was not checked")
                      .arg(runName);
    if (rowCount)
        *rowCount = rows;
    if (failedRows)
        *failedRows = failed;
    return merged;
}

} // namespace BatchFit
