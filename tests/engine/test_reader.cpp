/*
 * Checks how Simulation turns a line list file into its line table and how it weights that table
 * with a Boltzmann distribution. The reader tests write a small file into a temporary directory,
 * run it through read(), and compare the table, the log lines and the error text that was thrown.
 * The Boltzmann tests skip the file and fill the table by hand. The table vectors share one index:
 * element 0 is a placeholder and the lines follow from 1 by ascending wavenumber. The Settings
 * member outlives the single tests, so a test sets the field it depends on before it runs.
 */
#include "Settings.h"
#include "Simulation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Reading the line list and weighting it with the Boltzmann populations.
class ReaderTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    Settings settings;

    // The QFile closes when it goes out of scope, so the contents are flushed before the caller
    // hands the path to the reader. Opening with WriteOnly truncates, so data rows that reuse one
    // name, such as bad.csv, start from an empty file.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture %s", qPrintable(path));
        file.write(contents);
        return path;
    }

    // Runs the reader on the given file; returns the log and the error text.
    QString read(Simulation &simulation, const QString &path, QStringList &log)
    {
        settings.file = path.toStdString();
        simulation.settings = &settings;
        simulation.clearLineTable();
        // The lambda holds log by reference, so the list must live as long as the simulation can
        // still emit. A second read on the same simulation adds a second connection while the
        // first stays, so the earlier list keeps growing and a fresh one is needed to see the
        // second read alone.
        connect(&simulation, &Simulation::debugPanel, this, [&log](const QString &line) { log << line; });
        try {
            simulation.simulation_readFile();
        } catch (const QString &message) {
            // The reader reports failure by throwing a QString. An empty return therefore stands
            // for success, and a test that compares with QString() shows the reason when it fails.
            return message;
        }
        return QString();
    }

    // Gives the rest of the first line that starts with prefix. The marker text keeps a missing
    // line apart from one whose rest is empty, such as "Last line = " after a trailing blank line.
    static QString logged(const QStringList &log, const QString &prefix)
    {
        for (const QString &line : log)
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return QStringLiteral("<not logged>");
    }

    static const QString header;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The Boltzmann stage writes faltno111.dat under a relative name, so the working directory
        // decides where it lands and where the tests look for it.
        QDir::setCurrent(dir.path());
    }

    void singleLineFillsTableAndLogs()
    {
        Simulation simulation(1, false);
        QStringList log;
        const QString path = writeFile("one.csv", header.toUtf8() + "500.0, 1000, 7, 3, 0.5\n");
        QCOMPARE(read(simulation, path, log), QString());

        QCOMPARE(simulation.lineCount, 1);
        // One line makes two elements, the placeholder and the line itself, whose wavenumber is
        // 10002920 / 500 = 20005.84. lineIntensity keeps just its placeholder here, because the
        // reader leaves the intensities to simulation_boltzmann().
        QCOMPARE(simulation.lineWavenumber.size(), std::size_t(2));
        QCOMPARE(simulation.lineWavenumber[0], 0.0);
        QCOMPARE(simulation.lineWavenumber[1], 10002920.0 / 500.0);
        QCOMPARE(simulation.lineEnergy[1], 1000.0);
        QCOMPARE(simulation.lineWeight[1], 3);
        QCOMPARE(simulation.lineStrength[1], 0.5);
        QCOMPARE(simulation.lineIntensity.size(), std::size_t(1));

        // Comparing the whole list fixes the order of the messages as well as their text. The bare
        // "0.5" is the strength field, logged on its own for an accepted row. There is no Split
        // Sample entry, since that needs a third text line after the header.
        const QStringList expected{
            "CalculationPanel::simulation_readFile() -> Entering readfile function",
            "CalculationPanel::simulation_readFile() -> Reading in " + path,
            "CalculationPanel::simulation_readFile() -> First line = 500.0, 1000, 7, 3, 0.5",
            "0.5",
            "CalculationPanel::simulation_readFile() -> Last line = 500.0, 1000, 7, 3, 0.5",
            "CalculationPanel::simulation_readFile() -> Vector Size = 1",
            "CalculationPanel::simulation_readFile() -> Finished reading " + path,
            "CalculationPanel::simulation_readFile() -> Leaving readfile function",
        };
        QCOMPARE(log, expected);
    }

    void linesAreStoredByAscendingWavenumber()
    {
        Simulation simulation(1, false);
        QStringList log;
        // The wavelengths rise, so the wavenumbers fall and the table holds the file backwards:
        // 500 nm gives 20005.84 at element 1 and 300 nm gives 33343.07 at element 3. Reversing is
        // enough for such a file, so the sort message must be missing.
        const QString path = writeFile("three.csv", header.toUtf8() + "300,1,1,1,1\n400,2,1,2,1\n500,3,1,3,1\n");
        QCOMPARE(read(simulation, path, log), QString());
        QCOMPARE(simulation.lineCount, 3);
        QCOMPARE(QString::number(simulation.lineWavenumber[1], 'f', 2), QString("20005.84"));
        QCOMPARE(QString::number(simulation.lineWavenumber[2], 'f', 2), QString("25007.30"));
        QCOMPARE(QString::number(simulation.lineWavenumber[3], 'f', 2), QString("33343.07"));
        QCOMPARE(simulation.lineEnergy[1], 3.0);
        QVERIFY(!log.contains("CalculationPanel::simulation_readFile() -> Lines sorted by wavelength"));
    }

    void fieldRules()
    {
        // Empty third field, a weight with a decimal point, extra fields, CR LF
        // line ends, and blank lines that still advance the line counter.
        Simulation simulation(1, false);
        QStringList log;
        const QByteArray body = "Header one\r\nHeader two\r\n"
                                "\r\n"
                                "600,10,,4,0.25,extra\r\n"
                                "  \r\n"
                                "700, 20 ,3, 3.0 ,2,x,y\r\n";
        QCOMPARE(read(simulation, writeFile("rules.csv", body), log), QString());
        // Both rows are accepted. The weight "3.0" of the 700 nm row does not read as an integer
        // and becomes 0 instead of an error. The spaces around 20 are ignored, and the empty third
        // field of the 600 nm row does not shift the fields behind it.
        QCOMPARE(simulation.lineCount, 2);
        // Stored last to first: element 1 is the 700 nm line.
        QCOMPARE(simulation.lineWeight[1], 0);
        QCOMPARE(simulation.lineEnergy[1], 20.0);
        QCOMPARE(simulation.lineWeight[2], 4);
        QCOMPARE(simulation.lineStrength[2], 0.25);

        // Counter 0 is the blank line, so no "First line"; counter 2 is the
        // blank "  " line, so no sample either.
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> First line = "), QString("<not logged>"));
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> Split Sample: "), QString("<not logged>"));
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> Last line = "),
                 QString("700, 20 ,3, 3.0 ,2,x,y"));
        // contains() compares whole entries, so these two find the bare strength lines of the rows
        // and not a digit inside a longer message.
        QVERIFY(log.contains("0.25"));
        QVERIFY(log.contains("2"));
    }

    void sampleShowsFifthTextLine()
    {
        Simulation simulation(1, false);
        QStringList log;
        const QString path = writeFile("sample.csv", header.toUtf8() + "300,1,1,1,1\n400,2,1,2,1\n500, 3,1,3,1,note\n\n");
        QCOMPARE(read(simulation, path, log), QString());
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> First line = "), QString("300,1,1,1,1"));
        // The sample is built from trimmed fields with a separator after each, so it ends in " |
        // ". It also shows the sixth field, which has no place in the table.
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> Split Sample: "),
                 QString("500 | 3 | 1 | 3 | 1 | note | "));
        // A trailing blank line is the last line read.
        QVERIFY(log.contains("CalculationPanel::simulation_readFile() -> Last line = "));
    }

    void invalidInput_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("strengthLoggedForBadLine");

        // Line numbers in the error count from 1 and include the header: h, h, the good 300 nm
        // row, and then the bad row as number 4.
        const QString line4 = "Line 4 of the input file is not a valid line: expected wavelength, energy, index, "
                              "weight and strength.";
        QTest::newRow("four fields") << QByteArray("h\nh\n300,1,1,1,1\n400,2,1,2\n") << line4 << false;
        QTest::newRow("wavelength not a number") << QByteArray("h\nh\n300,1,1,1,1\nabc,2,1,2,7\n") << line4 << false;
        QTest::newRow("wavelength zero") << QByteArray("h\nh\n300,1,1,1,1\n0,2,1,2,7\n") << line4 << false;
        QTest::newRow("wavelength negative") << QByteArray("h\nh\n300,1,1,1,1\n-5,2,1,2,7\n") << line4 << false;
        QTest::newRow("empty wavelength") << QByteArray("h\nh\n300,1,1,1,1\n,2,1,2,7\n") << line4 << false;
        // A blank line counts as well, so h, h, blank and 400 again lead to number 4.
        QTest::newRow("first data line counted with blank lines")
            << QByteArray("h\nh\n\n400\n")
            << QString("Line 4 of the input file is not a valid line: expected wavelength, energy, index, "
                       "weight and strength.")
            << false;
        QTest::newRow("no data lines") << QByteArray("h\nh\n\n") << QString("The input file holds no spectral lines!")
                                       << false;
        QTest::newRow("empty file") << QByteArray() << QString("The input file holds no spectral lines!") << false;
    }

    void invalidInput()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        Simulation simulation(1, false);
        QStringList log;
        QCOMPARE(read(simulation, writeFile("bad.csv", body), log), error);
        // A bad row must be refused before its strength is logged. The bad rows with five fields
        // end in strength 7, a value no good row has, so an entry "7" would mean that the check
        // came too late.
        QVERIFY(!log.contains("7"));
        // Without data lines the reader runs to its end before it throws, so its closing messages
        // are in the log. For a bad row the test asks nothing about them.
        if (error.startsWith("The input file")) {
            QCOMPARE(log.last(), QString("CalculationPanel::simulation_readFile() -> Leaving readfile function"));
            QVERIFY(log.contains("CalculationPanel::simulation_readFile() -> Vector Size = 0"));
        }
    }

    // Old Mac exports end their lines with CR alone; they read like LF files.
    void lineEndsReadAlike_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("CR") << QByteArray("\r");
    }

    void lineEndsReadAlike()
    {
        QFETCH(QByteArray, lineEnd);
        QByteArray body = "h\nh\n300,1,1,1,1\n400,2,1,2,1\n\n500,3,1,3,1\n";
        // With CR alone the file holds no LF at all. A reader that split at LF would take the
        // whole file for one header line and find no data.
        body.replace("\n", lineEnd);
        Simulation simulation(1, false);
        QStringList log;
        QCOMPARE(read(simulation, writeFile("ends.csv", body), log), QString());
        QCOMPARE(simulation.lineCount, 3);
        // Behind the placeholder the rows stand back to front. The blank line between 400 and 500
        // nm has counter 2, so no sample is logged, while the last line read is still the 500 nm
        // row.
        QCOMPARE(simulation.lineEnergy, (std::vector<double>{0, 3, 2, 1}));
        QCOMPARE(simulation.lineWeight, (std::vector<int>{0, 3, 2, 1}));
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> First line = "), QString("300,1,1,1,1"));
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> Split Sample: "), QString("<not logged>"));
        QCOMPARE(logged(log, "CalculationPanel::simulation_readFile() -> Last line = "), QString("500,3,1,3,1"));
    }

    void missingFileAndUnicodePath()
    {
        Simulation simulation(1, false);
        QStringList log;
        QCOMPARE(read(simulation, dir.filePath("missing.csv"), log), QString("Input file read failed!"));
        QCOMPARE(simulation.lineCount, 0);

        // The escapes are the UTF-8 bytes of a Greek lambda and an en dash. The space before "Ar"
        // also ends the last escape, as the A would otherwise be taken for another hex digit. The
        // path passes through Settings as the UTF-8 that toStdString() yields, so the reader has
        // to decode it as UTF-8.
        const QString unicodePath = writeFile(QString::fromUtf8("Linien \xce\xbb \xe2\x80\x93 Ar.csv"),
                                              header.toUtf8() + "500,1,1,1,1\n");
        QStringList unicodeLog;
        QCOMPARE(read(simulation, unicodePath, unicodeLog), QString());
        QCOMPARE(simulation.lineCount, 1);
    }

    void unsortedFileIsSorted()
    {
        Simulation simulation(1, false);
        QStringList log;
        // Two lines at 400 nm keep their file order after the sort (stable).
        const QString path = writeFile("unsorted.csv", header.toUtf8()
                                                           + "400,1,1,1,1\n300,2,1,2,2\n500,3,1,3,3\n400,4,1,4,4\n");
        QCOMPARE(read(simulation, path, log), QString());
        QCOMPARE(simulation.lineCount, 4);
        // Sorted by wavelength the rows have the energies 2, 1, 4, 3 for 300, 400, 400 and 500 nm,
        // and stored backwards 3, 4, 1, 2. The two equal wavenumbers in the middle are the reason
        // for <= instead of <.
        for (int k = 1; k < simulation.lineCount; ++k)
            QVERIFY(simulation.lineWavenumber[k] <= simulation.lineWavenumber[k + 1]);
        QCOMPARE(simulation.lineEnergy[1], 3.0);
        QCOMPARE(simulation.lineEnergy[2], 4.0); // reversed file order among equals
        QCOMPARE(simulation.lineEnergy[3], 1.0);
        QCOMPARE(simulation.lineWeight[4], 2);
        QCOMPARE(simulation.lineStrength[4], 2.0);
        const int sorted = log.indexOf("CalculationPanel::simulation_readFile() -> Lines sorted by wavelength");
        // indexOf() gives -1 for a missing message, and log[sorted + 1] would then look at the
        // first entry, so this check has to come first.
        QVERIFY(sorted > 0);
        QCOMPARE(log[sorted + 1], QString("CalculationPanel::simulation_readFile() -> Leaving readfile function"));
    }

    void boltzmannWorkedExample()
    {
        Simulation simulation(1, false);
        simulation.lineWavenumber = {0, 10002920.0 / 600.0, 10002920.0 / 500.0};
        simulation.lineEnergy = {0, 1000, 0};
        simulation.lineWeight = {0, 3, 1};
        simulation.lineStrength = {0, 1, 1};
        simulation.lineIntensity = {0};
        simulation.lineCount = 2;
        settings.temp = "1000";
        simulation.settings = &settings;
        QStringList log;
        connect(&simulation, &Simulation::debugPanel, this, [&log](const QString &line) { log << line; });

        simulation.simulation_boltzmann();

        // The expected numbers follow from weight * exp(-1.44 * energy / temperature). The first
        // line has 3 * exp(-1.44) = 0.710783 and the second 1 * exp(0) = 1, together 1.710783.
        // Scaled to a total of 1e9, their shares are 0.710783 / 1.710783 = 0.415472 and 0.584528.
        QCOMPARE(QString::number(simulation.lineIntensity[1], 'g', 6), QString("4.15472e+08"));
        QCOMPARE(QString::number(simulation.lineIntensity[2], 'g', 6), QString("5.84528e+08"));
        QCOMPARE(simulation.lineIntensity[1] + simulation.lineIntensity[2], 1e9);
        // wnorm is the weighted sum 1.71078. With both strengths at 1, the next figure divides it
        // by the sum without the weights, 1 + 0.236928, which gives 1.38309.
        const QStringList expected{
            "CalculationPanel::simulation_boltzmann() -> Entering boltzmann function",
            "CalculationPanel::simulation_boltzmann() -> Starting Boltzmann Factor (tk = 1000)",
            "CalculationPanel::simulation_boltzmann() -> Boltzmann Distribution: wnorm = 1.71078",
            "CalculationPanel::simulation_boltzmann() -> Boltzmann Distribution: wnorm/s_sum = 1.38309",
            "CalculationPanel::simulation_boltzmann() -> Leaving boltzmann function",
        };
        QCOMPARE(log, expected);

        // The rows follow the table, so the longest wavelength comes first, and the wavenumbers
        // are turned back into nanometres.
        QFile file("faltno111.dat");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("600    4.15472e+08\n500    5.84528e+08\n"));
    }

    void boltzmannStops_data()
    {
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("error");
        QTest::newRow("zero") << "0" << 1 << "Temperature error";
        QTest::newRow("empty") << "" << 1 << "Temperature error";
        QTest::newRow("negative") << "-300" << 1 << "Temperature error";
        QTest::newRow("all weights zero") << "5000" << 0
                                          << "The line weights give no population at this temperature!";
        // At temperature 1 the exponent for energy 100000 is about -144000. exp() of that is 0 in
        // a double, so the population sum is 0 although the weights are not.
        QTest::newRow("underflow") << "1" << 1 << "The line weights give no population at this temperature!";
    }

    void boltzmannStops()
    {
        QFETCH(QString, temperature);
        QFETCH(int, weight);
        QFETCH(QString, error);
        // The worked example leaves this file in the shared working directory, and the check below
        // that no output was written would then fail.
        QFile::remove("faltno111.dat");
        Simulation simulation(1, false);
        simulation.lineWavenumber = {0, 20000, 25000};
        simulation.lineEnergy = {0, 100000, 110000};
        simulation.lineWeight = {0, weight, weight};
        simulation.lineStrength = {0, 1, 1};
        simulation.lineIntensity = {0};
        simulation.lineCount = 2;
        settings.temp = temperature.toStdString();
        simulation.settings = &settings;

        QString thrown;
        try {
            simulation.simulation_boltzmann();
        } catch (const QString &message) {
            thrown = message;
        }
        QCOMPARE(thrown, error);
        QVERIFY(!QFile::exists("faltno111.dat"));
        // A bad temperature has to stop the stage before it extends lineIntensity, which still has
        // its single placeholder. The population errors are found later, so the size is not
        // checked for them.
        if (error == "Temperature error")
            QCOMPARE(simulation.lineIntensity.size(), std::size_t(1));
    }
};

const QString ReaderTest::header = QStringLiteral("Test lines\nwavelength, energy, index, weight, strength\n");

QTEST_GUILESS_MAIN(ReaderTest)
#include "test_reader.moc"
