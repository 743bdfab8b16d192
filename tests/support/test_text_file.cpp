/*
 * Compares two ways of reading a text file: forEachLine, which passes lines to a callback, and
 * readLines, which fills a list. Each data row is written to a file in a temporary directory and
 * read both ways; the result, the error text and the lines must agree. A second test feeds
 * forEachLine from a named pipe, with a thread as the writer.
 */
#include "TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

// Lines handed over one by one are the lines read whole, and nothing is
// handed over from a file that has a line too long.
class TextFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Each call overwrites the same file. An empty path tells the caller that writing failed.
    QString write(const QByteArray &bytes)
    {
        const QString path = dir.filePath("list.csv");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    static QStringList taken(const QString &path, bool &ok, QString &error)
    {
        QStringList lines;
        // Each line is copied into a QString at once, so the list does not depend on how long the
        // view stays valid.
        ok = TextFile::forEachLine(
            path, [&lines](std::string_view line) { lines << QString::fromUtf8(line.data(), qsizetype(line.size())); },
            &error);
        return lines;
    }

private slots:
    void handsOverTheLinesReadWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("LF") << QByteArray("h\nc\n1,2\n3,4\n");
        QTest::newRow("CR LF, no last line end") << QByteArray("h\r\nc\r\n1,2\r\n3,4");
        QTest::newRow("CR only") << QByteArray("h\rc\r1,2\r\r3,4\r");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the bytes contain zeros, and without it the array would end
        // at the first one.
        QTest::newRow("UTF-16 with its mark") << QByteArray("\xff\xfeh\0\n\0\xe9\0\n\0", 10);
        QTest::newRow("longer than the reader's chunk") << QByteArray(70000, 'x') + "\n" + QByteArray(70000, 'y');
        // Three good lines come before the one of 1048577 bytes, so the row shows that even those
        // are held back.
        QTest::newRow("a line too long") << "h\nc\n1,2\n" + QByteArray((1 << 20) + 1, '9') + "\n3,4\n";
    }

    void handsOverTheLinesReadWhole()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(bytes);
        QVERIFY(!path.isEmpty());

        std::string content;
        // The views own no text, so content has to live until they are copied into expected.
        std::vector<std::string_view> whole;
        QString wholeError;
        const bool wholeOk = TextFile::readLines(path, content, whole, &wholeError);
        QStringList expected;
        for (const std::string_view line : whole)
            expected << QString::fromUtf8(line.data(), qsizetype(line.size()));

        bool ok = false;
        QString error;
        const QStringList lines = taken(path, ok, error);
        QCOMPARE(ok, wholeOk);
        QCOMPARE(error, wholeError);
        QCOMPARE(lines, wholeOk ? expected : QStringList());
    }

    // A pipe can be read once only: its lines still all come through.
    void readsAPipe()
    {
        const QString path = dir.filePath("pipe");
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // Opening a pipe for writing waits for a reader, so the writer needs its own thread; in
        // this one it would block before the reading starts.
        std::thread writer([&path] {
            QFile pipe(path);
            if (pipe.open(QIODevice::WriteOnly))
                pipe.write("h\nc\n1,2\n3,4\n");
        });
        bool ok = false;
        QString error;
        const QStringList lines = taken(path, ok, error);
        // Should the reader not have opened the pipe, the writer would wait
        // for one for ever.
        const int release = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        // The non-blocking open returns at once even with no writer left, and frees a writer still
        // waiting.
        writer.join();
        if (release >= 0)
            ::close(release);
        // The checks come after the join because a failed one returns from the function, and
        // destroying a thread that is still joinable ends the program.
        QVERIFY(ok);
        QCOMPARE(lines, (QStringList{"h", "c", "1,2", "3,4"}));
    }
};

QTEST_GUILESS_MAIN(TextFileTest)
#include "test_text_file.moc"
