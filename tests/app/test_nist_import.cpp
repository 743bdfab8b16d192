/*
 * Drives the NIST line list import of the main window from its menu entry through the modal dialog
 * and checks the files, input field and log afterwards. Triggering the action blocks while the
 * dialog is up, so a test first queues its clicks with whenDialogOpens() and only then triggers;
 * the clicks store what they see in locals that are checked after the dialog has gone. File
 * dialogs and the replace question are swapped for callbacks that read answers from the test
 * object. That object, with its temporary directory and recorded questions, is shared by all tests
 * of the run.
 */
#include "DebugPanel.h"
#include "InputPanel.h"
#include "MainWindow.h"
#include "NistImportDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The macro has to expand to a string literal, because it is joined to the relative path at
// compile time.
const QString exportPath = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/nist-asd/ar-I-II.tsv");
const QString argonListPath = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");

// Leaves out the first two lines, so two lists can be compared by their data even when their
// headings differ. "a\nb\nc\n" splits into a, b, c and an empty string; the empty one is dropped
// and mid(2) leaves c.
QStringList dataLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // An empty file still splits into one empty string, so last() has an element to look at.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(2);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates what was there. The file is closed on return, so the content is on disk before the
// import reads it.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The main window shows its about box while it is built.
std::unique_ptr<MainWindow> makeWindow()
{
    // Building the window blocks in the box's own event loop, so only a timer started beforehand
    // can close it. It repeats because the box may not be up at the first tick, and it dies on
    // return, so message boxes shown later in a test are left alone.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Ok);
    });
    closer.start(10);
    return std::make_unique<MainWindow>();
}

// Texts are compared exactly, including the ampersand of the menu title; nullptr means that no
// such entry was found.
QAction *fileMenuAction(MainWindow &window, const QString &text)
{
    for (QAction *menu : window.menuBar()->actions()) {
        if (menu->text() != QLatin1String("&File"))
            continue;
        for (QAction *action : menu->menu()->actions())
            if (action->text() == text)
                return action;
    }
    return nullptr;
}

// What the test does inside the modal dialog, once it is up; the dialog is
// closed afterwards in any case so that a failing step cannot hang the test.
void whenDialogOpens(const std::function<void(NistImportDialog &)> &steps, bool &reached)
{
    // The zero timer fires once an event loop runs, which is the dialog's own loop after the
    // action is triggered. The steps are copied because the caller's function object is gone by
    // then, while reached is a reference and has to outlive the dialog.
    QTimer::singleShot(0, [steps, &reached] {
        auto *dialog = qobject_cast<NistImportDialog *>(QApplication::activeModalWidget());
        reached = dialog != nullptr;
        if (dialog) {
            steps(*dialog);
            // Steps that end in a successful import or a cancel have already closed the dialog.
            if (dialog->isVisible())
                dialog->reject();
        } else if (QWidget *other = QApplication::activeModalWidget()) {
            // Some other modal window came up instead; closing it lets the blocked trigger return,
            // and reached stays false to fail the test.
            other->close();
        }
    });
}

// Looks a child up by object name and type, so renaming a widget in the dialog breaks these tests
// at run time and not at compile time.
template <typename Widget>
Widget *part(NistImportDialog &dialog, const char *name)
{
    return dialog.findChild<Widget *>(QString::fromLatin1(name));
}

QStringList comboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

class NistImportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Expects no replace question so far and does not clear the list, so it has to run before the
    // tests that get asked; Qt Test runs the slots in the order declared here.
    void importFillsTheInputFileAndTheLog();
    void problemsStayInTheDialog();
    void existingFileIsReplacedOnlyWhenAgreed();
    void exportItselfIsRefusedBeforeAsking();
    void problemGrowsTheDialog();

private:
    // Shared by all tests, which is why each one uses file names of its own: a leftover output
    // would bring up a replace question.
    QTemporaryDir dir;
    // Answers of the seamed file dialogs.
    QString exportAnswer;
    QString outputAnswer;
    QStringList replaceQuestions;
    bool replaceAnswer = false;

    // The callbacks capture this and read the answers when called, so a test can change an answer
    // between two clicks in the same open dialog.
    ImportFileChoosers testChoosers()
    {
        ImportFileChoosers choosers;
        choosers.chooseExport = [this](QWidget *, const QString &) { return exportAnswer; };
        choosers.chooseOutput = [this](QWidget *, const QString &) { return outputAnswer; };
        choosers.confirmReplace = [this](QWidget *, const QString &path) {
            replaceQuestions << path;
            return replaceAnswer;
        };
        return choosers;
    }
};

void NistImportTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

