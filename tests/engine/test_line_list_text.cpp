/*
 * Writes small list files byte for byte, reads them twice and compares the two results. One
 * reading is a plain QString parser kept in the test as the reference, the other drives
 * simulation_readFile() and rebuilds the same Reading from its signals, its thrown message and its
 * table. The reference decides what is compared: when it reports an error only the error texts
 * must agree, otherwise log, values and weights must too. A change in the reader's rules therefore
 * has to be made in the reference as well.
 */
#include "Settings.h"
#include "Simulation.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <cstring>

// The line-list reader against a QString reading of the same file: the
// same lines taken, the same values to the bit, the same log and errors.
class LineListTextTest : public QObject
{
    Q_OBJECT

    struct Reading
    {
        QStringList log;
        // Empty when the file was accepted; a rejected line leaves just "Line n", counted from 1
        // with the two header lines included.
        QString error;
        std::vector<double> wavenumber, energy, strength;
        std::vector<int> weight;
    };

    QTemporaryDir dir;

    // A weight that is negative, not whole or beyond an int, and a negative
    // strength, stop the reader; a weight that is not a number reads as 0.
    static bool acceptedWeightAndStrength(const QStringList &fields)
    {
        bool isInt = false;
        const int weight = fields[3].trimmed().toInt(&isInt, 10);
        bool isNumber = false;
        const double value = fields[3].trimmed().toDouble(&isNumber);
        // A whole number written as a decimal, such as 3.0, passes, while 2147483648 overflows
        // toInt, reads as a double and fails the upper bound. A weight of nan also parses as a
        // double and fails value >= 0.
        const bool weightOk = isInt ? weight >= 0
                                    : !isNumber || (value >= 0 && value <= 2147483647.0 && std::floor(value) == value);
        // Written as "not below zero" so that a nan strength is accepted; -inf is refused.
        return weightOk && !(fields[4].trimmed().toDouble() < 0);
    }

