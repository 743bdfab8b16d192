// Loading and saving the seven-line configuration files through the form,
// with the log lines the user reads and the default-file notice at start.

#include "FileSizeLimit.h"
#include "InputPanel.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs an InputPanel through saving and loading and compares the bytes on disk, the texts in seven
// line edits, the matching strings in its Settings record and the lines sent by the debugPanel
// signal. The helpers keep one fixed field order, first wavenumber and last square width, so lists
// can be compared position by position. Tests fill the fields first and attach the signal spy just
// before the action, so the log holds what that action emitted. File names are mostly relative and
// resolve in a new temporary directory that init() makes current and cleanup() removes. File and
// message dialogs are answered through the panel's replaceable callbacks, except in one test that
// answers the real box.
QList<QLineEdit *> configFields(const InputPanel &panel)
{
    return {panel.wavenumberEdit, panel.lorentzianEdit, panel.gaussianEdit, panel.beginningEdit,
            panel.endingEdit,     panel.pixelWidthEdit, panel.squareWidthEdit};
}

// Reads in the order of configFields(), so the result can be compared directly with the list given
// to setConfigTexts().
QStringList configTexts(const InputPanel &panel)
{
    QStringList texts;
    for (const QLineEdit *field : configFields(panel))
        texts << field->text();
    return texts;
}

// The member order here must mirror configFields(): cfalt stands beside wavenumberEdit, square
// beside squareWidthEdit. If one list is reordered alone, the tests that compare both with the
// same expected texts fail.
QStringList recordTexts(const Settings &record)
{
    QStringList texts;
    for (const std::string *member : {&record.cfalt, &record.gammali, &record.gammagi, &record.wsa,
                                      &record.wsz, &record.wsd, &record.square})
        texts << QString::fromStdString(*member);
    return texts;
}

// Needs at least seven texts, because at(i) is called for every field; further entries would be
// ignored.
void setConfigTexts(InputPanel &panel, const QStringList &texts)
{
    const QList<QLineEdit *> fields = configFields(panel);
    for (int i = 0; i < fields.size(); ++i)
        fields[i]->setText(texts.at(i));
}

// Each emission is a list of arguments, and the first one is the message. A spy gathers until it
// is cleared, so comparing the whole list also catches extra, missing or reordered messages.
QStringList logLines(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &emission : spy)
        lines << emission.at(0).toString();
    return lines;
}

// Opens without the Text flag so that CR and LF reach the disk exactly as given, which the
// line-end tests depend on. WriteOnly empties an existing file first, and a partial write counts
// as failure.
bool writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened and an empty file both give an empty array, so a comparison proves
// that the file exists only when it expects some bytes.
QByteArray readBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// loadConfig is a private slot, reached here the way the menu reaches it.
bool loadConfig(InputPanel &panel, const QString &fileName)
{
    // The direct connection runs the slot before this returns, so callers can check the panel at
    // once. The result says only that the slot was found and called, not that the file was loaded:
    // it is true for an absent file as well.
    return QMetaObject::invokeMethod(&panel, "loadConfig", Qt::DirectConnection,
                                     Q_ARG(QString, fileName));
}

// Each text names its position and none is a number, so a failed comparison shows which field was
// wrongly kept or overwritten, and no leftover can pass for a loaded value.
const QStringList oldTexts = {"old1", "old2", "old3", "old4", "old5", "old6", "old7"};

} // namespace

// Qt Test runs each private slot as a test, apart from the reserved names: init() and cleanup()
// surround every test and every data row, and a slot ending in _data supplies the rows for its
// namesake. Each test builds its own panel, so nothing but the working directory has to be
// restored between them.
class TestConfigurationFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveThenLoadGivesBackSevenFields();
    void loadAcceptsLineEnds_data();
    void loadAcceptsLineEnds();
    void textThatIsNoNumberIsRefused_data();
    void textThatIsNoNumberIsRefused();
    void shortFileKeepsRemainingFields_data();
    void shortFileKeepsRemainingFields();
    void missingFileChangesNothing();
    void overlongLineChangesNothing();
    void loadCustomUsesChosenFile_data();
    void loadCustomUsesChosenFile();
    void saveAsCustomUsesChosenName_data();
    void saveAsCustomUsesChosenName();
    void saveAsDefaultReplacesDefaultFile();
    void defaultFileIsLoadedWithoutNotice();
    void missingDefaultFileShowsNotice();
    void nonLatin1PathOpens();
    void failedWriteKeepsOldFile();
    void pipeIsWrittenNotReplaced();

