/*
 * Checks how text line lists are read: whether a header declares split energies, which numbers
 * land in which member of a line, and which message a bad row gives. Shared lists supply the real
 * data, while small lists with one fault each are written to a temporary folder by writeList and
 * read back directly or through errorOf. Lists without the declaration must come back with their
 * molecular members unset.
 */
#include "LineList.h"
#include "ModelError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>
#include <set>

// Molecular line lists declare E = E_v + E_J in their header; atomic lists,
// whatever stands in their fields 16 and 17, stay atomic.
class LineListTest : public QObject
{
    Q_OBJECT

    const QString dataDir = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/");
    // One folder for the whole run, removed with the test object.
    QTemporaryDir dir;

    QString writeList(const QByteArray &columns, const QByteArray &rows)
    {
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write("test list\n" + columns + '\n' + rows);
        return path;
    }

    // Reads the list for its failure alone. An empty result means that it was read without a
    // Fit::Error; exceptions of other types pass through to the caller.
    static QString errorOf(const QString &path)
    {
        try {
            Fit::readLineList(path);
        } catch (const Fit::Error &error) {
            return QString::fromStdString(error.what());
        }
        return QString();
    }

    void requireData()
    {
        // One file stands for the whole folder; the other lists are not looked for here.
        if (!QFileInfo::exists(dataDir + "oh-A-X.csv"))
            QSKIP("the shared data are not beside the project");
    }

private slots:
    void headerDeclaresTheSplit_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("split");
        QTest::newRow("molecular") << QByteArray("Columns: (1) wavelength; (15) line id; (16) vibrational part E_v of the "
                                                 "upper-state energy [cm-1]; (17) rotational part E_J [cm-1]")
                                   << true;
        QTest::newRow("NIST import") << QByteArray("Columns: (15) lower term; (16) upper configuration; (17) upper "
                                                   "term; (18) transition type (E1 = allowed)")
                                     << false;
        // Both symbols are there but under each other's number, so finding them somewhere in the
        // text is not enough.
        QTest::newRow("swapped") << QByteArray("(16) rotational part E_J; (17) vibrational part E_v") << false;
        // E_v and E_J belong to field 2 here, while fields 16 and 17 exist with other contents.
        QTest::newRow("E_v named elsewhere") << QByteArray("(2) E_v + E_J; (16) upper configuration; (17) upper term")
                                             << false;
        // Half a declaration does not count: field 17 must be declared too.
        QTest::newRow("only E_v") << QByteArray("(16) E_v [cm-1]") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void headerDeclaresTheSplit()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, split);
        QCOMPARE(Fit::declaresSplitEnergies(header), split);
    }

    // Counts from the data's README; g = 2J'+1 there, and E_v depends on v'
    // alone, which a field read from the wrong column would break.
    void sharedMolecularLists_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("components");
        QTest::newRow("OH") << "oh-A-X.csv" << 2160 << 2;
        QTest::newRow("N2+") << "n2plus-first-negative.csv" << 12293 << 2;
        QTest::newRow("NO") << "no-B-X.csv" << 7436 << 2;
        QTest::newRow("NH") << "nh-A-X.csv" << 3641 << 3;
        QTest::newRow("N2 C-B") << "n2-C-B-second-positive.csv" << 11660 << 3;
    }
    void sharedMolecularLists()
    {
        requireData();
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(int, components);
        const std::vector<Fit::Line> lines = Fit::readLineList(dataDir + file);
        QCOMPARE(int(lines.size()), count);
        std::map<int, double> vibrational;
        std::set<int> seenComponents;
        for (const Fit::Line &line : lines) {
            QVERIFY(line.molecular());
            QVERIFY(std::abs(line.vibrationalEnergy + line.rotationalEnergy - line.energy) < 2e-3);
            // For J' = 12.5 the weight is 26.
            QCOMPARE(line.weight, 2 * line.J + 1);
            QVERIFY(line.v >= 0);
            QVERIFY(!line.branch.isEmpty());
            // emplace keeps the first energy seen for a v'; later lines with that v' are compared
            // with it.
            const auto [at, inserted] = vibrational.emplace(line.v, line.vibrationalEnergy);
            if (!inserted)
                QCOMPARE(line.vibrationalEnergy, at->second);
            seenComponents.insert(line.component);
        }
        QCOMPARE(int(seenComponents.size()), components);
        // The set is ordered, so its first element is the smallest component. The size check
        // before it also rules out an empty set.
        QCOMPARE(*seenComponents.begin(), 1);
    }

    // The first lines of two lists, read from the files by eye; NH writes its
    // component as F3e.
    void firstLineOfAList()
    {
        requireData();
        const Fit::Line oh = Fit::readLineList(dataDir + "oh-A-X.csv").front();
        QCOMPARE(oh.wavelength, 278.648840);
        QCOMPARE(oh.vibrationalEnergy, 35302.700);
        QCOMPARE(oh.rotationalEnergy, 2852.300);
        QCOMPARE(oh.v, 1);
        QCOMPARE(oh.J, 12.5);
        QCOMPARE(oh.branch, QByteArray("R21"));
        QCOMPARE(oh.component, 2);
        const Fit::Line nh = Fit::readLineList(dataDir + "nh-A-X.csv").front();
        QCOMPARE(nh.v, 2);
        QCOMPARE(nh.J, 50.0);
        QCOMPARE(nh.branch, QByteArray("tR31"));
        QCOMPARE(nh.component, 3);
    }

    // OH's vibrational levels as the data's README gives them.
    void ohVibrationalLevels()
    {
        requireData();
        std::map<int, double> levels;
        for (const Fit::Line &line : Fit::readLineList(dataDir + "oh-A-X.csv"))
            levels[line.v] = line.vibrationalEnergy;
        // Comparing whole maps also catches a missing or an extra v'. The energies must be equal
        // exactly, without the tolerance QCOMPARE gives to single doubles.
        QCOMPARE(levels, (std::map<int, double>{{0, 32314.13}, {1, 35302.70}, {2, 38095.80}}));
    }

    // Hydrogen's field 16 holds n, a number: only the header makes a list molecular.
    void atomicListsStayAtomic_data()
    {
        // Full paths, since the two lists lie in different folders; the test therefore looks for
        // each file by itself.
        QTest::addColumn<QString>("path");
        QTest::newRow("argon, imported from NIST") << QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");
        QTest::newRow("hydrogen, number in field 16") << dataDir + "hydrogen-I.csv";
    }
    void atomicListsStayAtomic()
    {
        QFETCH(QString, path);
        if (!QFileInfo::exists(path))
            QSKIP("the list is not there");
        const std::vector<Fit::Line> lines = Fit::readLineList(path);
        QVERIFY(!lines.empty());
        for (const Fit::Line &line : lines) {
            QVERIFY(!line.molecular());
            QCOMPARE(line.v, -1);
            // NaN marks a missing J and is unequal even to itself, so it is tested with isnan.
            QVERIFY(std::isnan(line.J));
            QVERIFY(line.branch.isEmpty());
        }
    }

    void badSplit_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("message");
        const QByteArray good = "300.0,1000.500,1,3,1e6,X,0,0,1,0,P1,1,-,-,1,900.250,100.250\n";
        // The sum is 1000.510, off by 0.010, too much for numbers printed with three decimals. The
        // message repeats the numbers with their printed digits, trailing zeros included.
        QTest::newRow("does not add up")
            << good + "301.0,1000.500,1,3,1e6,X,0,0,1,0,P1,1,-,-,1,900.250,100.260\n"
            << QString("Line 4 of the line list list.csv: E_v 900.250 + E_J 100.260 (fields 16 and 17) do not add up to "
               "the energy 1000.500 cm-1 of field 2");
        QTest::newRow("fields missing") << good + "301.0,1000.500,1,3,1e6,X,0,0,1,0,P1,1,-,-,1\n"
                                        << QString("Line 4 of the line list list.csv has no E_v and E_J in fields 16 and 17, "
                                           "which its header declares");
        // Text where a number belongs gives the same message as a field that is not there.
        QTest::newRow("text in field 17") << QByteArray("300.0,1000.5,1,3,1e6,X,0,0,1,0,P1,1,-,-,1,900.25,upper term\n")
                                          << QString("Line 3 of the line list list.csv has no E_v and E_J in fields 16 and "
                                             "17, which its header declares");
    }
    void badSplit()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, message);
        // This header is what makes fields 16 and 17 compulsory for the rows.
        const QString path = writeList("(16) E_v [cm-1]; (17) E_J [cm-1]", rows);
        QCOMPARE(errorOf(path), message);
    }

    // The printed rounding of three numbers is not a mismatch.
    void splitWithinRounding()
    {
        // The room depends on the printed digits. The first row sums to 1000.52 against 1000.5,
        // off by 0.02, where one decimal in the energy alone allows 0.05. The second sums to
        // 2500.5 against 2.5e3, whose last digit stands for hundreds.
        const QString path = writeList("(16) E_v; (17) E_J",
                                       "300.0,1000.5,1,3,1e6,X,0,0,1,0,P1,-,-,-,1,900.26,100.26\n"
                                       "301.0,2.5e3,1,3,1e6,X,0,0,1,0,P1,1,-,-,1,2400.4,100.1\n");
        const std::vector<Fit::Line> lines = Fit::readLineList(path);
        QCOMPARE(int(lines.size()), 2);
        // A "-" in field 12 reads as component -1.
        QCOMPARE(lines[0].component, -1);
        QCOMPARE(lines[1].rotationalEnergy, 100.1);
        // Here the sum is 1000.7, off by 0.2, while three numbers with one decimal can be off by
        // 0.15 together. This overwrites list.csv, so it has to follow the reading of the first
        // list.
        QCOMPARE(errorOf(writeList("(16) E_v; (17) E_J", "300.0,1000.5,1,3,1e6,X,0,0,1,0,P1,-,-,-,1,900.4,100.3\n"))
                     .contains("do not add up"),
                 true);
    }
};

QTEST_GUILESS_MAIN(LineListTest)
#include "test_line_list.moc"
