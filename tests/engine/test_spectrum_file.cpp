/*
 * Checks SpectrumFile::read(), which skips one header line and returns the numbers after it in
 * pairs as x and y, with an error text when a line is too long. The first test compares with
 * results written out by hand. The second feeds unusual number spellings and takes its expected
 * result from readAsStream(), which holds the reader to what C++ stream extraction gives. Both go
 * through writeFile(), which replaces the same file for each data row.
 */
#include "SpectrumFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <locale>
#include <sstream>

// Reading a spectrum file back: pairs after the header, whatever the line
// ends, and never a line without bound.
class TestSpectrumFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // An empty path reports a failed open or a short write, and the tests check for it before they
    // read.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("spectrum.dat"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // The data lines as one C++ stream reads numbers: what the reader
    // must give, however it gets there.
    static SpectrumFile::Data readAsStream(const QByteArray &body)
    {
        SpectrumFile::Data data;
        std::istringstream stream(body.toStdString());
        // A new stream takes the global C++ locale, in which the decimal point may be another
        // character. The classic locale fixes it to a point.
        stream.imbue(std::locale::classic());
        double value = 0;
        std::vector<double> numbers;
        // Ends at the first token that is not a number or is too large for a double, and the text
        // behind it is not looked at.
        while (stream >> value)
            numbers.push_back(value);
        // The bound i + 1 leaves out a last number without a partner: 410, 1, 420 gives the one
        // pair 410/1.
        for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
            data.x.push_back(numbers[i]);
            data.y.push_back(numbers[i + 1]);
        }
        return data;
    }

    // The row with negative zeros needs this comparison of bytes, since -0.0 == 0.0 holds and a
    // lost sign would go unseen.
    static bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    }

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<double>>("x");
        QTest::addColumn<std::vector<double>>("y");
        QTest::addColumn<QString>("error");

        // 1048576 + 1 bytes, one more than the limit named in the error text.
        const QByteArray longLine((1 << 20) + 1, '1');
        QTest::newRow("LF") << QByteArray("Lambda*[nm]*STP\n410        1\n420        0.00000\n")
                            << std::vector<double>{410, 420} << std::vector<double>{1, 0} << QString();
        QTest::newRow("CR only") << QByteArray("Lambda*[nm]*STP\r410        1\r420        3\r")
                                 << std::vector<double>{410, 420} << std::vector<double>{1, 3} << QString();
        QTest::newRow("CR LF") << QByteArray("Lambda*[nm]*STP\r\n410 1\r\n420 3\r\n")
                               << std::vector<double>{410, 420} << std::vector<double>{1, 3} << QString();
        QTest::newRow("a pair across lines") << QByteArray("h\n410\n1 420 3\n")
                                             << std::vector<double>{410, 420} << std::vector<double>{1, 3}
                                             << QString();
        // "1e" lacks its exponent digits and fails as a number, so 420 loses its partner and 430
        // is never reached. This is a normal end of the data, so the error text stays empty.
        QTest::newRow("text ends the data") << QByteArray("h\n410 1\n420 1e\n430 4\n")
                                            << std::vector<double>{410} << std::vector<double>{1} << QString();
        QTest::newRow("overlong data line") << ("h\n410 1\n420 3\n" + longLine + "\n430 4\n")
                                            << std::vector<double>{410, 420} << std::vector<double>{1, 3}
                                            << QString("Line 4 of %1 is longer than 1 MiB.");
        QTest::newRow("overlong header") << (longLine + "\n430 4\n") << std::vector<double>{}
                                         << std::vector<double>{} << QString("Line 1 of %1 is longer than 1 MiB.");
    }

    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::vector<double>, x);
        QFETCH(std::vector<double>, y);
        QFETCH(QString, error);
        const QString path = writeFile(bytes);
        QVERIFY(!path.isEmpty());

        const SpectrumFile::Data data = SpectrumFile::read(path);
        QCOMPARE(data.x, x);
        QCOMPARE(data.y, y);
        // The rows hold %1 because the path is not known until the file is written. The empty text
        // has no place marker, and arg() would print a warning for it.
        QCOMPARE(data.error, error.isEmpty() ? error : error.arg(path));
    }

    // Plain numbers are read without a stream; every other token must
    // still mean what the stream makes of it, to the bit.
    void readsNumbersAsAStream_data()
    {
        // The rows carry input alone. Standard libraries may differ on tokens such as 1e-400 or
        // 0x10, and the reader has to match the one it is built with.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("the writer's own rows") << QByteArray("410.125    1.5e-05\n410.145    0\n");
        // A sign that does not follow an exponent mark begins a new number. This reads as 410,
        // 1.5, -3, 7, 20, 4, 5, which makes three pairs and drops the 5.
        QTest::newRow("signs glued to a number") << QByteArray("410 1.5-3 7 2e+1+4 5\n");
        QTest::newRow("plus signs, tabs, vertical tabs, bare points") << QByteArray("+410\t1\v420 .5 5. 3\n");
        QTest::newRow("negative zeros") << QByteArray("-0 -0.0 -0e5 1\n");
        QTest::newRow("overflow ends the data") << QByteArray("410 1\n420 1e400\n430 4\n");
        QTest::newRow("underflow and denormals") << QByteArray("410 4e-320 420 1e-400 430 2.2250738585072014e-308\n");
        QTest::newRow("more than forty digits")
            << QByteArray("410 1234567890123456789012345678901234567890.123456789 420 3\n");
        QTest::newRow("hexadecimal, words, commas") << QByteArray("410 0x10 420 1\n");
        QTest::newRow("infinity as a word") << QByteArray("410 inf 420 1\n");
        QTest::newRow("a decimal comma") << QByteArray("410 1,5 420 1\n");
        QTest::newRow("a number glued to text") << QByteArray("410 12abc 420 1\n");
        // The length is given because the constructor would otherwise stop at the NUL and lose the
        // last four bytes.
        QTest::newRow("a NUL byte") << QByteArray("410 1\n420 \0 3\n", 14);
    }

    void readsNumbersAsAStream()
    {
        QFETCH(QByteArray, body);
        const QString path = writeFile("Lambda*[nm]*STP\n" + body);
        QVERIFY(!path.isEmpty());

        const SpectrumFile::Data data = SpectrumFile::read(path);
        // The stream gets the body without the header line, which read() skips by itself.
        const SpectrumFile::Data expected = readAsStream(body);
        QVERIFY2(sameBits(data.x, expected.x), qPrintable(QString::number(data.x.size())));
        QVERIFY2(sameBits(data.y, expected.y), qPrintable(QString::number(data.y.size())));
    }
};

QTEST_GUILESS_MAIN(TestSpectrumFile)
#include "test_spectrum_file.moc"