private:
    // Held by pointer so that each run gets a new directory; destroying the object deletes the
    // directory with its files.
    std::unique_ptr<QTemporaryDir> workDir;
    // Where the process stood before init() moved it, needed by cleanup().
    QString previousDir;
};

void TestConfigurationFiles::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    // Has to be read before the switch below, or cleanup() would return to the temporary directory
    // itself.
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir->path()));
}

void TestConfigurationFiles::cleanup()
{
    // Leave the directory before deleting it: some systems refuse to remove the current directory,
    // and on others the next init() would start from a path that no longer exists.
    QDir::setCurrent(previousDir);
    workDir.reset();
}

// Saves, checks the bytes, overwrites the fields, then loads again. The middle steps matter:
// without the byte check, matching mistakes in saving and loading could cancel out, and without
// the overwriting, a load that did nothing would pass.
void TestConfigurationFiles::saveThenLoadGivesBackSevenFields()
{
    InputPanel panel;
    // Blanks and an empty field must survive the round trip untouched.
    const QStringList saved = {"1", " 0.05 ", "", "690", "860 ", "  ", "0"};
    setConfigTexts(panel, saved);
    // Run name and temperature are not among the seven saved fields. They get one text before
    // saving and another before loading, so a load that touched them would show.
    panel.runNameEdit->setText(QStringLiteral("before"));
    panel.temperatureEdit1->setText(QStringLiteral("5000"));

    QSignalSpy log(&panel, &InputPanel::debugPanel);
    panel.saveConfig(QStringLiteral("round.cfg"));
    QCOMPARE(logLines(log), QStringList({"InputPanel::saveConfig() -> round.cfg successfully opened",
                                         "InputPanel::saveConfig() -> Settings saved!"}));
    // One line per field with nothing trimmed: the empty third field leaves two line ends in a row
    // after " 0.05 ", and the last field has its line end too.
    QCOMPARE(readBytes(QStringLiteral("round.cfg")), QByteArray("1\n 0.05 \n\n690\n860 \n  \n0\n"));

    setConfigTexts(panel, oldTexts);
    panel.runNameEdit->setText(QStringLiteral("after"));
    panel.temperatureEdit1->setText(QStringLiteral("6000"));
    panel.scaleFactorEdit->setText(QStringLiteral("2"));
    panel.dopplerMassEdit->setText(QStringLiteral("40"));
    // Drops the messages of the save so that the next comparison sees only those of the load.
    log.clear();

    QVERIFY(loadConfig(panel, QStringLiteral("round.cfg")));
    QCOMPARE(logLines(log), QStringList({"InputPanel::loadConfig() -> round.cfg successfully opened",
                                         "InputPanel::loadConfig() -> Settings loaded!"}));
    QCOMPARE(configTexts(panel), saved);
    // The load must reach the Settings record as well as the visible fields, blanks included.
    QCOMPARE(recordTexts(*panel.settings), saved);
    // The fields the file does not hold keep their load-time text.
    QCOMPARE(panel.runNameEdit->text(), QStringLiteral("after"));
    QCOMPARE(panel.temperatureEdit1->text(), QStringLiteral("6000"));
    QCOMPARE(panel.scaleFactorEdit->text(), QStringLiteral("2"));
    QCOMPARE(panel.settings->dopplerMass, std::string("40"));
    // This field is never set in the test, so 300 is the panel's own starting value, which the
    // load must leave alone.
    QCOMPARE(panel.dopplerTempEdit->text(), QStringLiteral("300"));
}

