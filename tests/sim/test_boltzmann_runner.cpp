/*
 * Makes spectra with the exact model at a known temperature, writes them as text, runs the program
 * on them and checks what it reports. modelCounts feeds writeSpectrum, whose file name goes
 * through arguments into runSim; the results come back as an exit code, printed text, and the JSON
 * and CSV files that readJson and identifiedLines read. The runs share one temporary directory, so
 * run names keep their outputs apart. refusesASeriesWithoutFrames needs the series file that
 * picksTheSpectrumAsTheFitDoes_data leaves there, so those two must keep their order.
 */
#include "SimProcess.h"

#include "ExactModel.h"
#include "LineList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <random>

// glimmerline-sim --boltzmann from the outside: the temperature of spectra
// made by the fit's model at a known temperature, the three files, leaving
// a line out, and the exits for too few lines and wrong options.
namespace {

// begin and end bound the wavelength axis in nm. temperature makes the spectrum and is later the
// value the program has to find. dopplerMass goes both into the model and into --doppler-mass, so
// the two sides work with the same mass.
struct Case
{
    const char *lineList;
    double begin, end, temperature, dopplerMass;
    bool shared = false; // the list is in ../shared/data, not examples/
};

// The shared folder lies outside this source tree and may be absent, so findsTheAxisOffset tests
// this path before it reads a list from there.
QString listPath(const Case &c)
{
    return c.shared ? QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/") + QLatin1String(c.lineList)
                    : examplePath(c.lineList);
}

// A spectrometer whose response falls from 1 at 400 nm to 0.35 at 860 nm.
double fallingResponse(double lambda)
{
    // The straight line is not clamped: at 390 and 870 nm, the ends of the table that
    // responseCorrectsTheAreas writes, it gives about 1.014 and 0.336.
    return 1 - 0.65 * (lambda - 400) / 460;
}

// Parallel arrays of equal length: y[i] is the count at wavelength x[i].
struct Counts
{
    std::vector<double> x, y;
};

// The model's spectrum of the list at T with a baseline of 100 and seeded
// noise of 20 counts, the strongest pixel 50000 counts above it, seen
// through the response when one is given.
Counts modelCounts(const Case &c, double temperature, double (*response)(double) = nullptr, unsigned seed = 7)
{
    // The two widths equal the --gaussian and --lorentzian values in arguments. Change them
    // together, or the program analyses lines of another shape than the one they were made with.
    Fit::LineShape shape;
    shape.gaussian = 0.05;
    shape.lorentzian = 0.005;
    shape.dopplerTemp = 300;
    shape.dopplerMass = c.dopplerMass;
    Counts counts;
    // From 400 to 860 nm this makes about 23000 pixels. Rounding gathers as the step is added, so
    // the last pixel may or may not reach c.end; no check depends on it.
    for (double lambda = c.begin; lambda <= c.end; lambda += 0.02)
        counts.x.push_back(lambda);
    const std::vector<double> S =
        Fit::modelSpectrum(Fit::readLineList(listPath(c)), counts.x, shape, temperature);
    // The scale comes from S before the response acts, so a response lowers the peaks: a 50000
    // count pixel at 811.53 nm, seen through fallingResponse, comes out near 20900.
    const double scale = 50000 / *std::max_element(S.begin(), S.end());
    // A fixed seed repeats the same noise in each run, so a result near a tolerance does not come
    // and go. The standard leaves the algorithm of normal_distribution open, so another standard
    // library may draw other values.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 20);
    for (std::size_t i = 0; i < counts.x.size(); ++i) {
        const double R = response ? response(counts.x[i]) : 1.0;
        // The response scales the lines but not the baseline or the noise. With R = 0.5, a model
        // pixel of 1000 counts becomes 100 + 500 plus noise.
        counts.y.push_back(100 + R * scale * S[i] + noise(random));
    }
    return counts;
}

// Writes modelCounts at the case's T, on an axis off by offset nm.
QString writeSpectrum(const QString &fileName, const Case &c, double (*response)(double) = nullptr,
                      double offset = 0)
{
    const Counts counts = modelCounts(c, c.temperature, response);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The offset changes the written wavelength and not the count, so with +0.3 a line at 811.53
    // nm appears at 811.83 nm.
    for (std::size_t i = 0; i < counts.x.size(); ++i)
        file.write(QByteArray::number(counts.x[i] + offset, 'g', 12) + ','
                   + QByteArray::number(counts.y[i], 'g', 10) + '\n');
    // Leaving the function destroys the QFile, which flushes and closes it, so the whole spectrum
    // is on disk before a caller starts the program.
    return fileName;
}

// Tests append their own options to this list. The path after --input comes from the case, so a
// list kept elsewhere has to be put in afterwards, as ambiguousOffsetIsSaid does.
QStringList arguments(const Case &c, const QString &measured, const QString &runName)
{
    return {"--input",        listPath(c),
            "--run-name",     runName,
            "--lorentzian",   "0.005",
            "--gaussian",     "0.05",
            "--square",       "0",
            "--scale-factor", "0",
            "--doppler-mass", QString::number(c.dopplerMass),
            "--boltzmann",    measured};
}

// A missing or unparsable file gives an empty object, whose numbers read as 0. A temperature check
// then fails by a wide margin, 9000 K off against a limit of 900 K for argon, instead of crashing.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

const Case argon{"argon-I.csv", 400, 860, 9000, 40};
const Case hydrogen{"hydrogen-I.csv", 375, 670, 12000, 1};
// The one case with shared set, and so the one that findsTheAxisOffset may skip.
const Case hydroxyl{"oh-A-X.csv", 306, 318, 3000, 17, true};

// The listed wavelengths of the identified rows of a NAME_lines.csv.
QStringList identifiedLines(const QString &fileName)
{
    QFile file(fileName);
    QStringList listed;
    if (!file.open(QIODevice::ReadOnly))
        return listed;
    const QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    // Row 0 is the header. The third field is listed_nm, empty for a peak without an identified
    // line. value(2) returns an empty array for a row that is too short, where indexing would go
    // out of range.
    for (qsizetype k = 1; k < rows.size(); ++k)
        if (const QByteArray wavelength = rows[k].split(',').value(2); !wavelength.isEmpty())
            listed << QString::fromLatin1(wavelength);
    return listed;
}

} // namespace