    // One file line by line through a text stream, each field a trimmed
    // QString: the behaviour the byte reader must keep. A lone CR ends a
    // line like LF and CR LF.
    static Reading readWithQString(const QString &path)
    {
        Reading reading;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reading.error = "Input file read failed!";
            return reading;
        }
        QByteArray bytes = file.readAll();
        // QTextStream ends lines only at LF or CR LF, so a lone CR has to be turned into LF first.
        // UTF-16 text is left alone: its CR and LF are two bytes each, so the CR LF pair would not
        // match and its CR would become an extra line end.
        if (!bytes.startsWith("\xff\xfe") && !bytes.startsWith("\xfe\xff"))
            bytes.replace("\r\n", "\n").replace('\r', '\n');
        QTextStream in(&bytes, QIODevice::ReadOnly);
        in.readLine();
        in.readLine();
        int textLineNumber = 2;
        int counter = 0;
        QString lastLine;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++textLineNumber;
            // Taken before the blank check, so a blank last line is what gets logged.
            lastLine = line;
            if (line.trimmed().isEmpty()) {
                // Blank lines count too: a blank first data line means no "First line" entry, and
                // the sample is the third data line, blank or not.
                ++counter;
                continue;
            }
            if (counter == 0)
                reading.log << "First line = " + line;
            const QStringList fields = line.split(',');
            bool ok = false;
            // With fewer than five fields ok stays false, and the condition below then stops
            // before acceptedWeightAndStrength() indexes fields 3 and 4.
            const double wavelength = fields.size() < 5 ? 0 : fields[0].trimmed().toDouble(&ok);
            if (!(ok && std::isfinite(wavelength) && wavelength > 0) || !acceptedWeightAndStrength(fields)) {
                reading.error = QString("Line %1").arg(textLineNumber);
                return reading;
            }
            // The results are compared bit by bit, so this must stay one division by the
            // wavelength; rearranging it could change the last bit.
            reading.wavenumber.push_back(10002920.0 / wavelength);
            reading.energy.push_back(fields[1].trimmed().toDouble());
            // toInt gives 0 for text it cannot read, such as "2z"; the energy "1x" and the
            // strength "5w" become 0 in the same way.
            reading.weight.push_back(fields[3].trimmed().toInt(nullptr, 10));
            reading.strength.push_back(fields[4].trimmed().toDouble());
            reading.log << QString::number(reading.strength.back(), 'g', 6);
            if (counter == 2) {
                QString sample;
                for (const QString &field : fields)
                    sample += field.trimmed() + " | ";
                reading.log << "Split Sample: " + sample;
            }
            ++counter;
        }
        // Logged even when no data line followed the header; the text after the equals sign is
        // then empty.
        reading.log << "Last line = " + lastLine;
        return reading;
    }

    // Reduces a Simulation run to what the reference also produces, so that the two can be
    // compared directly.
    static Reading readWithSimulation(const QString &path)
    {
        Settings settings;
        settings.file = path.toStdString();
        Simulation simulation(1, false);
        simulation.settings = &settings;
        Reading reading;
        const QString prefix = "CalculationPanel::simulation_readFile() -> ";
        connect(&simulation, &Simulation::debugPanel, [&reading, &prefix](const QString &line) {
            // Lines without the prefix, such as the bare strengths, are kept whole. Of the
            // prefixed ones only the three kinds the reference writes are kept, so other progress
            // messages may change without failing the test.
            const bool kept = !line.startsWith(prefix) || line.startsWith(prefix + "First line")
                              || line.startsWith(prefix + "Split Sample") || line.startsWith(prefix + "Last line");
            if (kept)
                reading.log << (line.startsWith(prefix) ? line.mid(prefix.size()) : line);
        });
        try {
            simulation.simulation_readFile();
        } catch (const QString &message) {
            if (message.startsWith("Line "))
                reading.error = message.section(' ', 0, 1);
            else if (message == "The input file holds no spectral lines!")
                reading.error = QString();
            else
                reading.error = message;
        }
        // The table runs last line first.
        for (int k = simulation.lineCount; k >= 1; --k) {
            // Entries run from 1 to lineCount, and walking down restores file order. This relies
            // on the accepted cases listing their wavelengths in rising order.
            reading.wavenumber.push_back(simulation.lineWavenumber[k]);
            reading.energy.push_back(simulation.lineEnergy[k]);
            reading.weight.push_back(simulation.lineWeight[k]);
            reading.strength.push_back(simulation.lineStrength[k]);
        }
        return reading;
    }

    static bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
    {
        // Comparing bytes lets a nan match the same nan and tells -0 from 0, which == would not.
        // Empty vectors skip memcmp because their data() may be null.
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    void readsAsBefore_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray head = "header\nColumns\n";
        const struct
        {
            const char *name;
            // The UTF-16 case passes explicit lengths, since its zero bytes would otherwise end
            // the string early.
            QByteArray body;
        } cases[] = {
            {"plain", head + "300,1,1,1,1\n400,2,1,2,1\n500,3,1,3,1,extra,fields\n"},
            {"blanks and spaces", head + "\n \t\n 300 , 1 , 1 , 2 , 5 \n\n600,1,1,1,1\n\n"},
            {"signs", head + "+300,-1,1,-2,+5\n400,+2e1,-0,+3,-0\n"},
            {"exponents", head + "3e2,1E3,1,1,7.64e+06\n4.5E+2,1e-320,1,1,1e-400\n5e2,1e400,1,1,2.5e-7\n"},
            {"inf and nan fields", head + "300,inf,1,1,nan\n400,-inf,1,1,INF\n500,NaN,1,1,-inf\n"},
            {"infinite wavelength", head + "300,1,1,1,1\ninf,1,1,1,1\n"},
            {"nan wavelength", head + "nan,1,1,1,1\n"},
            {"zero wavelength", head + "0,1,1,1,1\n"},
            {"negative wavelength", head + "-300,1,1,1,1\n"},
            {"trailing garbage in wavelength", head + "300x,1,1,1,1\n"},
            {"trailing garbage in other fields", head + "300,1x,1y,2z,5w\n400,, ,,\n"},
            {"decimal weights and huge integers", head + "300,1,1,3.0,1\n400,1,99999999999,2147483648,1\n"},
            {"short line", head + "300,1,1,1,1\n400,1,1,1\n"},
            {"empty fields", head + "300,,,,\n"},
            {"CR LF and lone CR", head + "300,1,1,1,1\r\n400,2,1,2\r,1\r\n\r\n"},
            {"no final line feed", head + "300,1,1,1,1\n400,2,1,2,1"},
            {"header only", "one\ntwo\n"},
            {"one header line", "one"},
            {"empty file", ""},
            {"unicode spaces", head + "\xc2\xa0" "300\xc2\xa0,1,1,1,1\n\xe2\x80\x83\n400,1,1,1,1\n"},
            {"invalid UTF-8", head + "300,1,1,1,1,\xff\xfe\n\xc3\n"},
            {"third data line is the sample", head + "300,1,1,1,1\n\n400, 2 ,1,1,1, \xc3\xa9t\xc3\xa9 \n"},
            {"semicolons", head + "300;1;1;1;1\n"},
            {"hex and words", head + "0x10,1,1,1,1\n"},
            {"long digit strings", head + "300.00000000000000000000000000000000000000001,"
                                          "0.1000000000000000055511151231257827,1,1,"
                                          "179769313486231570000000000000000000000000\n"},
            {"UTF-16 with byte order mark",
             QByteArray("\xff\xfe", 2) + QByteArray("h\0\n\0h\0\n\0" "3\0" "0\0" "0\0,\0" "1\0,\0" "1\0,\0" "1\0,\0" "1\0\n\0", 30)},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << c.body;
    }

    void readsAsBefore()
    {
        QFETCH(QByteArray, body);
        // The row name also names the file, so rows need distinct names that are valid in a path.
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
        // Closing flushes the buffered bytes before the two readers open the file.
        file.close();

        const Reading expected = readWithQString(path);
        const Reading actual = readWithSimulation(path);
        QCOMPARE(actual.error, expected.error);
        // After an error the partial logs and tables are not compared.
        if (!expected.error.isEmpty())
            return;
        QCOMPARE(actual.log, expected.log);
        QVERIFY(sameBits(actual.wavenumber, expected.wavenumber));
        QVERIFY(sameBits(actual.energy, expected.energy));
        QVERIFY(sameBits(actual.strength, expected.strength));
        QCOMPARE(actual.weight, expected.weight);
    }
};

QTEST_GUILESS_MAIN(LineListTextTest)
#include "test_line_list_text.moc"