void TestConfigurationFiles::loadAcceptsLineEnds_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("expected");

    const QStringList seven = {"1", "0.05", "0.3", "690", "860", "0.15", "0"};
    QTest::newRow("LF") << QByteArray("1\n0.05\n0.3\n690\n860\n0.15\n0\n") << seven;
    // CR LF has to count as one line end. Taken as two, it would put an empty line after "1" and
    // the second field would come out empty.
    QTest::newRow("CR LF") << QByteArray("1\r\n0.05\r\n0.3\r\n690\r\n860\r\n0.15\r\n0\r\n")
                           << seven;
    QTest::newRow("last line without line end") << QByteArray("1\n0.05\n0.3\n690\n860\n0.15\n0")
                                                << seven;
    QTest::newRow("CR only") << QByteArray("1\r0.05\r0.3\r690\r860\r0.15\r0\r") << seven;
    // The eighth and ninth lines are ignored, not checked: "extra" is no number, yet the file is
    // accepted.
    QTest::newRow("more than seven lines, only seven used")
        << QByteArray("1\n0.05\n0.3\n690\n860\n0.15\n0\n9999\nextra\n") << seven;
    // The first CR LF after "6" ends line six and the second ends an empty line seven, so the last
    // field is cleared. A file that stops after line six keeps "old7" instead, as the short-file
    // rows show.
    QTest::newRow("empty seventh line") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n\r\n")
                                        << QStringList({"1", "2", "3", "4", "5", "6", ""});
    // Blank and empty lines pass as fields without a value, and spaces and tabs around a number
    // are kept as typed. The exponent form 1e-3 counts as a number.
    QTest::newRow("blanks around numbers, a blank line")
        << QByteArray("1\n 0.05 \n\n690\n860\t\n  \n1e-3\n")
        << QStringList({"1", " 0.05 ", "", "690", "860\t", "  ", "1e-3"});
}

// A file that is no configuration (a measured spectrum, any text) is
// refused whole, with the file and the line named in a notice and in the
// log. The text is decoded as for loading, so the notice shows what the
// user's editor shows.
void TestConfigurationFiles::textThatIsNoNumberIsRefused_data()
{
    QTest::addColumn<QByteArray>("contents");
    // The expected start of the notice: file name, line number counted from 1, and the offending
    // line in quotes.
    QTest::addColumn<QString>("named");

    QTest::newRow("measured spectrum") << QByteArray("# wavelength_nm,counts\n690.1,12\n690.2,15\n")
                                       << "input.cfg, line 1: \"# wavelength_nm,counts\"";
    // Six good lines come before the bad one, so this row shows that nothing is applied until all
    // seven have been checked.
    QTest::newRow("a later line") << QByteArray("1\n0.05\n0.3\n690\n860\n0.15\n0.1 nm\n")
                                  << "input.cfg, line 7: \"0.1 nm\"";
    QTest::newRow("decimal comma") << QByteArray("1\n0,05\n0.3\n690\n860\n0.15\n0\n")
                                   << "input.cfg, line 2: \"0,05\"";
    QTest::newRow("UTF-8 text") << QByteArray("\xce\xbb\n2\n3\n4\n5\n6\n7\n") << "input.cfg, line 1: \"λ\"";
    // Older versions wrote Latin-1: "é" is the single byte E9.
    QTest::newRow("Latin-1 text") << QByteArray("caf\xe9\n2\n3\n4\n5\n6\n7\n") << "input.cfg, line 1: \"café\"";
    QTest::newRow("Latin-1 on a later line decides for the whole file")
        << QByteArray("\xc3\xa9\n2\n3\n4\n5\n6\n\xb5m\n") << "input.cfg, line 1: \"Ã©\"";
}

void TestConfigurationFiles::textThatIsNoNumberIsRefused()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, named);
    QVERIFY(writeBytes(QStringLiteral("input.cfg"), contents));

    InputPanel panel;
    setConfigTexts(panel, oldTexts);
    QStringList notices;
    // Collects the notice text in place of showing a box, which would wait for a user and stall
    // the test.
    panel.showInformation = [&](QWidget *, const QString &, const QString &text) { notices << text; };
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    QVERIFY(loadConfig(panel, QStringLiteral("input.cfg")));

    QCOMPARE(configTexts(panel), oldTexts);
    QCOMPARE(notices.size(), 1);
    // Only the beginning is fixed, so the rest of the wording can change without breaking the
    // test.
    QVERIFY2(notices[0].startsWith(named), qPrintable(notices[0]));
    const QStringList lines = logLines(log);
    QVERIFY2(!lines.contains("InputPanel::loadConfig() -> Settings loaded!"), qPrintable(lines.join('\n')));
    // The log must repeat the notice word for word, behind the usual prefix.
    QCOMPARE(lines.last(), "InputPanel::loadConfig() -> " + notices[0]);
}

