/*
 * Reads molecular SQLite databases and holds them against the text lists of the same molecules.
 * Both sides go through the Fit readers; lines are then paired by quantum numbers first and by
 * wavelength second, and a paired line is taken out of the pool. Separate tests look at the head
 * of one N2+ band and at the species and source texts. A test skips when its database is not
 * beside the project.
 */
#include "LineDatabase.h"
#include "LineList.h"

#include <QFileInfo>
#include <QtTest>

#include <cmath>
#include <map>
#include <tuple>

// The shared molecular databases read as their lists converted elsewhere:
// every line the list keeps is in the database with the same numbers, to the
// digits the list prints.
class LineDatabaseTest : public QObject
{
    Q_OBJECT

    const QString dataDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/");

    using Key = std::tuple<int, double, int, QByteArray>; // v', J', component, branch
    // J can be part of an exact key because whole and half numbers such as 12.5 have exact binary
    // values.
    static Key keyOf(const Fit::Line &line) { return {line.v, line.J, line.component, line.branch}; }

private slots:
    void readsLikeTheConvertedList_data()
    {
        // The database name is looked up under molecules/, the list name directly in the data
        // folder.
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("rows");       // lines kept, as the data's README counts them
        QTest::addColumn<int>("duplicates"); // likewise
        QTest::newRow("OH") << "OHAX.db" << "oh-A-X.csv" << 2160 << 0;
        QTest::newRow("N2+") << "N2PlusBX.db" << "n2plus-first-negative.csv" << 23921 << 0;
        QTest::newRow("NO") << "NOBX.db" << "no-B-X.csv" << 7436 << 132;
        QTest::newRow("NH") << "NHAX.db" << "nh-A-X.csv" << 3641 << 0;
    }
    void readsLikeTheConvertedList()
    {
        QFETCH(QString, database);
        QFETCH(QString, list);
        QFETCH(int, rows);
        QFETCH(int, duplicates);
        const QString path = dataDir + "molecules/" + database;
        if (!QFileInfo::exists(path))
            QSKIP("the shared data are not beside the project");
        QVERIFY(Fit::isSqliteFile(path));
        // The text list has to be refused as well, or a check that accepts any file would pass.
        QVERIFY(!Fit::isSqliteFile(dataDir + list));

        const Fit::LineListFile read = Fit::readLineListFile(path);
        QVERIFY(read.database);
        QCOMPARE(int(read.lines.size()), rows);
        QCOMPARE(read.duplicateRows, duplicates);
        QCOMPARE(read.emptyRows, 0);
        QVERIFY(std::is_sorted(read.lines.begin(), read.lines.end(),
                               [](const Fit::Line &a, const Fit::Line &b) { return a.wavelength < b.wavelength; }));

        // Several lines may share a key, hence the multimap. It points into read.lines, which must
        // not change while the map is in use.
        std::multimap<Key, const Fit::Line *> byState;
        for (const Fit::Line &line : read.lines)
            byState.emplace(keyOf(line), &line);
        const std::vector<Fit::Line> converted = Fit::readLineList(dataDir + list);
        for (const Fit::Line &expected : converted) {
            const auto [first, last] = byState.equal_range(keyOf(expected));
            // Six printed decimals are off by at most 5e-7 nm; 6e-7 leaves a little room for
            // arithmetic.
            const auto found = std::find_if(first, last, [&](const auto &entry) {
                return std::abs(entry.second->wavelength - expected.wavelength) <= 6e-7;
            });
            QVERIFY2(found != last, qPrintable(QStringLiteral("no line at %1 nm").arg(expected.wavelength, 0, 'f', 6)));
            const Fit::Line &line = *found->second;
            QVERIFY(std::abs(line.energy - expected.energy) <= 1.5e-3);
            QVERIFY(std::abs(line.vibrationalEnergy - expected.vibrationalEnergy) <= 5e-4);
            QVERIFY(std::abs(line.rotationalEnergy - expected.rotationalEnergy) <= 5e-4);
            QCOMPARE(line.weight, expected.weight);
            // Taken as a ratio so that the allowance grows with the value: at 1e6 the two may
            // differ by 5.
            QVERIFY(std::abs(line.probability / expected.probability - 1) <= 5e-6);
            // A database line can answer for one list row only, so a row repeated in the list
            // needs a second match.
            byState.erase(found);
        }
        // The list keeps every line of the database but N2+'s outside 340-480 nm.
        if (list != "n2plus-first-negative.csv")
            QVERIFY(byState.empty());
    }

    // Air wavelengths from the wavenumbers, not the database's own column:
    // the 0-0 head of N2+ at its known 391.4 nm, where the column would put
    // it 0.13 nm higher.
    void wavelengthsFromWavenumbers()
    {
        const QString path = dataDir + "molecules/N2PlusBX.db";
        if (!QFileInfo::exists(path))
            QSKIP("the shared data are not beside the project");
        // Becomes the longest v' = 0 wavelength between 385 and 392 nm. Without such a line it
        // stays 0 and the check below fails.
        double head = 0;
        for (const Fit::Line &line : Fit::readLineList(path))
            if (line.v == 0 && line.wavelength > 385 && line.wavelength < 392)
                head = std::max(head, line.wavelength);
        QVERIFY2(std::abs(head - 391.44) < 0.01, qPrintable(QString::number(head, 'f', 4)));
    }

    void metadata()
    {
        const QString path = dataDir + "molecules/OHAX.db";
        if (!QFileInfo::exists(path))
            QSKIP("the shared data are not beside the project");
        const Fit::LineListFile read = Fit::readLineListFile(path);
        QCOMPARE(read.species, QStringLiteral("OH(A-X)"));
        QVERIFY(read.source.contains("Luque"));
        QVERIFY(read.source.contains("LIFBASE"));
    }
};

QTEST_GUILESS_MAIN(LineDatabaseTest)
#include "test_line_database.moc"
