#include "SpectrumFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Reading a spectrum file back: pairs after the header, whatever the line
// ends, and never a line without bound.
class TestSpectrumFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::vector<double>>("x");
        QTest::addColumn<std::vector<double>>("y");
        QTest::addColumn<QString>("error");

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
        const QString path = dir.filePath(QStringLiteral("spectrum.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const SpectrumFile::Data data = SpectrumFile::read(path);
        QCOMPARE(data.x, x);
        QCOMPARE(data.y, y);
        QCOMPARE(data.error, error.isEmpty() ? error : error.arg(path));
    }
};

QTEST_GUILESS_MAIN(TestSpectrumFile)
#include "test_spectrum_file.moc"