// Starts from the old texts so that every expected value, including an empty one, must have come
// from the file.
void TestConfigurationFiles::loadAcceptsLineEnds()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, expected);
    QVERIFY(writeBytes(QStringLiteral("input.cfg"), contents));

    InputPanel panel;
    setConfigTexts(panel, oldTexts);
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    QVERIFY(loadConfig(panel, QStringLiteral("input.cfg")));

    QCOMPARE(configTexts(panel), expected);
    QCOMPARE(recordTexts(*panel.settings), expected);
    QCOMPARE(logLines(log), QStringList({"InputPanel::loadConfig() -> input.cfg successfully opened",
                                         "InputPanel::loadConfig() -> Settings loaded!"}));
}

// A file without line ends (a device, a damaged file) is not read to its
// end: the first overlong line stops the load and is named.
void TestConfigurationFiles::overlongLineChangesNothing()
{
    // The third line has 1048577 digits, one byte more than 1 MiB (1048576). It consists of digits
    // only, so its length is the sole reason to refuse it.
    QVERIFY(writeBytes(QStringLiteral("long.cfg"), "1\n2\n" + QByteArray((1 << 20) + 1, '3') + "\n4\n"));
    InputPanel panel;
    setConfigTexts(panel, oldTexts);
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    QVERIFY(loadConfig(panel, QStringLiteral("long.cfg")));
    QCOMPARE(configTexts(panel), oldTexts);
    // The error is the only message: no "successfully opened" line may come before it.
    QCOMPARE(logLines(log), QStringList({"InputPanel::loadConfig() -> Line 3 of long.cfg is longer than 1 MiB."}));
}

void TestConfigurationFiles::shortFileKeepsRemainingFields_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("expected");

    // Three lines replace the first three fields, and the other four keep "old4" to "old7".
    QTest::newRow("three lines") << QByteArray("1\n0.05\n0.3\n")
                                 << QStringList({"1", "0.05", "0.3", "old4", "old5", "old6", "old7"});
    // The final "6" counts as a line although no line end follows it.
    QTest::newRow("six lines, CR LF, last without end") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6")
                                 << QStringList({"1", "2", "3", "4", "5", "6", "old7"});
    // No lines at all still counts as a load, one that changes no field.
    QTest::newRow("empty file") << QByteArray() << oldTexts;
}

void TestConfigurationFiles::shortFileKeepsRemainingFields()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, expected);
    QVERIFY(writeBytes(QStringLiteral("short.cfg"), contents));

    InputPanel panel;
    setConfigTexts(panel, oldTexts);
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    QVERIFY(loadConfig(panel, QStringLiteral("short.cfg")));

    QCOMPARE(configTexts(panel), expected);
    QCOMPARE(recordTexts(*panel.settings), expected);
    // A short file is reported but not refused: the remark stands between the usual two messages,
    // for the empty file too.
    QCOMPARE(logLines(log),
             QStringList({"InputPanel::loadConfig() -> short.cfg successfully opened",
                          "InputPanel::loadConfig() -> short.cfg holds fewer than seven lines",
                          "InputPanel::loadConfig() -> Settings loaded!"}));
}

void TestConfigurationFiles::missingFileChangesNothing()
{
    InputPanel panel;
    setConfigTexts(panel, oldTexts);
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    // True here means only that the slot ran; the failure itself shows in the log.
    QVERIFY(loadConfig(panel, QStringLiteral("absent.cfg")));

    QCOMPARE(logLines(log), QStringList({"InputPanel::loadConfig() -> Error opening absent.cfg"}));
    QCOMPARE(configTexts(panel), oldTexts);
    QCOMPARE(recordTexts(*panel.settings), oldTexts);
}

