/*
 * Writes small spectrometer exports into a temporary folder and checks what MeasuredSpectrum::read
 * makes of them. Accepted formats are variations of one table of twelve points, so each of them
 * ends in the same exact comparison, while broken contents are checked by the full text of the
 * ReadError. Qt Test calls a _data slot before the slot it feeds, which then runs once per row.
 * Further slots cover an axis that repeats through rounding, line lists mistaken for spectra, and
 * paths that cannot be opened.
 */
#include "MeasuredSpectrum.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

// Reading spectrometer text exports: every accepted format and every refusal.
class MeasuredSpectrumTest : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, so fixtures need no clean-up of
    // their own.
    QTemporaryDir dir;

    // Opening for writing truncates, so a name used again replaces the earlier fixture. The file
    // is closed when it goes out of scope, before the caller hands the path to the reader.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // QVERIFY returns without a value and cannot be used in a function that returns a string,
        // hence the abort.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture %s", qPrintable(path));
        file.write(contents);
        return path;
    }

    // Twelve points x = 400.25 + 0.5 i, y = 10 i + 0.5 written with the given
    // row pattern (%1 = x, %2 = y); decimal commas on request.
    static QByteArray rows(const QString &pattern, bool decimalComma = false, int count = 12)
    {
        QByteArray text;
        // Quarters and halves are exact in binary, and two decimals for x and one for y write them
        // in full. Parsing the text therefore gives back the very same doubles, from 400.25 and
        // 0.5 up to 405.75 and 110.5.
        for (int i = 0; i < count; ++i) {
            QString x = QString::number(400.25 + 0.5 * i, 'f', 2);
            QString y = QString::number(10.0 * i + 0.5, 'f', 1);
            if (decimalComma) {
                x.replace('.', ',');
                y.replace('.', ',');
            }
            text += pattern.arg(x, y).toUtf8() + '\n';
        }
        return text;
    }

    // The text with its line lineNumber (1-based) replaced.
    static QByteArray withLine(const QByteArray &text, int lineNumber, const QByteArray &line)
    {
        // The final newline leaves an empty last piece, and joining puts that newline back. The
        // new line may hold newlines itself and so become several lines. lineNumber must lie
        // within the text, as the index is not checked here.
        QList<QByteArray> lines = text.split('\n');
        lines[lineNumber - 1] = line;
        return lines.join('\n');
    }

    // Uses the formula of rows() rather than its text, and must change together with it.
    static std::vector<double> expectedX(int count = 12)
    {
        std::vector<double> x;
        for (int i = 0; i < count; ++i)
            x.push_back(400.25 + 0.5 * i);
        return x;
    }

    static std::vector<double> expectedY(int count = 12)
    {
        std::vector<double> y;
        for (int i = 0; i < count; ++i)
            y.push_back(10.0 * i + 0.5);
        return y;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void readsFormats_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Counted from 1 in the file, with the wavelength in column 1, so 2 is the usual intensity
        // column.
        QTest::addColumn<int>("column");

        QTest::newRow("comma") << rows("%1,%2") << 2;
        // The pattern's carriage return meets the newline added by rows(), which makes the CRLF
        // pair.
        QTest::newRow("comma and blanks, CRLF") << rows(" %1 , %2\r") << 2;
        QTest::newRow("semicolon, decimal point") << rows("%1;%2") << 2;
        QTest::newRow("semicolon, decimal comma") << rows("%1;%2", true) << 2;
        QTest::newRow("tab, decimal point") << rows("%1\t%2") << 2;
        QTest::newRow("tab, decimal comma") << rows("%1\t%2", true) << 2;
        QTest::newRow("runs of spaces") << rows("  %1    %2  ") << 2;
        // 4.0025e2 is 400.25 and +5e-1 is 0.5, the first point in another notation, so the
        // expected values stay the same.
        QTest::newRow("exponent and plus sign") << withLine(rows("%1,%2"), 1, "4.0025e2,+5e-1") << 2;
        QTest::newRow("comments and header")
            << "# exported 2026-05-01\n% operator: lab 2\n; integration 100 ms\nWavelength (nm),Counts\n" + rows("%1,%2") << 2;
        // Each comment mark, also between data lines.
        for (const char *mark : {"#", "%", ";"})
            QTest::newRow(qPrintable(QString("'%1' comment and blank lines among the data").arg(mark)))
                << withLine(rows("%1,%2"), 2, QByteArray(mark) + " lamp flicker\n\n400.75,10.5") << 2;
        // The constant 999 and 7 columns are decoys: taking the wrong column would give equal
        // intensities instead of 0.5, 10.5, 20.5.
        QTest::newRow("third column chosen") << rows("%1,999,%2,7") << 3;
        QTest::newRow("second of three columns") << rows("%1,%2,999") << 2;
        // Text after the last point is accepted here, digits and comma included, whereas
        // refusesBrokenFiles expects a word between two data lines to be refused.
        QTest::newRow("footer after the data") << rows("%1;%2", true) + "\nEnd of file\nSaved by acquisition 3.1, 2 spectra\n" << 2;
        // The number rows after the end mark must be left out: 1 and 3 after 405.75 would break
        // the rising axis and add points. The first block carries only settings, one of them with
        // numbers in it.
        QTest::newRow("spectral data block")
            << ">>>>>Begin Processed Spectral Data<<<<<\nIntegration Time (sec): 0.1\nDate: 1 2 3\n"
               ">>>>>Begin Spectral Data<<<<<\n"
                   + rows("%1\t%2", true) + ">>>>>End Spectral Data<<<<<\n1 2\n3 4\n"
            << 2;
        // The mark stands directly before the first digit, so the first point is only found if the
        // reader steps over it.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + rows("%1,%2") << 2;
        QTest::newRow("no newline at the end") << rows("%1,%2").chopped(1) << 2;
        // No newline is left in this text, so a reader that splits on newlines alone would see a
        // single line.
        QTest::newRow("CR only (old Mac export)") << rows("%1,%2").replace('\n', '\r') << 2;

        // A descending axis is reversed with its intensities.
        QByteArray descending;
        // Trimming drops the last newline, which would otherwise give an empty piece. Prepending
        // each line in turn then leaves the table running from 405.75 down to 400.25.
        const QByteArray ascending = rows("%1,%2");
        for (const QByteArray &line : ascending.trimmed().split('\n'))
            descending.prepend(line + '\n');
        QTest::newRow("descending axis") << descending << 2;
    }

    void readsFormats()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, column);
        const QString path = writeFile(QStringLiteral("spectrum.txt"), contents);
        // A refusal fails this row with the reader's words; the other rows
        // still run.
        MeasuredSpectrum::Spectrum spectrum;
        try {
            spectrum = MeasuredSpectrum::read(path, column);
        } catch (const MeasuredSpectrum::ReadError &error) {
            QFAIL(error.what());
        }
        // The spectrum keeps the path as it was passed in, while the error messages below carry
        // the bare file name.
        QCOMPARE(spectrum.fileName, path);
        // Vectors are compared with ==, element by element and without the tolerance QCOMPARE
        // grants to single doubles.
        QCOMPARE(spectrum.x, expectedX());
        QCOMPARE(spectrum.y, expectedY());
    }

    void refusesBrokenFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("column");
        // The complete message, compared word for word, so a change of wording in the reader has
        // to be repeated here.
        QTest::addColumn<QString>("message");

        const QByteArray good = rows("%1,%2");
        auto replaceLine = [&](int lineNumber, const QByteArray &line) { return withLine(good, lineNumber, line); };

        QTest::newRow("empty file") << QByteArray() << 2 << "measured.csv holds no data points";
        QTest::newRow("only a header") << QByteArray("Wavelength,Counts\n# nothing yet\n") << 2
                                       << "measured.csv holds no data points";
        QTest::newRow("too few points") << rows("%1,%2", false, 3) << 2
                                        << "measured.csv holds 3 data points; a fit needs at least 10";
        QTest::newRow("text among the data") << replaceLine(5, "overflow") << 2
                                             << "Line 5 of measured.csv is not a data point: expected two numbers";
        QTest::newRow("missing intensity") << replaceLine(7, "403.25,") << 2
                                           << "Line 7 of measured.csv is not a data point: expected two numbers";
        QTest::newRow("single column") << replaceLine(7, "403.25") << 2
                                       << "Line 7 of measured.csv is not a data point: expected two numbers";
        QTest::newRow("truncated last line") << good + "406.25,1e" << 2
                                             << "Line 13 of measured.csv is not a data point: expected two numbers";
        QTest::newRow("chosen column missing") << rows("%1,%2") << 3
                                               << "Line 1 of measured.csv is not a data point: expected numbers in columns 1 and 3";
        QTest::newRow("nan intensity") << replaceLine(4, "401.75,nan") << 2
                                       << "Line 4 of measured.csv holds a value that is not a finite number";
        QTest::newRow("inf wavelength") << replaceLine(12, "inf,5") << 2
                                        << "Line 12 of measured.csv holds a value that is not a finite number";
        // A first line that is not finite is reported as such and not passed over as a header.
        QTest::newRow("nan in the first line") << "-nan;1\n" + good << 2
                                               << "Line 1 of measured.csv holds a value that is not a finite number";
        QTest::newRow("repeated wavelength") << replaceLine(6, "402.25,3") << 2
                                             << "measured.csv is not monotonic in wavelength at line 6";
        QTest::newRow("step backwards") << replaceLine(9, "401.00,3") << 2
                                        << "measured.csv is not monotonic in wavelength at line 9";
        // 1048577 digits, one more than the limit of 1048576 bytes.
        QTest::newRow("line of 1 MiB and a byte") << replaceLine(5, QByteArray((1 << 20) + 1, '1')) << 2
                                                  << "Line 5 of measured.csv is longer than 1 MiB.";
        QTest::newRow("column below two") << good << 1
                                          << "The intensity column of measured.csv must be 2 or higher, not 1";
    }

    void refusesBrokenFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, column);
        QFETCH(QString, message);
        const QString path = writeFile(QStringLiteral("measured.csv"), contents);
        try {
            MeasuredSpectrum::read(path, column);
            // QFAIL records the failure and leaves the function, so an accepted file cannot pass
            // unnoticed.
            QFAIL("the file was accepted");
        } catch (const MeasuredSpectrum::ReadError &error) {
            QCOMPARE(QString::fromStdString(error.what()), message);
        }
    }

    // A smooth calibration written with two decimals repeats values: it is
    // read, rebuilt within the rounding of the true axis, and said.
    void roundedAxisIsRebuilt()
    {
        QByteArray text;
        std::vector<double> truth;
        // Neighbours lie 0.0071 to 0.0075 apart, less than the 0.01 that two decimals can show, so
        // values must repeat: the text starts 400.00, 400.01, 400.01, 400.02.
        for (int i = 0; i < 2000; ++i) {
            truth.push_back(400 + 0.0071 * i + 1e-7 * i * i);
            text += QByteArray::number(truth.back(), 'f', 2) + ",5\n";
        }
        const MeasuredSpectrum::Spectrum spectrum = MeasuredSpectrum::read(writeFile(QStringLiteral("rounded.csv"), text));
        QCOMPARE(spectrum.x.size(), truth.size());
        double largest = 0;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            largest = std::max(largest, std::abs(spectrum.x[i] - truth[i]));
            if (i > 0)
                QVERIFY(spectrum.x[i] > spectrum.x[i - 1]);
        }
        // Rounding alone moves a value by up to 0.005. The limit of 0.001 therefore fails if the
        // axis is passed on as it was written.
        QVERIFY2(largest < 0.001, qPrintable(QString::number(largest)));
        QVERIFY2(spectrum.axisNote.startsWith("rounded.csv: the wavelengths repeat as rounding to steps of 0.01 nm makes")
                     && spectrum.axisNote.contains("largest change 0.00"),
                 qPrintable(spectrum.axisNote));
    }

    // A line list opened as a measured spectrum would plot energies as
    // intensities: it is refused by what it holds, while spectra that share
    // its shape in one line (two header lines, five integer-ish columns) read.
    void tellsLineListsFromSpectra_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("refusal"); // empty: read
        const QString data = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/");
        // Built to resemble the counts table below: two header lines, five columns, the third
        // running from 1 to 4 and the fourth always 3. The two differ in the size of the second
        // and fifth columns.
        QByteArray list = "Made by hand\nColumns: (1) wavelength ...\n";
        for (int i = 0; i < 12; ++i)
            list += QByteArray::number(400 + i) + "," + QByteArray::number(20000 + 100 * (i % 4)) + ","
                    + QByteArray::number(i % 4 + 1) + ",3,1.5e+07\n";
        QByteArray counts = "Spectrometer export\nWavelength,A,B,C,D\n";
        for (int i = 0; i < 12; ++i)
            counts += QByteArray::number(400 + i) + "," + QByteArray::number(900 + i) + "," + QByteArray::number(i % 4 + 1)
                      + ",3," + QByteArray::number(7 * i) + "\n";
        const QString lineListRefusal = QStringLiteral(
            "%1 is a line list (wavelength, energy, index, g, A), not a measured spectrum: a line list goes in the "
            "settings form's input file (or a fit's line-list table)");
        // Fixtures written here all exist before the first row runs, so each needs a name of its
        // own.
        QTest::newRow("hand-made line list") << writeFile(QStringLiteral("list.csv"), list)
                                             << lineListRefusal.arg("list.csv");
        QTest::newRow("argon line list") << data + "argon-I.csv" << lineListRefusal.arg("argon-I.csv");
        QTest::newRow("molecular line list") << data + "oh-A-X.csv" << lineListRefusal.arg("oh-A-X.csv");
        QTest::newRow("molecular database")
            << data + "molecules/OHAX.db"
            << QStringLiteral("OHAX.db is a molecular line database, not a measured spectrum: a line list goes in the "
                              "settings form's input file (or a fit's line-list table)");
        QTest::newRow("integer counts, two header lines") << writeFile(QStringLiteral("counts.csv"), counts) << QString();
        QTest::newRow("two columns") << writeFile(QStringLiteral("two.txt"), rows("%1\t%2")) << QString();
        QTest::newRow("csv with a header") << writeFile(QStringLiteral("header.csv"), "Wavelength,Counts\n" + rows("%1,%2"))
                                           << QString();
    }

    void tellsLineListsFromSpectra()
    {
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        if (!QFileInfo::exists(path))
            QSKIP("the shared data is absent");
        try {
            const MeasuredSpectrum::Spectrum spectrum = MeasuredSpectrum::read(path);
            QVERIFY2(refusal.isEmpty(), "the line list was read as a spectrum");
            QCOMPARE(spectrum.x.size(), std::size_t(12));
        } catch (const MeasuredSpectrum::ReadError &error) {
            // With an empty refusal this comparison fails too, which reports a spectrum that was
            // wrongly refused.
            QCOMPARE(QString::fromStdString(error.what()), refusal);
        }
    }

    void refusesMissingFileAndFolder()
    {
        // The folder exists but cannot be read as a file, so checking for existence alone would
        // not cover both paths.
        for (const QString &path : {dir.filePath(QStringLiteral("absent.csv")), dir.path()}) {
            try {
                MeasuredSpectrum::read(path);
                QFAIL(qPrintable("accepted " + path));
            } catch (const MeasuredSpectrum::ReadError &error) {
                // Only the start is compared, leaving the reason after the colon open.
                QVERIFY2(QString::fromStdString(error.what()).startsWith("Cannot read " + QFileInfo(path).fileName() + ": "),
                         error.what());
            }
        }
    }
};

// Runs without a display. The generated moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(MeasuredSpectrumTest)
#include "test_MeasuredSpectrum.moc"