void NistImportTest::importFillsTheInputFileAndTheLog()
{
    if (!QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");
    std::unique_ptr<MainWindow> window = makeWindow();
    window->setImportFileChoosers(testChoosers());
    QAction *action = fileMenuAction(*window, QStringLiteral("Import NIST Line List..."));
    QVERIFY(action);

    exportAnswer = exportPath;
    outputAnswer = dir.filePath(QStringLiteral("argon.csv"));
    QStringList spectra;
    bool reached = false;
    whenDialogOpens(
        [&](NistImportDialog &dialog) {
            // The export has to be chosen first, since that is what fills the spectrum box read
            // next.
            QTest::mouseClick(part<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
            auto *spectrumBox = part<QComboBox>(dialog, "spectrumBox");
            spectra = comboItems(spectrumBox);
            spectrumBox->setCurrentIndex(spectrumBox->findText(QStringLiteral("Ar I")));
            QTest::keyClicks(part<QLineEdit>(dialog, "minEdit"), QStringLiteral("300"));
            QTest::keyClicks(part<QLineEdit>(dialog, "maxEdit"), QStringLiteral("1000"));
            QTest::mouseClick(part<QPushButton>(dialog, "outputButton"), Qt::LeftButton);
            QTest::mouseClick(part<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        },
        reached);
    action->trigger();

    QVERIFY(reached);
    QCOMPARE(spectra, (QStringList{"Ar I", "Ar II"}));
    QCOMPARE(window->settingsForm()->inputFileEdit->text(), outputAnswer);
    // The expected result is the example list that ships with the sources, made of the same
    // spectrum and range.
    QCOMPARE(dataLines(outputAnswer), dataLines(argonListPath));
    const QString log = window->debugPanel()->toPlainText();
    // The range in the log is that of the kept lines, 340.618 to 978.450, not the limits of 300
    // and 1000 typed above.
    QVERIFY2(log.contains(QStringLiteral("MainWindow::importNistLineList() -> kept 325 lines, 340.618–978.450 nm; "
                                         "dropped: 1945 other spectrum, 6 no A_ki")),
             qPrintable(log));
    QVERIFY(replaceQuestions.isEmpty());
}

void NistImportTest::problemsStayInTheDialog()
{
    if (!QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");
    std::unique_ptr<MainWindow> window = makeWindow();
    window->setImportFileChoosers(testChoosers());
    // A new window may already hold an input file and log text, so the state is recorded here and
    // compared after the cancel.
    const QString inputBefore = window->settingsForm()->inputFileEdit->text();
    const QString logBefore = window->debugPanel()->toPlainText();

    const QString notAnExport = dir.filePath(QStringLiteral("list.csv"));
    QVERIFY(writeFile(notAnExport, contentOf(argonListPath)));
    const QString output = dir.filePath(QStringLiteral("problem.csv"));
    QStringList problems;
    // Starts as true so that the check below fails unless the steps really saw the button
    // disabled.
    bool importEnabledForNonExport = true;
    bool reached = false;
    whenDialogOpens(
        [&](NistImportDialog &dialog) {
            auto *problem = part<QLabel>(dialog, "problemLabel");
            auto *importButton = part<QPushButton>(dialog, "importButton");
            exportAnswer = notAnExport;
            QTest::mouseClick(part<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
            problems << problem->text();
            importEnabledForNonExport = importButton->isEnabled();

            exportAnswer = exportPath;
            QTest::mouseClick(part<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
            part<QLineEdit>(dialog, "outputEdit")->setText(output);
            QTest::keyClicks(part<QLineEdit>(dialog, "minEdit"), QStringLiteral("blue"));
            QTest::mouseClick(importButton, Qt::LeftButton);
            problems << problem->text();

            // setText replaces the field's content, whereas typing would add to the "blue" left
            // there. The range 1000 to 1001 is valid but holds no line of the spectrum preselected
            // in the box.
            part<QLineEdit>(dialog, "minEdit")->setText(QStringLiteral("1000"));
            part<QLineEdit>(dialog, "maxEdit")->setText(QStringLiteral("1001"));
            QTest::mouseClick(importButton, Qt::LeftButton);
            problems << problem->text();
            problems << (dialog.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
            QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        },
        reached);
    fileMenuAction(*window, QStringLiteral("Import NIST Line List..."))->trigger();

    QVERIFY(reached);
    // Checked before the entries are indexed: three messages and the open or closed state.
    QCOMPARE(problems.size(), 4);
    QVERIFY2(problems[0].contains(QStringLiteral("not a NIST ASD lines export")), qPrintable(problems[0]));
    QVERIFY(!importEnabledForNonExport);
    QVERIFY2(problems[1].contains(QStringLiteral("'blue'")), qPrintable(problems[1]));
    QVERIFY2(problems[2].contains(QStringLiteral("No line of Ar I")), qPrintable(problems[2]));
    QCOMPARE(problems[3], QStringLiteral("open"));
    QVERIFY(!QFile::exists(output));
    QCOMPARE(window->settingsForm()->inputFileEdit->text(), inputBefore);
    QCOMPARE(window->debugPanel()->toPlainText(), logBefore);
}

void NistImportTest::existingFileIsReplacedOnlyWhenAgreed()
{
    if (!QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");
    std::unique_ptr<MainWindow> window = makeWindow();
    window->setImportFileChoosers(testChoosers());
    const QString output = dir.filePath(QStringLiteral("existing.csv"));
    const QByteArray oldContent = "an older line list\n";
    QVERIFY(writeFile(output, oldContent));
    exportAnswer = exportPath;
    replaceQuestions.clear();

    QByteArray afterRefusal;
    bool reached = false;
    whenDialogOpens(
        [&](NistImportDialog &dialog) {
            QTest::mouseClick(part<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
            part<QLineEdit>(dialog, "outputEdit")->setText(output);
            replaceAnswer = false;
            QTest::mouseClick(part<QPushButton>(dialog, "importButton"), Qt::LeftButton);
            // Read between the two clicks, because the second import overwrites the file.
            afterRefusal = contentOf(output);
            replaceAnswer = true;
            QTest::mouseClick(part<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        },
        reached);
    fileMenuAction(*window, QStringLiteral("Import NIST Line List..."))->trigger();

    QVERIFY(reached);
    QCOMPARE(afterRefusal, oldContent);
    // One question per click on import, the refused one and the agreed one, both naming the
    // output.
    QCOMPARE(replaceQuestions, (QStringList{output, output}));
    // The export holds two spectra, so the first in the list was imported.
    QVERIFY(contentOf(output).startsWith("Ar I lines from the NIST Atomic Spectra Database"));
    QCOMPARE(window->settingsForm()->inputFileEdit->text(), output);
}

// Choosing the export itself as the output is refused at once: asking
// whether to replace it would make the user agree to a refusal.
void NistImportTest::exportItselfIsRefusedBeforeAsking()
{
    if (!QFile::exists(exportPath))
        QSKIP("the shared NIST export is not here");
    std::unique_ptr<MainWindow> window = makeWindow();
    window->setImportFileChoosers(testChoosers());
    // Works on a copy, so a failing refusal would damage only the temporary file and not the
    // shared export.
    const QString copy = dir.filePath(QStringLiteral("export-copy.tsv"));
    QVERIFY(writeFile(copy, contentOf(exportPath)));
    exportAnswer = copy;
    replaceQuestions.clear();
    // Agreeing in advance means a question asked by mistake would not stop the import, so the
    // refusal must come from the dialog itself.
    replaceAnswer = true;

    QString problem;
    bool stayedOpen = false;
    bool reached = false;
    whenDialogOpens(
        [&](NistImportDialog &dialog) {
            QTest::mouseClick(part<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
            part<QLineEdit>(dialog, "outputEdit")->setText(copy);
            QTest::mouseClick(part<QPushButton>(dialog, "importButton"), Qt::LeftButton);
            problem = part<QLabel>(dialog, "problemLabel")->text();
            stayedOpen = dialog.isVisible();
        },
        reached);
    fileMenuAction(*window, QStringLiteral("Import NIST Line List..."))->trigger();

    QVERIFY(reached);
    QCOMPARE(replaceQuestions, QStringList());
    QVERIFY2(problem.contains(QStringLiteral("would replace the NIST ASD export")), qPrintable(problem));
    QVERIFY(stayedOpen);
    QCOMPARE(contentOf(copy), contentOf(exportPath));
}

// A long message takes room of its own: the rows of the form keep their
// height and the message is shown whole.
void NistImportTest::problemGrowsTheDialog()
{
    // Needs no shared export, as the message comes from a file that is not one; this test is
    // therefore never skipped.
    std::unique_ptr<MainWindow> window = makeWindow();
    window->setImportFileChoosers(testChoosers());
    const QString notAnExport = dir.filePath(QStringLiteral("not-an-export.csv"));
    QVERIFY(writeFile(notAnExport, contentOf(argonListPath)));
    exportAnswer = notAnExport;

    QList<int> heights;
    QList<int> needed;
    bool reached = false;
    whenDialogOpens(
        [&](NistImportDialog &dialog) {
            QTest::mouseClick(part<QPushButton>(dialog, "exportButton"), Qt::LeftButton);
            // Lets the event loop run so that the layout can react to the new message before
            // heights are measured.
            QTest::qWait(50);
            auto *spectrumBox = part<QComboBox>(dialog, "spectrumBox");
            auto *problem = part<QLabel>(dialog, "problemLabel");
            heights << spectrumBox->height() << problem->height();
            // Same order as heights: entry 0 is the spectrum box, entry 1 the message. The height
            // of wrapped text depends on its width, so the label is asked for the width it has
            // now.
            needed << spectrumBox->sizeHint().height() << problem->heightForWidth(problem->width());
        },
        reached);
    fileMenuAction(*window, QStringLiteral("Import NIST Line List..."))->trigger();

    QVERIFY(reached);
    QCOMPARE(heights.size(), 2);
    QVERIFY2(heights[0] >= needed[0], qPrintable(QStringLiteral("spectrum box %1 of %2").arg(heights[0]).arg(needed[0])));
    QVERIFY2(heights[1] >= needed[1], qPrintable(QStringLiteral("message %1 of %2").arg(heights[1]).arg(needed[1])));
}

// Creates the application object that widgets need and runs the slots. The class is declared in a
// source file, so its generated meta-object code has to be included below.
QTEST_MAIN(NistImportTest)
#include "test_nist_import.moc"