void TestConfigurationFiles::loadCustomUsesChosenFile_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QStringList>("expectedTexts");

    QTest::newRow("file chosen")
        << "chosen.cfg"
        << QStringList({"InputPanel::loadCustom() -> Loading Configuration File",
                        "InputPanel::loadCustom() -> File Selected = chosen.cfg",
                        "InputPanel::loadConfig() -> chosen.cfg successfully opened",
                        "InputPanel::loadConfig() -> Settings loaded!"})
        << QStringList({"11", "12", "13", "14", "15", "16", "17"});
    // An empty name stands for a cancelled dialog. It is passed on like any other, so the log ends
    // with a failed open whose file name is empty.
    QTest::newRow("cancelled")
        << ""
        << QStringList({"InputPanel::loadCustom() -> Loading Configuration File",
                        "InputPanel::loadCustom() -> File Selected = ",
                        "InputPanel::loadConfig() -> Error opening "})
        << oldTexts;
}

void TestConfigurationFiles::loadCustomUsesChosenFile()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, expectedLog);
    QFETCH(QStringList, expectedTexts);
    // Written for the cancelled row too, so that unchanged fields there prove that the file was
    // not loaded although it was present.
    QVERIFY(writeBytes(QStringLiteral("chosen.cfg"), "11\n12\n13\n14\n15\n16\n17\n"));

    InputPanel panel;
    setConfigTexts(panel, oldTexts);
    QStringList captions;
    // Takes the place of the file dialog and records each caption, so the later comparison also
    // shows that the panel asked exactly once.
    panel.chooseOpenFileName = [&](QWidget *, const QString &caption) {
        captions << caption;
        return chosen;
    };
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    panel.loadCustom();

    QCOMPARE(captions, QStringList({"Select a file"}));
    QCOMPARE(logLines(log), expectedLog);
    QCOMPARE(configTexts(panel), expectedTexts);
}

void TestConfigurationFiles::saveAsCustomUsesChosenName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("expectedLog");

    QTest::newRow("name chosen")
        << "mine.cfg"
        << QStringList({"InputPanel::saveAsCustom() -> Saving Configuration File",
                        "InputPanel::saveAsCustom() -> File Selected = mine.cfg",
                        "InputPanel::saveConfig() -> mine.cfg successfully opened",
                        "InputPanel::saveConfig() -> Settings saved!"});
    QTest::newRow("cancelled")
        << ""
        << QStringList({"InputPanel::saveAsCustom() -> Saving Configuration File",
                        "InputPanel::saveAsCustom() -> File Selected = ",
                        "InputPanel::saveConfig() -> Error opening "});
}

void TestConfigurationFiles::saveAsCustomUsesChosenName()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, expectedLog);

    InputPanel panel;
    setConfigTexts(panel, {"1", "2", "3", "4", "5", "6", "7"});
    QStringList captions;
    panel.chooseSaveFileName = [&](QWidget *, const QString &caption) {
        captions << caption;
        return chosen;
    };
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    panel.saveAsCustom();

    QCOMPARE(captions, QStringList({"Save File"}));
    QCOMPARE(logLines(log), expectedLog);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would be
    // noticed.
    const QStringList written = QDir::current().entryList(QDir::Files | QDir::Hidden);
    // After a cancelled dialog the directory must still be empty; otherwise it holds the chosen
    // file and nothing else.
    if (chosen.isEmpty()) {
        QVERIFY2(written.isEmpty(), qPrintable(written.join(' ')));
    } else {
        QCOMPARE(written, QStringList({chosen}));
        QCOMPARE(readBytes(chosen), QByteArray("1\n2\n3\n4\n5\n6\n7\n"));
    }
}