// addColumn and QFETCH carry Case through Qt's meta-type system. The macro has to stand at global
// scope, after the complete type, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(Case)

class BoltzmannRunnerTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is removed with it. Files stay from one slot to the
    // next, and data rows that reuse a name overwrite the earlier file.
    QTemporaryDir dir;

private slots:
    // Qt Test calls this slot first and runs no test if it fails, so the others can use dir
    // without checking it.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void recoversTemperature_data()
    {
        QTest::addColumn<Case>("c");
        QTest::newRow("Ar I 400-860 nm, 9000 K") << argon;
        QTest::newRow("H I Balmer, 12000 K") << hydrogen;
    }

    void recoversTemperature()
    {
        QFETCH(Case, c);
        const QString measured = writeSpectrum(dir.filePath("measured.csv"), c);
        const SimRun run = runSim(arguments(c, measured, "recovered"), dir.path());
        QVERIFY(run.finished);
        // Both rows use the run name "recovered", so the exit code is checked before the report is
        // read.
        QCOMPARE(run.exitCode, 0);
        const QJsonObject report = readJson(dir.filePath("recovered_boltzmann.json"));
        const double T = report["temperature"].toObject()["value"].toDouble();
        const double error = report["temperature"].toObject()["error"].toDouble();
        // The wider of two limits counts. At 9000 K the limit is 900 K while the reported error is
        // at most 450 K; an error of 600 K widens it to 1200 K.
        QVERIFY2(std::abs(T - c.temperature) < std::max(0.1 * c.temperature, 2 * error),
                 qPrintable(QStringLiteral("%1 +- %2 K").arg(T).arg(error)));
        qInfo("T = %.0f +- %.0f K from %d lines", T, error, report["lines_used"].toInt());
        QVERIFY(error > 0);
        QVERIFY(report["lines_used"].toInt() >= 4);
        // The temperature comes from the slope over upper level energy, so lines of nearly equal
        // energy would fix it poorly even if the value happened to fit.
        QVERIFY(report["energy_span_eV"].toDouble() > 0.5);
        // The printed line has to show the same temperature as the report, rounded to whole
        // kelvins.
        QVERIFY(run.outLines.join('\n').contains(QStringLiteral("T = %1 ± ").arg(T, 0, 'f', 0)));
    }

    // The three files and the used flags; a line left out leaves the plot.
    void writesFilesAndLeavesLinesOut()
    {
        const QString measured = writeSpectrum(dir.filePath("argon.csv"), argon);
        const SimRun all = runSim(arguments(argon, measured, "all"), dir.path());
        QCOMPARE(all.exitCode, 0);
        // An exclusion that matches no line is a warning naming it; the run goes on.
        const SimRun less = runSim(arguments(argon, measured, "less") << "--exclude-line" << "811.53"
                                                                      << "--exclude-line" << "600",
                                   dir.path());
        QCOMPARE(less.exitCode, 0);
        QVERIFY2(less.errText.contains("warning: --exclude-line 600: no identified line"), qPrintable(less.errText));

        const QJsonObject allReport = readJson(dir.filePath("all_boltzmann.json"));
        const QJsonObject lessReport = readJson(dir.filePath("less_boltzmann.json"));
        // One line fewer and not two: 811.53 picks the listed 811.531059, about 0.001 nm away,
        // while 600 matches none.
        QCOMPARE(lessReport["lines_used"].toInt(), allReport["lines_used"].toInt() - 1);
        QCOMPARE(allReport["temperature"].toObject()["unit"].toString(), QStringLiteral("K"));
        QVERIFY(allReport["intercept"].toObject().contains("value"));
        int unused = 0;
        for (const QJsonValue &line : lessReport["lines"].toArray())
            if (!line.toObject()["used"].toBool()) {
                ++unused;
                QCOMPARE(line.toObject()["wavelength_nm"].toDouble(), 811.531059);
                QCOMPARE(line.toObject()["reason"].toString(), QStringLiteral("excluded"));
            } else {
                QVERIFY(line.toObject()["reason"].isNull());
            }
        // Together with the checks in the loop, this proves that the excluded line stays in the
        // report, marked unused, instead of vanishing from it.
        QCOMPARE(unused, 1);

        // Every row of the table not in the plot says why, and the summary
        // counts them: the rows whose status is blend are blends, and the
        // counts add up to the rows with a reason.
        QFile lessTable(dir.filePath("less_lines.csv"));
        QVERIFY(lessTable.open(QIODevice::ReadOnly));
        const QList<QByteArray> lessRows = lessTable.readAll().trimmed().split('\n');
        QVERIFY(lessRows[0].endsWith(",status,reason"));
        int withReason = 0;
        int excluded = 0;
        for (qsizetype k = 1; k < lessRows.size(); ++k) {
            const QList<QByteArray> fields = lessRows[k].split(',');
            // Status and reason are counted from the end of the row, where the header check above
            // has just found them, so columns added before them do not disturb this.
            const QByteArray status = fields[fields.size() - 2];
            const QByteArray reason = fields.last();
            if (status == "blend")
                QCOMPARE(reason, QByteArray("blend"));
            if (status == "unidentified")
                QVERIFY2(reason == "unidentified" || reason == "area below 2 sigma", lessRows[k].constData());
            withReason += reason.isEmpty() ? 0 : 1;
            excluded += reason == "excluded" ? 1 : 0;
        }
        QCOMPARE(excluded, 1);
        // The header is the one row not counted. A table of 31 rows with 12 lines used must
        // therefore give 18 reasons.
        QCOMPARE(withReason + lessReport["lines_used"].toInt(), int(lessRows.size()) - 1);
        // MultilineOption lets ^ and $ match at each line of the joined output. A line such as "
        // 5 not used: 4 blend, 1 excluded" gives 5 and the list after the colon; the leading
        // numbers of its parts, 4 and 1, must add up to 5 again.
        const QRegularExpression counts(QStringLiteral("^  (\\d+) not used: (.*)$"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch summary = counts.match(less.outLines.join('\n'));
        QVERIFY2(summary.hasMatch(), qPrintable(less.outLines.join('\n')));
        QCOMPARE(summary.captured(1).toInt(), withReason);
        int summed = 0;
        for (const QString &part : summary.captured(2).split(", "))
            summed += part.section(' ', 0, 0).toInt();
        QCOMPARE(summed, withReason);
        QVERIFY(summary.captured(2).contains("1 excluded"));

        QFile table(dir.filePath("all_lines.csv"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = table.readAll().split('\n');
        QVERIFY(rows[0].startsWith("measured_nm,measured_error_nm,listed_nm,difference_nm,species,E_k_cm-1,g_k,"
                                   "A_ki_s-1,grade,expected_relative"));
        QVERIFY(rows.size() > 20);
        QFile points(dir.filePath("all_boltzmann.csv"));
        QVERIFY(points.open(QIODevice::ReadOnly));
        // Counting line ends gives two lines beyond one per entry of the report's lines array.
        QCOMPARE(points.readAll().count("\n"), 2 + allReport["lines"].toArray().size());
    }

    // Areas divided by the response at each line give back the temperature
    // that the uncorrected areas miss.
    void responseCorrectsTheAreas()
    {
        const QString measured = writeSpectrum(dir.filePath("through-response.csv"), argon, fallingResponse);
        QFile response(dir.filePath("response.csv"));
        QVERIFY(response.open(QIODevice::WriteOnly));
        // The table passes both ends of the 400 to 860 nm spectrum by 10 nm, because a response
        // that stops short of the range is refused, as the last row of
        // refusesTooFewLinesAndWrongOptions_data shows.
        for (double lambda = 390; lambda <= 870; lambda += 10)
            response.write(QByteArray::number(lambda) + ',' + QByteArray::number(fallingResponse(lambda), 'g', 12) + '\n');
        // Closed by hand because the object lives on: unflushed rows would be missing when the
        // program reads the file.
        response.close();

        const auto temperature = [&](const QStringList &extra, const QString &name) {
            const SimRun run = runSim(arguments(argon, measured, name) + extra, dir.path());
            const QJsonObject t = readJson(dir.filePath(name + "_boltzmann.json"))["temperature"].toObject();
            // A nonzero exit code gives -1, which no real temperature can be.
            return std::make_pair(run.exitCode == 0 ? t["value"].toDouble() : -1.0, t["error"].toDouble());
        };
        const auto [corrected, correctedError] = temperature({"--response", response.fileName()}, "corrected");
        const auto [raw, rawError] = temperature({}, "raw");
        qInfo("with the response %.0f +- %.0f K, without %.0f +- %.0f K", corrected, correctedError, raw, rawError);
        QVERIFY2(std::abs(corrected - argon.temperature) < std::max(0.1 * argon.temperature, 2 * correctedError),
                 qPrintable(QStringLiteral("with the response %1 +- %2 K").arg(corrected).arg(correctedError)));
        // The miss has to exceed the 10 % limit by twice the fit's own error. With an error of 200
        // K, the uncorrected value must lie more than 1300 K from 9000 K, so scatter alone does
        // not pass for the effect of the response.
        QVERIFY2(std::abs(raw - argon.temperature) > 0.1 * argon.temperature + 2 * rawError,
                 qPrintable(QStringLiteral("without it %1 +- %2 K").arg(raw).arg(rawError)));
    }

    // --temperature 0.5 --ev weighs the candidates as 5800 K does (the
    // program's eV is 11600 K): the same lines, the same expected strengths,
    // which differ from those at the default 10000 K.
    void electronvoltTemperatureWeighsTheLines()
    {
        const QString measured = writeSpectrum(dir.filePath("argon-ev.csv"), argon);
        const auto expected = [&](const QStringList &extra, const QString &name) {
            const SimRun run = runSim(arguments(argon, measured, name) + extra, dir.path());
            std::vector<std::pair<QByteArray, double>> rows;
            QFile table(dir.filePath(name + "_lines.csv"));
            // A failed run yields an empty list, which the size check below turns into a test
            // failure.
            if (run.exitCode != 0 || !table.open(QIODevice::ReadOnly))
                return rows;
            const QList<QByteArray> lines = table.readAll().trimmed().split('\n');
            for (qsizetype k = 1; k < lines.size(); ++k) {
                const QList<QByteArray> fields = lines[k].split(',');
                // Field 2 is listed_nm and field 9 expected_relative. Peaks without an identified
                // line are left out, so the lists hold pairs of wavelength text and expected
                // strength.
                if (fields.size() > 9 && !fields[2].isEmpty())
                    rows.emplace_back(fields[2], fields[9].toDouble());
            }
            return rows;
        };
        const auto inElectronvolts = expected({"--temperature", "0.5", "--ev"}, "ev");
        const auto inKelvin = expected({"--temperature", "5800"}, "kelvin");
        const auto atDefault = expected({}, "default");
        // Without this, two failed runs would compare as equal, both with no rows.
        QVERIFY(inElectronvolts.size() >= 4);
        QCOMPARE(inElectronvolts.size(), inKelvin.size());
        double largestChange = 0;
        for (std::size_t k = 0; k < inKelvin.size(); ++k) {
            QCOMPARE(inElectronvolts[k].first, inKelvin[k].first);
            QVERIFY2(std::abs(inElectronvolts[k].second - inKelvin[k].second) <= 1e-4 * inKelvin[k].second,
                     qPrintable(QStringLiteral("%1 nm: %2 and %3").arg(QString::fromLatin1(inKelvin[k].first))
                                    .arg(inElectronvolts[k].second).arg(inKelvin[k].second)));
        }
        // Another temperature may identify other lines, so the lists can differ in length and
        // content. Strengths are compared where the same row names the same line; if no row does,
        // largestChange stays 0 and the test fails.
        for (std::size_t k = 0; k < std::min(atDefault.size(), inKelvin.size()); ++k)
            if (atDefault[k].first == inKelvin[k].first)
                largestChange = std::max(largestChange, std::abs(atDefault[k].second / inKelvin[k].second - 1));
        QVERIFY2(largestChange > 0.1, qPrintable(QString::number(largestChange)));
    }

    void findsTheAxisOffset_data()
    {
        QTest::addColumn<Case>("c");
        QTest::addColumn<double>("offset");
        QTest::newRow("Ar I, +0.30 nm") << argon << 0.3;
        QTest::newRow("OH A-X, -0.40 nm") << hydroxyl << -0.4;
    }

    // A spectrum on an axis off by a known amount: --shift auto finds the
    // offset and names the same lines as the offset given by hand, where
    // the axis taken as it is names others or none.
    void findsTheAxisOffset()
    {
        QFETCH(Case, c);
        QFETCH(double, offset);
        if (c.shared && !QFile::exists(listPath(c)))
            QSKIP("the shared line lists are not here");
        const QString measured = writeSpectrum(dir.filePath("offset.csv"), c, nullptr, offset);
        const SimRun found = runSim(arguments(c, measured, "found") << "--shift" << "auto", dir.path());
        QVERIFY(found.finished);
        // Exit status 1 stands for too few usable lines. It is accepted because the offset, and
        // not the temperature, is tested here, and the report read next holds the shift.
        QVERIFY2(found.exitCode == 0 || found.exitCode == 1, qPrintable(found.errText));
        const QJsonObject shift = readJson(dir.filePath("found_boltzmann.json"))["shift"].toObject();
        QCOMPARE(shift["unit"].toString(), QStringLiteral("nm"));
        // The limit is half of the 0.02 nm pixel step. The sign follows the written axis:
        // wavelengths 0.3 nm too large must give +0.3.
        QVERIFY2(std::abs(shift["value"].toDouble() - offset) < 0.01,
                 qPrintable(QStringLiteral("%1 ± %2 nm").arg(shift["value"].toDouble()).arg(shift["error"].toDouble())));
        QVERIFY(shift["error"].toDouble() > 0);
        QVERIFY2(found.outLines.join('\n').contains("Axis offset: shift "), qPrintable(found.outLines.join('\n')));

        const SimRun given = runSim(arguments(c, measured, "given") << "--shift" << QString::number(offset), dir.path());
        QVERIFY(given.finished);
        // An offset given by hand is not fitted, so it carries no error.
        QVERIFY(readJson(dir.filePath("given_boltzmann.json"))["shift"].toObject()["error"].isNull());
        const QStringList byHand = identifiedLines(dir.filePath("given_lines.csv"));
        QVERIFY(byHand.size() >= 4);
        // In a dense band two listed lines a few thousandths of a nm apart may
        // swap under an offset that close; nearly all must agree.
        const auto agreeing = [&](const QString &fileName) {
            const QStringList lines = identifiedLines(dir.filePath(fileName));
            int same = 0;
            for (const QString &line : lines)
                same += byHand.contains(line) ? 1 : 0;
            // Dividing by the longer list makes missing and extra lines both count against the
            // match: 9 shared lines of 9 found and 12 by hand give 0.75. The size check above
            // keeps the divisor at 4 or more.
            return double(same) / double(std::max(lines.size(), byHand.size()));
        };
        QVERIFY2(agreeing("found_lines.csv") >= 0.9, qPrintable(QString::number(agreeing("found_lines.csv"))));
        runSim(arguments(c, measured, "asis"), dir.path());
        QVERIFY2(agreeing("asis_lines.csv") < 0.5, qPrintable(QString::number(agreeing("asis_lines.csv"))));
    }

    // Lines of one strength evenly spaced: many offsets put the peaks on
    // lines, and --shift auto says so.
    void ambiguousOffsetIsSaid()
    {
        QFile list(dir.filePath("comb.csv"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("evenly spaced lines\nwavelength,E,index,g,A\n");
        // Equal level energy, g and A leave the position as the main difference between the eight
        // lines, which run from 500.0 to 502.1 nm.
        for (int k = 0; k < 8; ++k)
            list.write(QByteArray::number(500 + 0.3 * k, 'f', 3) + ",30000," + QByteArray::number(k + 1) + ",3,1e7\n");
        list.close();
        const Case comb{"comb.csv", 499, 503, 5000, 14};
        Fit::LineShape shape;
        shape.gaussian = 0.05;
        shape.lorentzian = 0.005;
        shape.dopplerMass = 14;
        std::vector<double> x;
        for (double lambda = comb.begin; lambda <= comb.end; lambda += 0.01)
            x.push_back(lambda);
        const std::vector<double> S = Fit::modelSpectrum(Fit::readLineList(list.fileName()), x, shape, 5000);
        QFile measured(dir.filePath("comb-measured.csv"));
        QVERIFY(measured.open(QIODevice::WriteOnly));
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0, 5);
        const double peak = *std::max_element(S.begin(), S.end());
        // The axis is off by 0.1 nm. Offsets of -0.2 and 0.4 nm, one spacing of 0.3 nm away, still
        // put seven of the eight peaks on lines, which makes the choice ambiguous.
        for (std::size_t i = 0; i < x.size(); ++i)
            measured.write(QByteArray::number(x[i] + 0.1, 'g', 12) + ','
                           + QByteArray::number(100 + 5000 * S[i] / peak + noise(random), 'g', 10) + '\n');
        measured.close();
        QStringList options = arguments(comb, measured.fileName(), "comb");
        // arguments has looked for comb.csv among the examples, but the list was written to the
        // temporary directory, so the value after --input is replaced.
        options[options.indexOf("--input") + 1] = list.fileName();
        const SimRun run = runSim(options << "--shift" << "auto", dir.path());
        QVERIFY(run.finished);
        QVERIFY2(run.errText.contains("warning: --shift auto:") && run.errText.contains("ambiguous"),
                 qPrintable(run.errText));
        // The warning goes into the report too, so a reader of the JSON alone still learns of it.
        QVERIFY(readJson(dir.filePath("comb_boltzmann.json"))["offset_message"].toString().contains("ambiguous"));
    }

    // The fit's spectrum options pick the spectrum the plot is made of: a
    // column of a text file, or a frame of a frame-per-row series whose
    // frames were made at different temperatures.
    void picksTheSpectrumAsTheFitDoes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<double>("temperature");
        // Both spectra share one axis but have different seeds, so their noise differs too.
        const Counts hot = modelCounts(argon, 9000, nullptr, 7);
        const Counts cool = modelCounts(argon, 6000, nullptr, 8);
        // Column 2 holds the cool spectrum, column 3 the hot one.
        QFile columns(dir.filePath("two-columns.csv"));
        QFile series(dir.filePath("series.txt"));
        // Written here and not in the test, because the rows below need the file names. Both files
        // close when this function ends, before the first row runs.
        if (columns.open(QIODevice::WriteOnly) && series.open(QIODevice::WriteOnly)) {
            QByteArray axis = "HRes Wavelength:", first, second;
            for (std::size_t i = 0; i < hot.x.size(); ++i) {
                columns.write(QByteArray::number(hot.x[i], 'g', 12) + ',' + QByteArray::number(cool.y[i], 'g', 10) + ','
                              + QByteArray::number(hot.y[i], 'g', 10) + '\n');
                axis += ' ' + QByteArray::number(hot.x[i], 'g', 12);
                first += QByteArray::number(hot.y[i], 'g', 10) + ' ';
                second += QByteArray::number(cool.y[i], 'g', 10) + ' ';
            }
            // The series holds the axis in one row and then one row per frame, hot first. That is
            // the reverse of the column order, so a mix-up of the two file kinds would show.
            series.write(axis + "\nRaw Intensity:\n" + first.trimmed() + '\n' + second.trimmed() + '\n');
        }
        QTest::newRow("column 2 of 3") << columns.fileName() << QStringList{} << 6000.0;
        QTest::newRow("--column 3") << columns.fileName() << QStringList{"--column", "3"} << 9000.0;
        QTest::newRow("--frames 1") << series.fileName() << QStringList{"--frames", "1"} << 9000.0;
        QTest::newRow("--frames 2-2") << series.fileName() << QStringList{"--frames", "2-2"} << 6000.0;
    }

    void picksTheSpectrumAsTheFitDoes()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, extra);
        QFETCH(double, temperature);
        const SimRun run = runSim(arguments(argon, file, "picked") + extra, dir.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject report = readJson(dir.filePath("picked_boltzmann.json"));
        const double T = report["temperature"].toObject()["value"].toDouble();
        const double error = report["temperature"].toObject()["error"].toDouble();
        // The 10 % limits around 6000 and 9000 K, 5400 to 6600 and 8100 to 9900, do not overlap,
        // so the wrong column or frame fails unless the reported error is very large.
        QVERIFY2(std::abs(T - temperature) < std::max(0.1 * temperature, 2 * error),
                 qPrintable(QStringLiteral("%1 +- %2 K").arg(T).arg(error)));
    }

    void refusesASeriesWithoutFrames()
    {
        const QString series = dir.filePath("series.txt");
        // Qt Test runs slots in the order of declaration. Started alone by name, this test stops
        // here, because the directory is new each time.
        QVERIFY(QFile::exists(series)); // written by the rows of picksTheSpectrumAsTheFitDoes
        const SimRun run = runSim(arguments(argon, series, "series"), dir.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errText.contains("series.txt holds 2 spectra") && run.errText.contains("--frames"),
                 qPrintable(run.errText));
        QVERIFY(!QFile::exists(dir.filePath("series_boltzmann.json")));
    }

    void refusesTooFewLinesAndWrongOptions_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Status 1 is for a run whose options are valid but whose data give too few lines; the
        // rows with status 2 are refused for their options.
        QTest::newRow("two lines in range") << QStringList{"--begin", "809.5", "--end", "812.5"} << 1
                                            << "Only 2 usable lines";
        QTest::newRow("exclusion not a number") << QStringList{"--exclude-line", "811,5"} << 2
                                                << "--exclude-line needs a wavelength in nm above 0 and at most 1000000, not '811,5'";
        QTest::newRow("unknown species") << QStringList{"--boltzmann-species", "Fe I"} << 2 << "Fe I: no line";
        QTest::newRow("shift neither number nor auto") << QStringList{"--shift", "left"} << 2
                                                       << "--shift needs auto or a number from -1 to 1, not 'left'";
        QTest::newRow("stretch too large") << QStringList{"--stretch", "0.5"} << 2
                                           << "--stretch needs auto or a number from -0.01 to 0.01, not '0.5'";
        QTest::newRow("column past the last") << QStringList{"--column", "3"} << 2 << "expected numbers in columns 1 and 3";
        QTest::newRow("column not a number") << QStringList{"--column", "two"} << 2 << "--column needs";
        QTest::newRow("frames of a text file") << QStringList{"--frames", "1"} << 2
                                               << "is a text file of columns: --rows, --frames and --bin-rows";
        // Reaches past the long end at 860 nm but starts at 600, so the short end at 400 nm is
        // what the message has to name.
        QFile shortResponse(dir.filePath("short-response.csv"));
        if (shortResponse.open(QIODevice::WriteOnly))
            shortResponse.write("600,1\n700,0.9\n870,0.5\n");
        QTest::newRow("response short of the range")
            << QStringList{"--response", shortResponse.fileName()} << 2 << "short-response.csv covers 600 to 870 nm; it does not reach 400";
    }

    void refusesTooFewLinesAndWrongOptions()
    {
        QFETCH(QStringList, extra);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString measured = writeSpectrum(dir.filePath("argon-few.csv"), argon);
        const SimRun run = runSim(arguments(argon, measured, "few") + extra, dir.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errText.contains(message), qPrintable(run.errText));
    }
};

// A main function with QCoreApplication, so the test needs no display. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(BoltzmannRunnerTest)
#include "test_boltzmann_runner.moc"
