/*
 * Takes NIST line exports through the whole import: AsdExport parses the text, importLineList
 * picks a spectrum and a range, drops unusable rows, sorts and numbers the rest and formats the
 * list, and importToFile does the same from file to file. Small exports are built from rows by
 * airRow and airExport; the real export is compared with the argon list kept in the examples.
 * Failures arrive as ImportError, whose kind is checked exactly and whose message is checked in
 * parts. The cases share one temporary folder, so their file names must not clash.
 */
#include "AirWavelength.h"
#include "AsdExport.h"
#include "ImportError.h"
#include "LineListImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>

using nist::ImportError;

// Lets the enum be a column of a data table and be fetched from it. It has to stand outside any
// namespace and ahead of the first such use.
Q_DECLARE_METATYPE(ImportError::Kind)

namespace {

const QString exportPath = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/nist-asd/ar-I-II.tsv");
// The expected result for the export above, and in the error cases an example of a file that is
// not an export.
const QString argonListPath = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");

// NaN stands for "no limit" in the data tables.
std::optional<double> limit(double value)
{
    // The optional is spelled out because std::nullopt and a plain double have no common type for
    // the conditional.
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

// Returns the rows after the two header lines. The closing newline leaves an empty last element,
// which is removed first. An empty text gives an empty list, so a file that could not be read
// shows up as a wrong count.
QStringList dataLines(const QString &fileText)
{
    QStringList lines = fileText.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(2);
}

// The first five fields are wavelength, upper energy, level number, g_k and A_ki.
QStringList firstFiveFields(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        result << line.section(QLatin1Char(','), 0, 4);
    return result;
}

// A file that cannot be opened reads as an empty string; callers notice it by the contents they
// miss.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    // Opening with WriteOnly alone empties an existing file. Writing no bytes counts as success,
    // since a failed write returns -1. The file is closed, and its buffer written out, when it
    // goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// A small air export with the columns the import reads; rows are given as
// raw text so that each case can spell its cells as it needs.
const QString airHeader =
    QStringLiteral("element\tsp_num\tobs_wl_air(nm)\tritz_wl_air(nm)\tAki(s^-1)\tEk(cm-1)\tg_k\tJ_k\tconf_k\tterm_k\t");

// The header and the rows of airRow both end in a tab, so their cells line up one to one.
QString airExport(const QStringList &rows)
{
    return airHeader + QLatin1Char('\n') + rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// element, sp_num, observed, Ritz, A, E_k, g_k, each cell quoted as the
// database does in tab-delimited exports.
QString airRow(const QString &stage, const QString &observed, const QString &ritz, const QString &aki,
               const QString &ek, const QString &gk)
{
    // The element, sp_num and g_k go in without quotes, so each row mixes bare and quoted cells.
    // All markers are filled in one call, which keeps a cell's own text from being taken for a
    // marker.
    return QStringLiteral("Ar\t%1\t\"%2\"\t\"%3\"\t\"%4\"\t\"%5\"\t%6\t\"1\"\t\"3p5.4p\"\t\"2[1/2]\"\t")
        .arg(stage, observed, ritz, aki, ek, gk);
}

// A row with nothing to object to: Ar I, an observed wavelength, A_ki and g_k. Unless a range
// leaves it out, it is kept and ends in "3,1.0e+06" in the list.
QString goodRow(const QString &wavelength, const QString &ek = QStringLiteral("20000.0"))
{
    return airRow(QStringLiteral("1"), wavelength, QString(), QStringLiteral("1.0e+06"), ek, QStringLiteral("3"));
}

} // namespace

class AsdImportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realExportGivesTheArgonList();
    void airWavelengthsAgreeWithTheDatabase_data();
    void airWavelengthsAgreeWithTheDatabase();
    void exportQuirks_data();
    void exportQuirks();
    void descriptiveFields();
    void spectraAreListedFromTheExport();
    void errorsNameTheProblem_data();
    void errorsNameTheProblem();
    void outputNeverReplacesTheExport();
    void failedWritesAreReported();

private:
    QTemporaryDir dir;
};

// Qt Test runs this before the other tests. A folder that could not be created stops the run here
// instead of looking like a failed import later.
void AsdImportTest::initTestCase()
{
    qRegisterMetaType<ImportError::Kind>();
    QVERIFY(dir.isValid());
}

void AsdImportTest::realExportGivesTheArgonList()
{
    if (!QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");
    const QString output = dir.filePath(QStringLiteral("argon.csv"));
    nist::ImportRequest request;
    request.spectrum = QStringLiteral("Ar I");
    request.minNm = 300.0;
    request.maxNm = 1000.0;
    const nist::ImportedLineList list = nist::importToFile(exportPath, request, output);

    // The counts cover 325 + 1945 + 6 = 2276 rows. Causes that dropped nothing are left out of the
    // summary, so the range from 300 to 1000 nm cut off no line.
    QCOMPARE(list.summary(), QStringLiteral("kept 325 lines, 340.618–978.450 nm; dropped: 1945 other spectrum, 6 no A_ki"));
    const QStringList expected = dataLines(readAll(argonListPath));
    const QStringList written = dataLines(readAll(output));
    QCOMPARE(expected.size(), 325);
    // The five fields the program reads must agree to the byte; the
    // descriptive ones follow the same conventions.
    QCOMPARE(firstFiveFields(written), firstFiveFields(expected));
    QCOMPARE(written, expected);
    QVERIFY(readAll(output).startsWith(QStringLiteral(
        "Ar I lines from the NIST Atomic Spectra Database (export ar-I-II.tsv): 325 lines from 340.618 to 978.450 nm;")));
}

void AsdImportTest::airWavelengthsAgreeWithTheDatabase_data()
{
    QTest::addColumn<double>("vacuum");
    QTest::addColumn<double>("air");
    // Half a unit of the last decimal in the expected value: 5e-5 for four decimals, 5e-4 for
    // three.
    QTest::addColumn<double>("tolerance");
    // Air wavelengths as the database prints them for Ar I and H I.
    QTest::newRow("Ar I 696.5") << 696.7352 << 696.5431 << 5e-5;
    QTest::newRow("Ar I 750.4") << 750.5935 << 750.3869 << 5e-5;
    QTest::newRow("Ar I 763.5") << 763.7208 << 763.5106 << 5e-5;
    QTest::newRow("Ar I 811.5") << 811.7542 << 811.5311 << 5e-5;
    QTest::newRow("Ar I 912.3") << 912.5471 << 912.2967 << 5e-5;
    QTest::newRow("H alpha") << 656.460 << 656.279 << 5e-4;
    QTest::newRow("H beta") << 486.271 << 486.135 << 5e-4;
    QTest::newRow("200 nm is converted") << 200.0 << 199.9353 << 5e-4;
    // With a tolerance of 0 the input must come back unchanged. Together with the row above it
    // pins the switch between 199.99 and 200.0 nm.
    QTest::newRow("below 200 nm stays vacuum") << 199.99 << 199.99 << 0.0;
}

void AsdImportTest::airWavelengthsAgreeWithTheDatabase()
{
    QFETCH(double, vacuum);
    QFETCH(double, air);
    QFETCH(double, tolerance);
    const double computed = Air::airWavelength(vacuum);
    QVERIFY2(std::abs(computed - air) <= tolerance, qPrintable(QString::number(computed, 'f', 7)));
}

void AsdImportTest::exportQuirks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spectrum");
    QTest::addColumn<double>("minNm");
    QTest::addColumn<double>("maxNm");
    // The wavelength is rewritten with six decimals, while E_k and A_ki keep the digits of the
    // export, as in 20000.50 and 1.0e+06.
    QTest::addColumn<QStringList>("lines"); // first five fields
    QTest::addColumn<QString>("summary");
    const double none = std::nan("");
    const QString arI = QStringLiteral("Ar I");

    QTest::newRow("quoted cells") << airExport({goodRow(QStringLiteral("500.1234"), QStringLiteral("20000.50"))})
                                  << arI << none << none << QStringList{"500.123400,20000.50,1,3,1.0e+06"}
                                  << "kept 1 line, 500.123–500.123 nm; dropped: none";
    QTest::newRow("formula cells, comma-separated")
        << QStringLiteral("element,sp_num,obs_wl_air(nm),ritz_wl_air(nm),Aki(s^-1),Ek(cm-1),g_k\n"
                          "Ar,1,=\"500.1\",=\"\",=\"2e+05\",=\"21000.25\",=\"5\"\n")
        << arI << none << none << QStringList{"500.100000,21000.25,1,5,2e+05"}
        << "kept 1 line, 500.100–500.100 nm; dropped: none";
    // Two layers have to come off: CSV quoting turns the cell into ="500.1", and the formula
    // around the number goes next.
    QTest::newRow("quoted formula cells, comma-separated")
        << QStringLiteral("\"element\",\"sp_num\",\"obs_wl_air(nm)\",\"ritz_wl_air(nm)\",\"Aki(s^-1)\",\"Ek(cm-1)\",\"g_k\"\n"
                          "\"Ar\",\"1\",\"=\"\"500.1\"\"\",\"\",\"=\"\"2e+05\"\"\",\"=\"\"21000.25\"\"\",\"=\"\"5\"\"\"\n")
        << arI << none << none << QStringList{"500.100000,21000.25,1,5,2e+05"}
        << "kept 1 line, 500.100–500.100 nm; dropped: none";
    // Marks after a number are removed and the line is kept; they are neither a reason to drop it
    // nor copied into the list.
    QTest::newRow("flags on numbers")
        << airExport({airRow("1", "500.2+", "", "3.0e+05*", "21000.0?", "3"),
                      airRow("1", "500.3?", "", "4.0e+05", "21000.5", "3*")})
        << arI << none << none << QStringList{"500.200000,21000.0,1,3,3.0e+05", "500.300000,21000.5,2,3,4.0e+05"}
        << "kept 2 lines, 500.200–500.300 nm; dropped: none";
    // Round and square brackets come off the wavelength, A_ki, E_k and g_k alike.
    QTest::newRow("brackets around numbers")
        << airExport({airRow("1", "[500.4]", "", "1e+06", "[22000.1]", "3"),
                      airRow("1", "500.5", "", "(2e+06)", "(22000.2)", "[5]")})
        << arI << none << none << QStringList{"500.400000,22000.1,1,3,1e+06", "500.500000,22000.2,2,5,2e+06"}
        << "kept 2 lines, 500.400–500.500 nm; dropped: none";
    QTest::newRow("empty observed wavelength: Ritz")
        << airExport({airRow("1", "", "500.6", "1e+06", "22000", "3")}) << arI << none << none
        << QStringList{"500.600000,22000,1,3,1e+06"} << "kept 1 line, 500.600–500.600 nm; dropped: none";
    // The rows come in mixed order and leave sorted by wavelength. The two lines from 30000.0
    // share level 3, so equal energies get one number and no number is skipped.
    QTest::newRow("levels numbered by rising energy")
        << airExport({goodRow("600", "30000.0"), goodRow("700", "30000.0"), goodRow("550", "25000.0"),
                      goodRow("500", "20000.0")})
        << arI << none << none
        << QStringList{"500.000000,20000.0,1,3,1.0e+06", "550.000000,25000.0,2,3,1.0e+06",
                       "600.000000,30000.0,3,3,1.0e+06", "700.000000,30000.0,3,3,1.0e+06"}
        << "kept 4 lines, 500.000–700.000 nm; dropped: none";
    // Lines exactly at 500 and 600 nm stay; those 0.001 nm beyond either limit go.
    QTest::newRow("range inclusive")
        << airExport({goodRow("499.999"), goodRow("500"), goodRow("600"), goodRow("600.001")}) << arI << 500.0
        << 600.0 << QStringList{"500.000000,20000.0,1,3,1.0e+06", "600.000000,20000.0,1,3,1.0e+06"}
        << "kept 2 lines, 500.000–600.000 nm; dropped: 2 outside range";
    // The causes are tried in the order of the summary and a row is counted once: the one at 950
    // nm also lacks A_ki, E_k and g_k but counts as outside the range. A zero A_ki is as good as
    // none, "12345.6+x" is no energy, and a g_k of 2.5 or 0 is refused. One line kept and ten
    // dropped make up the eleven rows.
    QTest::newRow("drop causes, first one counts")
        << airExport({goodRow("500"), airRow("2", "501", "", "1e+06", "20000", "3"), airRow("1", "", "", "1e+06", "20000", "3"),
                      airRow("1", "950", "", "", "", ""), airRow("1", "502", "", "", "20000", "3"),
                      airRow("1", "503", "", "0", "20000", "3"), airRow("1", "504", "", "1e+06", "12345.6+x", "3"),
                      airRow("1", "505", "", "1e+06", "", "3"), airRow("1", "506", "", "1e+06", "20000", "2.5"),
                      airRow("1", "507", "", "1e+06", "20000", "0"), airRow("1", "508", "", "1e+06", "20000", "")})
        << arI << none << 900.0 << QStringList{"500.000000,20000.0,1,3,1.0e+06"}
        << "kept 1 line, 500.000–500.000 nm; dropped: 1 other spectrum, 1 no wavelength, 1 outside range, "
           "2 no A_ki, 2 no E_k, 3 no g_k";
    // 696.7352 nm becomes 696.543079 in air, while 190.0 stays as it is. The shorter wavelength
    // comes first in the list yet has level 2, because levels follow the energy and not the
    // position.
    QTest::newRow("vacuum export: air from 200 nm")
        << QStringLiteral("element\tsp_num\tobs_wl_vac(nm)\tritz_wl_vac(nm)\tAki(s^-1)\tEk(cm-1)\tg_k\n"
                          "Ar\t1\t\"696.7352\"\t\"\"\t\"6.39e+06\"\t\"107496.4166\"\t3\n"
                          "Ar\t1\t\"190.0\"\t\"\"\t\"1e+07\"\t\"150000\"\t1\n")
        << arI << none << none << QStringList{"190.000000,150000,2,1,1e+07", "696.543079,107496.4166,1,3,6.39e+06"}
        << "kept 2 lines, 190.000–696.543 nm; dropped: none";
    // Case, spacing and an Arabic stage number do not matter: "ar  1" selects Ar I.
    QTest::newRow("spectrum spelled freely")
        << airExport({goodRow("500"), airRow("2", "501", "", "1e+06", "20000", "3")}) << "ar  1" << none << none
        << QStringList{"500.000000,20000.0,1,3,1.0e+06"} << "kept 1 line, 500.000–500.000 nm; dropped: 1 other spectrum";
    // No spectrum needs to be named when the export holds just one; with two, the same request is
    // an error, tested further down.
    QTest::newRow("one spectrum, chosen or not")
        << airExport({goodRow("500")}) << QString() << none << none << QStringList{"500.000000,20000.0,1,3,1.0e+06"}
        << "kept 1 line, 500.000–500.000 nm; dropped: none";
    // Without element and sp_num the rows cannot be told apart by spectrum, so all of them are
    // taken.
    QTest::newRow("export without spectrum columns")
        << QStringLiteral("obs_wl_air(nm)\tAki(s^-1)\tEk(cm-1)\tg_k\n\"500\"\t\"1e+06\"\t\"20000\"\t3\n") << QString()
        << none << none << QStringList{"500.000000,20000,1,3,1e+06"} << "kept 1 line, 500.000–500.000 nm; dropped: none";
    // Blank lines and the second header are passed over silently and do not appear among the
    // dropped rows.
    QTest::newRow("CRLF, blank lines and a repeated header")
        << (airHeader + "\r\n\r\n" + goodRow("600") + "\r\n" + airHeader + "\r\n" + goodRow("500") + "\r\n\r\n")
        << arI << none << none << QStringList{"500.000000,20000.0,1,3,1.0e+06", "600.000000,20000.0,1,3,1.0e+06"}
        << "kept 2 lines, 500.000–600.000 nm; dropped: none";
}

void AsdImportTest::exportQuirks()
{
    QFETCH(QString, text);
    QFETCH(QString, spectrum);
    QFETCH(double, minNm);
    QFETCH(double, maxNm);
    QFETCH(QStringList, lines);
    QFETCH(QString, summary);

    // A refusal fails this row with the reader's words; the other rows
    // still run.
    nist::ImportedLineList list;
    try {
        const nist::AsdExport source = nist::AsdExport::fromText(text, QStringLiteral("fixture.tsv"));
        list = nist::importLineList(source, {spectrum, limit(minNm), limit(maxNm)});
    } catch (const nist::ImportError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(firstFiveFields(dataLines(list.text)), lines);
    QCOMPARE(list.summary(), summary);
    // lineCount is kept apart from the text, so the two are checked against each other.
    QCOMPARE(list.lineCount, lines.size());
}

void AsdImportTest::descriptiveFields()
{
    // Every column the import describes, one cell with a comma, empty
    // accuracy and type.
    const QString text = QStringLiteral(
        "element,sp_num,obs_wl_vac(nm),ritz_wl_vac(nm),Aki(s^-1),Acc,Ei(cm-1),Ek(cm-1),conf_i,term_i,J_i,conf_k,"
        "term_k,J_k,g_i,g_k,Type\n"
        "Ar,1,=\"\",=\"811.75423\",=\"3.31e+07\",B+,=\"93143.7600\",=\"105462.7596\",=\"3s2.3p5.(2P*<3/2>).4s\","
        "=\"2[3/2]*\",=\"2\",\"3p5,4p\",=\"2[5/2]\",=\"3\",5,7,\n"
        "Ar,1,=\"190.5\",=\"190.51\",=\"1e+05\",,=\"0\",=\"52493.6\",=\"3p6\",=\"1S\",=\"0\",=\"3p5.4s\",=\"\",=\"1\",1,3,M1\n");
    const nist::AsdExport source = nist::AsdExport::fromText(text, QStringLiteral("fixture.csv"));
    const nist::ImportedLineList list = nist::importLineList(source, {});
    // After the first five fields come species, vacuum wavelength, obs or ritz, E_i, g_i, J_i,
    // J_k, accuracy, the lower and upper configuration and term, and the type. The first input row
    // has no observed wavelength, so its Ritz value 811.75423 is used, giving 811.531089 in air. A
    // comma in a cell becomes a semicolon to keep the fields apart, an empty cell becomes "-", and
    // an empty type becomes E1.
    QCOMPARE(dataLines(list.text),
             (QStringList{"190.500000,52493.6,1,3,1e+05,Ar I,190.500000,obs,0,1,0,1,-,3p6,1S,3p5.4s,-,M1",
                          "811.531089,105462.7596,2,7,3.31e+07,Ar I,811.754230,ritz,93143.7600,5,2,3,B+,"
                          "3s2.3p5.(2P*<3/2>).4s,2[3/2]*,3p5;4p,2[5/2],E1"}));

    // A single-spectrum export names no species: the one given is written,
    // else "-".
    const nist::AsdExport single = nist::AsdExport::fromText(
        QStringLiteral("obs_wl_air(nm)\tAki(s^-1)\tEk(cm-1)\tg_k\n\"500\"\t\"1e+06\"\t\"20000\"\t3\n"),
        QStringLiteral("single.tsv"));
    // The given "ne 1" is written in its regular form, Ne I. Columns the export does not have give
    // "-", among them the vacuum wavelength, but the type is still E1.
    QCOMPARE(dataLines(nist::importLineList(single, {QStringLiteral("ne 1"), {}, {}}).text),
             QStringList{"500.000000,20000,1,3,1e+06,Ne I,-,obs,-,-,-,-,-,-,-,-,-,E1"});
    // Fields 5 and 6, counted from 0, are the species and the vacuum wavelength. value(0) gives an
    // empty string if no line came out, so the comparison fails without an out-of-range access.
    QCOMPARE(dataLines(nist::importLineList(single, {}).text).value(0).section(QLatin1Char(','), 5, 6),
             QStringLiteral("-,-"));

    // A line break inside a cell or in the export's name would split a line
    // of the list in two for the reader: it becomes a space.
    const nist::AsdExport broken = nist::AsdExport::fromText(
        QStringLiteral("obs_wl_air(nm)\tAki(s^-1)\tEk(cm-1)\tg_k\tconf_k\n\"500\"\t\"1e+06\"\t\"20000\"\t3\t\"3p5\r4p\"\n"),
        QStringLiteral("two\nlines.tsv"));
    const QString brokenText = nist::importLineList(broken, {}).text;
    QVERIFY(!brokenText.contains(QLatin1Char('\r')));
    QCOMPARE(brokenText.count(QLatin1Char('\n')), 3); // two header lines and the line
    QVERIFY(brokenText.contains(QStringLiteral("two lines.tsv")));
    QVERIFY(dataLines(brokenText).value(0).contains(QStringLiteral(",3p5 4p,")));
}

void AsdImportTest::spectraAreListedFromTheExport()
{
    if (!QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");
    const nist::AsdExport source = nist::AsdExport::fromFile(exportPath);
    QCOMPARE(source.spectra(), (QStringList{"Ar I", "Ar II"}));
    QVERIFY(source.hasVacuumWavelengths());
    // The stages come as 2, 10, 1 and must be listed by number; sorted as text, 10 would stand
    // before 2.
    const nist::AsdExport mixed = nist::AsdExport::fromText(
        airExport({airRow("2", "500", "", "1", "1", "1"), airRow("10", "501", "", "1", "1", "1"),
                   airRow("1", "502", "", "1", "1", "1")}),
        QStringLiteral("fixture.tsv"));
    QCOMPARE(mixed.spectra(), (QStringList{"Ar I", "Ar II", "Ar X"}));
}

void AsdImportTest::errorsNameTheProblem_data()
{
    QTest::addColumn<QString>("fileName"); // in the test folder
    // A null text means that no file is written, which is different from an empty one.
    QTest::addColumn<QString>("text");     // written there unless the case needs no file
    QTest::addColumn<QString>("spectrum");
    QTest::addColumn<double>("minNm");
    QTest::addColumn<double>("maxNm");
    QTest::addColumn<ImportError::Kind>("kind");
    QTest::addColumn<QStringList>("messageParts");
    const double none = std::nan("");
    const QString twoSpectra = airExport({goodRow("500"), airRow("2", "501", "", "1e+06", "20000", "3")});

    QTest::newRow("missing file") << "missing.tsv" << QString() << QString() << none << none
                                  << ImportError::Kind::Unreadable << QStringList{"Cannot read", "missing.tsv"};
    QTest::newRow("folder") << "folder" << QString() << QString() << none << none << ImportError::Kind::Unreadable
                            << QStringList{"folder"};
    QTest::newRow("empty file") << "empty.tsv" << "\n\n" << QString() << none << none
                                << ImportError::Kind::NotAnExport << QStringList{"empty.tsv", "empty"};
    // The program's own argon list serves as the wrong input.
    QTest::newRow("a line list, not an export")
        << "list.csv" << readAll(argonListPath) << QString() << none << none << ImportError::Kind::NotAnExport
        << QStringList{"list.csv", "not a NIST ASD lines export"};
    // The columns are an export's apart from the unit of the energy, and the message has to name
    // the column that is needed.
    QTest::newRow("energies in eV")
        << "ev.tsv" << "element\tsp_num\tobs_wl_vac(nm)\tAki(s^-1)\tEk(eV)\tg_k\nAr\t1\t\"500\"\t\"1\"\t\"2\"\t3\n"
        << QString() << none << none << ImportError::Kind::NotAnExport << QStringList{"ev.tsv", "Ek(cm-1)"};
    QTest::newRow("several spectra, none chosen")
        << "two.tsv" << twoSpectra << QString() << none << none << ImportError::Kind::SeveralSpectra
        << QStringList{"two.tsv", "Ar I, Ar II"};
    QTest::newRow("unknown spectrum") << "two.tsv" << twoSpectra << "Ne I" << none << none
                                      << ImportError::Kind::UnknownSpectrum << QStringList{"'Ne I'", "Ar I, Ar II"};
    // One row lacks A_ki and the other lies above 700 nm. The message has to carry the drop
    // counts, so that the user sees why nothing is left.
    QTest::newRow("no line left")
        << "nothing.tsv" << airExport({airRow("1", "500", "", "", "20000", "3"), goodRow("800")}) << "Ar I" << none
        << 700.0 << ImportError::Kind::NoLineLeft << QStringList{"nothing.tsv", "1 no A_ki", "1 outside range"};
    // File and spectrum are valid, which leaves the limits as the only reason to refuse; both must
    // be named.
    QTest::newRow("reversed range") << "two.tsv" << twoSpectra << "Ar I" << 600.0 << 500.0
                                    << ImportError::Kind::ReversedRange << QStringList{"600", "500"};
}

void AsdImportTest::errorsNameTheProblem()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(QString, spectrum);
    QFETCH(double, minNm);
    QFETCH(double, maxNm);
    QFETCH(ImportError::Kind, kind);
    QFETCH(QStringList, messageParts);

    const QString input = dir.filePath(fileName);
    // A folder under the input's name exists but cannot be read as a file. In the missing file row
    // the text is null, so nothing is created for it.
    if (fileName == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkpath(fileName));
    else if (!text.isNull())
        QVERIFY(writeFile(input, text));
    // The row's name is part of the output name, so a file left by one row cannot be mistaken for
    // the output of another.
    const QString output = dir.filePath(QStringLiteral("out-") + QString::fromLatin1(QTest::currentDataTag()) + ".csv");

    try {
        nist::importToFile(input, {spectrum, limit(minNm), limit(maxNm)}, output);
        QFAIL("the import went through");
    } catch (const ImportError &error) {
        QCOMPARE(error.kind(), kind);
        for (const QString &part : messageParts)
            QVERIFY2(error.message().contains(part), qPrintable(error.message()));
    }
    // A refused import must not leave an output file behind, not even an empty one.
    QVERIFY(!QFile::exists(output));
}

void AsdImportTest::outputNeverReplacesTheExport()
{
    const QString input = dir.filePath(QStringLiteral("self.tsv"));
    const QString text = airExport({goodRow("500")});
    QVERIFY(writeFile(input, text));
    // Also when spelled through another folder.
    for (const QString &output : {input, dir.filePath(QStringLiteral("sub/../self.tsv"))}) {
        // The folder has to exist for "sub/../self.tsv" to lead back to the export on systems that
        // follow each part of a path. mkpath also succeeds when the folder is already there, so
        // repeating it is harmless.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        try {
            nist::importToFile(input, {}, output);
            QFAIL("the export was overwritten");
        } catch (const ImportError &error) {
            QCOMPARE(error.kind(), ImportError::Kind::OutputIsExport);
        }
        // The error alone is not enough: the export must still hold its text, which a check made
        // after opening the output would have lost.
        QCOMPARE(readAll(input), text);
    }
}

void AsdImportTest::failedWritesAreReported()
{
    const QString input = dir.filePath(QStringLiteral("write.tsv"));
    QVERIFY(writeFile(input, airExport({goodRow("500")})));
    try {
        // The input is valid, so the missing output folder is the one thing that can fail; the
        // import is not expected to create it.
        nist::importToFile(input, {}, dir.filePath(QStringLiteral("no-such-folder/out.csv")));
        QFAIL("wrote into a missing folder");
    } catch (const ImportError &error) {
        QCOMPARE(error.kind(), ImportError::Kind::WriteFailed);
        QVERIFY2(error.message().contains(QStringLiteral("no-such-folder/out.csv")), qPrintable(error.message()));
    }

    // A folder in the way of the output file: the import fails and the
    // folder stays as it was.
    const QString blocked = dir.filePath(QStringLiteral("blocked.csv"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("blocked.csv")));
    QVERIFY_THROWS_EXCEPTION(ImportError, nist::importToFile(input, {}, blocked));
    QVERIFY(QFileInfo(blocked).isDir());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(AsdImportTest)
#include "test_asd_import.moc"