void TestConfigurationFiles::saveAsDefaultReplacesDefaultFile()
{
    // The old file has 32 bytes and the new text 25. Writing over its start without shortening it
    // would leave 7 old bytes at the end, which the byte comparison would catch.
    QVERIFY(writeBytes(QStringLiteral("default.spec"), "old\nold\nold\nold\nold\nold\nold\nold\n"));
    InputPanel panel;
    setConfigTexts(panel, {"1", "0.05", "0.3", "690", "860", "0.15", ""});
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    panel.saveAsDefault();

    QCOMPARE(logLines(log), QStringList({"InputPanel::saveAsDefault() -> Saving Configuration File",
                                         "InputPanel::saveConfig() -> default.spec successfully opened",
                                         "InputPanel::saveConfig() -> Settings saved!"}));
    QCOMPARE(readBytes(QStringLiteral("default.spec")), QByteArray("1\n0.05\n0.3\n690\n860\n0.15\n\n"));
}

void TestConfigurationFiles::defaultFileIsLoadedWithoutNotice()
{
    QVERIFY(writeBytes(QStringLiteral("default.spec"), "1\r\n0.05\r\n0.3\r\n690\r\n860\r\n0.15\r\n0\r\n"));
    InputPanel panel;
    int notices = 0;
    // Only the number of notices matters here; a default file that loads must cause none.
    panel.showInformation = [&](QWidget *, const QString &, const QString &) { ++notices; };
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    panel.loadDefaultSettings();

    QCOMPARE(notices, 0);
    QCOMPARE(logLines(log),
             QStringList({"InputPanel::loadDefaultSettings() -> Loading Configuration File",
                          "InputPanel::loadConfig() -> default.spec successfully opened",
                          "InputPanel::loadConfig() -> Settings loaded!"}));
    QCOMPARE(configTexts(panel), QStringList({"1", "0.05", "0.3", "690", "860", "0.15", "0"}));
}

// Leaves showInformation as the panel sets it up, so the real message box opens.
// loadDefaultSettings() does not return until that box is closed, so a timer started beforehand
// has to find, inspect and close it.
void TestConfigurationFiles::missingDefaultFileShowsNotice()
{
    InputPanel panel;
    QSignalSpy log(&panel, &InputPanel::debugPanel);

    // Answer the real box from inside its own event loop.
    QString title, text;
    QWidget *boxParent = nullptr;
    QStringList logWhenShown;
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        // Null until the box is on screen, and also when some other window is modal; the timer
        // then simply tries again 10 ms later.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped first so that no further tick can handle the box a second time.
        closer.stop();
        title = box->windowTitle();
        text = box->text();
        boxParent = box->parentWidget();
        // Copied while the box is still open, to show that the log line is written before the user
        // is asked to respond.
        logWhenShown = logLines(log);
        // Ends the event loop of the box, which lets loadDefaultSettings() return.
        box->accept();
    });
    closer.start();
    // Safety net: after 10 seconds any modal window still open is closed, so the test fails in the
    // comparisons below instead of hanging. With closer as context, the callback is dropped once
    // the test has ended.
    QTimer::singleShot(10000, &closer, [&] {
        if (QWidget *stuck = QApplication::activeModalWidget())
            stuck->close();
    });
    panel.loadDefaultSettings();
    // Needed when no box appeared, since the timer would otherwise keep running.
    closer.stop();

    QCOMPARE(title, QStringLiteral("Default Settings"));
    QCOMPARE(text, QStringLiteral("No default.spec file found.\n"));
    // The box must belong to the panel. Only the address is compared, since the box itself may
    // already be gone.
    QCOMPARE(boxParent, &panel);
    const QStringList expectedLog = {"InputPanel::loadDefaultSettings() -> Loading Configuration File",
                                     "InputPanel::loadDefaultSettings() -> No default.spec found."};
    QCOMPARE(logWhenShown, expectedLog);
    QCOMPARE(logLines(log), expectedLog);
    // Only the built-in defaults.
    QCOMPARE(configTexts(panel), QStringList({"", "", "", "", "", "", ""}));
    QCOMPARE(panel.dopplerMassEdit->text(), QStringLiteral("14"));
    QCOMPARE(panel.dopplerTempEdit->text(), QStringLiteral("300"));
}

