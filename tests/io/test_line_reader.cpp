/*
 * Checks that a reader splits a byte stream into the same lines for LF, CR LF and lone CR, and
 * gives up on a line longer than its bound. Each table row holds input bytes and the expected
 * list. The readAll overloads turn a whole reading into such a list, with a refused line as a
 * marker at its end, so one comparison covers both contents and failure.
 */
#include "LineReader.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Zero bytes without end, counting what it hands out.
class EndlessDevice : public QIODevice
{
public:
    // Grows with each read; the test compares the total with the length bound.
    qint64 delivered = 0;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The whole request is filled each time, with no short read, end or error, so only the
        // reader's own bound can stop the reading.
        std::fill(data, data + maxSize, '\0');
        delivered += maxSize;
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

// Lines come out the same whatever the line ends, and no line may grow
// past the bound.
class TestLineReader : public QObject
{
    Q_OBJECT

private:
    // Reads everything; the lines, then "too long at N" if reading stopped there.
    static QList<QByteArray> readAll(QIODevice &device)
    {
        LineReader reader(device);
        QList<QByteArray> lines;
        QByteArray line;
        // next() returns false at the end of the input and also at a line past the bound;
        // tooLong() below tells the two apart.
        while (reader.next(line))
            lines << line;
        if (reader.tooLong())
            lines << "too long at " + QByteArray::number(reader.lineNumber());
        return lines;
    }

    static QList<QByteArray> readAll(const QByteArray &bytes)
    {
        // Lives in this frame until the other overload has read everything, and must be open
        // before that.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return readAll(buffer);
    }

private slots:
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("lines");
        const QList<QByteArray> abc{"a", "b", "c"};
        QTest::newRow("LF") << QByteArray("a\nb\nc\n") << abc;
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc\r\n") << abc;
        QTest::newRow("CR only") << QByteArray("a\rb\rc\r") << abc;
        QTest::newRow("mixed") << QByteArray("a\r\nb\rc\n") << abc;
        QTest::newRow("no end after the last line") << QByteArray("a\nb\nc") << abc;
        // After "a" and its LF come three empty lines, ended by LF, CR LF and CR in turn.
        QTest::newRow("blank lines kept") << QByteArray("a\n\n\r\n\rc") << QList<QByteArray>{"a", "", "", "", "c"};
        QTest::newRow("CR CR is two ends") << QByteArray("a\r\rc") << QList<QByteArray>{"a", "", "c"};
        // No bytes give no lines, not one empty line.
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
        // The CR LF pair split by the reader's 64 KiB chunks.
        const QByteArray first(64 * 1024 - 1, 'x');
        // 65535 bytes of x put the CR last in the first 65536 and the LF first in the next chunk.
        // A reader that forgot the CR would report an empty line before "z".
        QTest::newRow("CR LF across chunks") << (first + "\r\nz") << QList<QByteArray>{first, "z"};
    }

    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(readAll(bytes), lines);
    }

    void lengthBound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("lines");
        const QByteArray mebibyte(LineReader::maxLineBytes, 'y');
        // The bound counts the contents without the line end, and reading goes on to "b".
        QTest::newRow("exactly 1 MiB") << ("a\n" + mebibyte + "\nb") << QList<QByteArray>{"a", mebibyte, "b"};
        QTest::newRow("1 MiB and a byte, with end")
            << ("a\nb\n" + mebibyte + "y\nc\n") << QList<QByteArray>{"a", "b", "too long at 3"};
        QTest::newRow("1 MiB and a byte, last line")
            << ("a\n" + mebibyte + "y") << QList<QByteArray>{"a", "too long at 2"};
    }

    void lengthBound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(readAll(bytes), lines);
    }

    // A device without line ends stops after about a mebibyte.
    void endlessDeviceStops()
    {
        EndlessDevice endless;
        endless.open(QIODevice::ReadOnly);
        LineReader reader(endless);
        QByteArray line;
        QVERIFY(!reader.next(line));
        QVERIFY(reader.tooLong());
        // Reading in chunks may overshoot the bound a little, but not by another whole one.
        QVERIFY(endless.delivered < 2 * LineReader::maxLineBytes);
        QCOMPARE(reader.tooLongMessage(QStringLiteral("/dev/zero")),
                 QStringLiteral("Line 1 of /dev/zero is longer than 1 MiB."));
    }
};

QTEST_GUILESS_MAIN(TestLineReader)
#include "test_line_reader.moc"
