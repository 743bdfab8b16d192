/*
 * Checks that writing a file either puts the full new contents in place or leaves what was there,
 * with no stray file beside it. The cases cover permissions, writes cut short by a size limit,
 * links, devices and paths that cannot be opened. The tests share one temporary directory and list
 * all its entries, so a test has to remove its files if a later one counts them.
 */
#include "FileSizeLimit.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &bytes)
{
    // Closed, and so flushed, when put() returns. A failed QVERIFY records the failure but leaves
    // only put(), not the calling test.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// A file is replaced whole or not at all.
class TestWholeFile : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests, which Qt Test runs in the order of their declaration.
    QTemporaryDir dir;

    // Hidden entries count too, so a leftover temporary file with a leading dot would show. Names
    // come sorted.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

private slots:
    void replacesAndKeepsMode()
    {
        const QString path = dir.filePath("mode.dat");
        put(path, "old contents\n");
        // A new file under the common umask 022 would get 0640's neighbour 0644, so a mode that
        // was not carried over shows.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        QCOMPARE(WholeFile::write(path, "new\n"), WholeFile::Result::Written);
        QCOMPARE(contentsOf(path), QByteArray("new\n"));
        struct stat status{};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask drops the file type: 0100640 & 0777 is 0640.
        QCOMPARE(status.st_mode & 0777, mode_t(0640));
        QCOMPARE(entries(), QStringList{"mode.dat"});
        QFile::remove(path);
    }

    // A failure while writing leaves the old file, and no temporary file.
    // Small contents are buffered until the end, where a failure is easy
    // to miss.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("newSize");
        QTest::addColumn<int>("limit");
        QTest::newRow("old file") << true << 80000 << 4096;
        QTest::newRow("old file, small new contents") << true << 1000 << 100;
        QTest::newRow("no file yet") << false << 80000 << 4096;
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(bool, existing);
        QFETCH(int, newSize);
        QFETCH(int, limit);
        const QString path = dir.filePath("keep.dat");
        // Longer than both limits, so it has to be written before the limit is set.
        const QByteArray previous(75000, 'p');
        if (existing)
            put(path, previous);
        // Declared outside the block, which ends the limit's life before the file is read back and
        // removed.
        WholeFile::Result result;
        {
            const FileSizeLimit sizeLimit(limit);
            result = WholeFile::write(path, QByteArray(newSize, 'n'));
        }
        QCOMPARE(result, WholeFile::Result::WriteFailed);
        QCOMPARE(contentsOf(path), existing ? previous : QByteArray("<missing>"));
        QCOMPARE(entries(), existing ? QStringList{"keep.dat"} : QStringList{});
        QFile::remove(path);
    }

    // A device is written in place: /dev/full fails, /dev/null takes it;
    // both stay devices. A link to a regular file replaces the file.
    void linksAndDevices()
    {
        const QString full = dir.filePath("full.dat");
        const QString null = dir.filePath("null.dat");
        const QString target = dir.filePath("target.dat");
        const QString link = dir.filePath("link.dat");
        QVERIFY(QFile::link("/dev/full", full));
        QVERIFY(QFile::link("/dev/null", null));
        put(target, "old");
        QVERIFY(QFile::link(target, link));

        QCOMPARE(WholeFile::write(full, "x\n"), WholeFile::Result::WriteFailed);
        QCOMPARE(WholeFile::write(null, "x\n"), WholeFile::Result::Written);
        QCOMPARE(WholeFile::write(link, "new"), WholeFile::Result::Written);
        QCOMPARE(contentsOf(target), QByteArray("new"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(QFileInfo(full).symLinkTarget(), QString("/dev/full"));
        // Four names and no temporary file. They stay in the directory, so no test that expects it
        // empty may follow.
        QCOMPARE(entries(), QStringList({"full.dat", "link.dat", "null.dat", "target.dat"}));
    }

    void unwritablePlaces()
    {
        QString reason;
        QCOMPARE(WholeFile::write(dir.filePath("no-such-dir/x.dat"), "x", &reason), WholeFile::Result::OpenFailed);
        // The system's English text for a missing directory; a translated message would not match.
        QCOMPARE(reason, QString("No such file or directory"));
        QCOMPARE(WholeFile::write(QString(), "x"), WholeFile::Result::OpenFailed);
        QCOMPARE(WholeFile::couldNotWrite("run1_panel1_3000K.dat"), QString("Could not write run1_panel1_3000K.dat!"));
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_whole_file.moc"