// Both the directory and the file name hold characters outside Latin-1, so a path squeezed through
// an 8-bit Latin-1 conversion would be damaged.
void TestConfigurationFiles::nonLatin1PathOpens()
{
    const QString dirName = QStringLiteral("Ελληνικά-設定");
    QVERIFY(QDir::current().mkdir(dirName));
    const QString fileName = dirName + QStringLiteral("/ārgon-光.cfg");

    InputPanel panel;
    const QStringList saved = {"1", "0.05", "0.3", "690", "860", "0.15", "0"};
    setConfigTexts(panel, saved);
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    panel.saveConfig(fileName);
    // Checks the name independently of the panel. If saving and loading garbled it in the same
    // way, the round trip alone would still succeed.
    QVERIFY(QFileInfo::exists(fileName));

    setConfigTexts(panel, oldTexts);
    QVERIFY(loadConfig(panel, fileName));
    QCOMPARE(configTexts(panel), saved);
    QCOMPARE(logLines(log), QStringList({"InputPanel::saveConfig() -> " + fileName + " successfully opened",
                                         "InputPanel::saveConfig() -> Settings saved!",
                                         "InputPanel::loadConfig() -> " + fileName + " successfully opened",
                                         "InputPanel::loadConfig() -> Settings loaded!"}));
}

// A save that runs out of room must leave the earlier configuration as it was, byte for byte.
void TestConfigurationFiles::failedWriteKeepsOldFile()
{
    const QByteArray previous("1\n0.05\n0.3\n690\n860\n0.15\n0\n");
    QVERIFY(writeBytes(QStringLiteral("keep.cfg"), previous));
    InputPanel panel;
    setConfigTexts(panel, {"2", "0.1", "0.2", "400", "500", "0.05", "1"});
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    {
        // The inner block limits this object's life to the save, so the checks below run after it
        // is gone.
        const FileSizeLimit noRoom(0); // every write fails as on a full disk
        panel.saveConfig(QStringLiteral("keep.cfg"));
    }

    // Opening works and only the writing fails, so the log has the open message followed by the
    // error, without "Settings saved!".
    QCOMPARE(logLines(log), QStringList({"InputPanel::saveConfig() -> keep.cfg successfully opened",
                                         "InputPanel::saveConfig() -> Error writing keep.cfg"}));
    QCOMPARE(readBytes(QStringLiteral("keep.cfg")), previous);
    // The failed save must not leave a partial or temporary file beside the old one.
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList({"keep.cfg"}));
}

// Saving by writing a new file and renaming it over the old one would turn a pipe into an ordinary
// file. A pipe must be written to directly and still be a pipe afterwards.
void TestConfigurationFiles::pipeIsWrittenNotReplaced()
{
    // mkfifo(), open() and lstat() take bytes, so the name is converted to the file system's
    // encoding.
    const QByteArray pipePath = QFile::encodeName(QDir::current().absoluteFilePath("pipe.cfg"));
    QCOMPARE(mkfifo(pipePath.constData(), 0600), 0);
    // A reader must be there before the writer can open the pipe.
    const int reader = ::open(pipePath.constData(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the reading end open at once although no writer exists yet.
    QVERIFY(reader >= 0);

    InputPanel panel;
    setConfigTexts(panel, {"1", "2", "3", "4", "5", "6", "7"});
    QSignalSpy log(&panel, &InputPanel::debugPanel);
    panel.saveConfig(QStringLiteral("pipe.cfg"));

    char buffer[64] = {};
    // The save sends 14 bytes, seven digits and seven line ends. They fit in the pipe's own
    // buffer, so saving finishes before anything is read, and they fit in these 64 bytes as well.
    const ssize_t received = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // If read() fails it gives -1, which QByteArray takes as "up to the first zero byte". The
    // buffer starts zeroed, so the result is empty and the comparison fails in an orderly way.
    QCOMPARE(QByteArray(buffer, int(received)), QByteArray("1\n2\n3\n4\n5\n6\n7\n"));
    struct stat status{};
    // lstat() looks at the name itself, so a symbolic link put in its place would not pass as the
    // pipe.
    QCOMPARE(lstat(pipePath.constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(logLines(log).last(), QStringLiteral("InputPanel::saveConfig() -> Settings saved!"));
}

// Creates a full QApplication, which the widgets and the message box need, and runs the tests.
QTEST_MAIN(TestConfigurationFiles)
#include "test_ConfigurationFiles.moc"
