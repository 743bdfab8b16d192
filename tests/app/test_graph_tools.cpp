/*
 * Drives a real MainWindow through its menus, dialogs and context menus, and checks the pictures,
 * CSV tables, status bar readouts, comparison curves and measured overlays that come out. The
 * tests open a window of their own, put values into its form, click the run button and then
 * compare what the window shows or writes with the data held by its graphs. Dialogs and boxes are
 * handled by timers that poll for them, and these have to be started before the action that opens
 * the dialog, because a modal dialog keeps the triggering call from returning. The tests share one
 * temporary directory, which is also the working directory, and the path of one line list.
 */
#include "CalculationPanel.h"
#include "CompareGraph.h"
#include "DataGraph.h"
#include "DebugPanel.h"
#include "ExportDialog.h"
#include "FitDialog.h"
#include "Graph.h"
#include "GraphTools.h"
#include "InputPanel.h"
#include "MainWindow.h"
#include "SpectrumFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <QPointer>

#include <functional>

namespace {

// Runs `act` on the next modal widget that opens (within five seconds), so
// that no test waits on a dialog or box.
QTimer *whenModal(std::function<void(QWidget *)> act)
{
    // The lambda is copied into the connection, so the counter lives behind a shared pointer,
    // where it can still be changed.
    auto *poll = new QTimer;
    auto attempts = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, attempts, act] {
        QWidget *modal = QApplication::activeModalWidget();
        // Polls that find no modal widget are counted: at 10 ms each, the 500th is reached after
        // about five seconds, and the timer then ends without calling `act`.
        if (!modal && ++*attempts < 500)
            return;
        // The timer is stopped before `act` runs, since `act` may open another dialog with an
        // event loop of its own, in which a live timer would fire again. It is deleted later
        // because this code runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        if (modal)
            act(modal);
    });
    // The timer deletes itself once it has acted or given up, so a caller that keeps the pointer
    // needs a QPointer.
    poll->start(10);
    return poll;
}

// What a box said. A box that never came must not be answered into a later
// test: the watch ends with the record.
struct BoxSeen
{
    // Title and text stay empty while no box has come, so comparing them with an empty string
    // shows that none appeared.
    QString title;
    QString text;
    // Becomes null when the timer has deleted itself, so the destructor deletes either a timer
    // that is still waiting or nothing.
    QPointer<QTimer> poll;
    // Deleting the timer also drops its lambda, which holds a reference to this record.
    ~BoxSeen() { delete poll.data(); }
};

// Answers the next message box and records what it said.
void answerBox(BoxSeen &seen)
{
    // The record is captured by reference and filled in later, from the event loop, so it has to
    // stay in scope around the action that opens the box.
    seen.poll = whenModal([&seen](QWidget *modal) {
        seen.title = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen.text = box->text();
            box->done(QMessageBox::Ok);
        } else {
            // A modal widget that is not a message box is closed as well; only its title is then
            // recorded.
            modal->close();
        }
    });
}

// Searches all descendants of `window` for an exact match, including dots and any `&`, and returns
// the first. Most callers use the result without a null check, so the texts in the tests have to
// follow the menu texts exactly.
QAction *actionNamed(QObject &window, const QString &text)
{
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Right-clicks the graph and triggers the menu entry with the given text.
void triggerContextEntry(Graph *graph, const QString &text)
{
    // The timer is started before the event is sent, so that the menu is found even when the graph
    // runs it in a nested event loop inside `sendEvent`.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        poll->deleteLater();
        // The matching entry is triggered through a zero timer, so the menu is closed before the
        // command runs; a command that opens a modal dialog would otherwise start under an open
        // popup. With the action as receiver, the call lapses if the action is destroyed first.
        for (QAction *action : menu->actions())
            if (action->text() == text)
                QTimer::singleShot(0, action, &QAction::trigger);
        menu->close();
    });
    poll->start(10);
    // The event carries the same point in widget and in screen coordinates, as a handler may need
    // either one.
    const QPoint position(60, 60);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, graph->mapToGlobal(position));
    QApplication::sendEvent(graph, &event);
    QTRY_VERIFY(!poll || !QApplication::activePopupWidget());
}

// Counts exact matches only, so pixels blended by antialiasing are left out. The bounds of a QRect
// are inclusive: QRect(0, 0, 800, 500) covers columns 0 to 799 and rows 0 to 499. The area has to
// lie within the image.
int colouredPixels(const QImage &image, const QColor &colour, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

// The pointer moving over a widget, as the window system delivers it.
void pointAt(QWidget *widget, const QPoint &position)
{
    // No button is held, and Qt hands such a move only to a widget that has mouse tracking
    // switched on, so a graph without tracking would show no readout here.
    QMouseEvent move(QEvent::MouseMove, QPointF(position), QPointF(widget->mapToGlobal(position)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Blank lines are dropped, so a final newline adds no entry and the size is the header plus the
// data rows. A file that cannot be opened gives an empty list, on which `first()` must not be
// called.
QStringList readLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test calls the private slots as tests in the order of their declaration, `initTestCase`
// before the others. The directory is shared, so the tests give their own files different names.
class GraphToolsTest : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir dir;
    // Set once in `initTestCase`; `openWindow` enters it into the form of each new window.
    QString lineList;

    // A window with the start-up boxes answered, room for its panels, and
    // the form filled for a small, fast run.
    std::unique_ptr<MainWindow> openWindow()
    {
        // The watch starts before the constructor, because a box opened during construction would
        // block there. Leaving this function ends the watch, so it cannot answer a box that
        // belongs to the test.
        BoxSeen about;
        answerBox(about);
        auto window = std::make_unique<MainWindow>();
        window->showNormal();
        window->resize(1600, 1000);
        // QVERIFY contains a bare `return`, which does not compile in a function that returns a
        // value, so a window that never appears aborts the run instead.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("main window not exposed");
        InputPanel *form = window->settingsForm();
        form->wavenumberEdit->setText("1");
        form->lorentzianEdit->setText("0.01");
        form->gaussianEdit->setText("0.05");
        // 745 to 765 in steps of 0.05 makes about 400 pixels. The tests depend on this range: they
        // zoom to 750 to 752, shorten it to 755 and write measured files that lie inside or around
        // it.
        form->beginningEdit->setText("745");
        form->endingEdit->setText("765");
        form->pixelWidthEdit->setText("0.05");
        form->squareWidthEdit->setText("0");
        form->scaleFactorEdit->setText("1");
        form->inputFileEdit->setText(lineList);
        form->runNameEdit->setText("tools");
        return window;
    }

    // Fills all four temperature fields and clicks the run button. `value(i)` gives an empty
    // string past the end of the list, so {"5000", "", "12000"} fills fields 1 and 3 and clears 2
    // and 4. A panel whose field is empty keeps the spectrum of an earlier run. The tests read the
    // graphs straight after this call, so they rely on the click returning only when the results
    // are in place.
    static void run(MainWindow &window, const QStringList &temperatures)
    {
        InputPanel *form = window.settingsForm();
        const QList<QLineEdit *> fields{form->temperatureEdit1, form->temperatureEdit2, form->temperatureEdit3,
                                        form->temperatureEdit4};
        for (int i = 0; i < 4; ++i)
            fields[i]->setText(temperatures.value(i));
        form->runButton->click();
    }

    // Panels are numbered from 1. Several tests keep the returned pointer across a second run,
    // which requires a panel to reuse its graph object.
    static Graph *graphOf(MainWindow &window, int number)
    {
        return window.calculationPanel(number)->dataGraph()->graph;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Relative file names used from here on end up in the temporary directory.
        QDir::setCurrent(dir.path());
        lineList = QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/argon-I.csv");
        QFile defaults("default.spec");
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        // The seven lines are the values that `openWindow` types into the first seven fields, in
        // the same order. The file is flushed and closed when `defaults` goes out of scope.
        defaults.write("1\n0.01\n0.05\n745\n765\n0.05\n0\n");
    }

    // Each row makes `exportPictures` run once, so both routes to the dialog are tried with all
    // three formats.
    void exportPictures_data()
    {
        QTest::addColumn<bool>("allPanels"); // File menu, else panel 2's context menu
        // Carried as an int and cast back to the enumeration in the test; the same int is what
        // `findData` looks up in the format box.
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");

        QTest::newRow("four panels, PNG") << true << int(GraphExport::Format::Png) << QSize(1600, 1000);
        QTest::newRow("four panels, SVG") << true << int(GraphExport::Format::Svg) << QSize(1200, 800);
        // A default QSize is invalid, which tells the test to leave the size boxes alone; the PDF
        // is checked for its page size instead.
        QTest::newRow("four panels, PDF") << true << int(GraphExport::Format::Pdf) << QSize();
        QTest::newRow("one panel, PNG") << false << int(GraphExport::Format::Png) << QSize(640, 400);
        QTest::newRow("one panel, SVG") << false << int(GraphExport::Format::Svg) << QSize(800, 500);
        QTest::newRow("one panel, PDF") << false << int(GraphExport::Format::Pdf) << QSize();
    }

    void exportPictures()
    {
        QFETCH(bool, allPanels);
        QFETCH(int, format);
        QFETCH(QSize, size);

        auto window = openWindow();
        run(*window, {"5000", "10000"});
        // The base name carries the route and the format but no suffix, so the rows write
        // different files and the export has to add the suffix itself.
        const QString base = dir.filePath(QStringLiteral("picture%1%2").arg(allPanels).arg(format));

        QString dialogTitle;
        whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<ExportDialog *>(modal);
            if (!dialog) {
                // An unexpected dialog is closed and the title stays empty, so the test fails at
                // the check below instead of hanging.
                modal->close();
                return;
            }
            dialogTitle = dialog->windowTitle();
            dialog->formatBox->setCurrentIndex(dialog->formatBox->findData(format));
            dialog->fileEdit->setText(base);
            if (size.isValid()) {
                dialog->widthBox->setValue(size.width());
                dialog->heightBox->setValue(size.height());
            }
            dialog->buttons->button(QDialogButtonBox::Save)->click();
        });
        if (allPanels)
            actionNamed(*window, "Export Graphs...")->trigger();
        else
            triggerContextEntry(graphOf(*window, 2), "Export Graph...");
        // The context menu entry is triggered from a queued call, so on that route the dialog may
        // open only while this line runs the event loop.
        QTRY_VERIFY(!dialogTitle.isEmpty());
        QCOMPARE(dialogTitle, allPanels ? QString("Export Graphs") : QString("Export Graph"));

        const QString fileName = GraphExport::withSuffix(base, GraphExport::Format(format));
        // Both ways of exporting confirm in the status bar.
        QTRY_VERIFY2(window->statusBar()->currentMessage().startsWith("Wrote "),
                     qPrintable(window->statusBar()->currentMessage()));
        QVERIFY2(window->statusBar()->currentMessage().contains(QFileInfo(fileName).fileName()),
                 qPrintable(window->statusBar()->currentMessage()));
        QFile file(fileName);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(fileName));
        const QByteArray bytes = file.readAll();

        switch (GraphExport::Format(format)) {
        case GraphExport::Format::Png: {
            QImage image;
            QVERIFY(image.loadFromData(bytes, "PNG"));
            QCOMPARE(image.size(), size);
            const QColor blue(0, 0, 0xff);
            const QRect top(0, 0, size.width(), size.height() / 2);
            const QRect bottom(0, size.height() / 2, size.width(), size.height() / 2);
            if (allPanels) {
                // Panels 1 and 2 ran: their spectra fill the upper cells.
                const QRect left(0, 0, size.width() / 2, size.height() / 2);
                const QRect right(size.width() / 2, 0, size.width() / 2, size.height() / 2);
                QVERIFY(colouredPixels(image, blue, left) > 100);
                QVERIFY(colouredPixels(image, blue, right) > 100);
                // Panels 3 and 4 had no temperature, so not one pure blue pixel may appear in the
                // lower half; this also rules out that colour for the frames and texts drawn
                // there.
                QCOMPARE(colouredPixels(image, blue, bottom), 0);
            } else {
                // The two halves together make up the whole picture, here 640 by 400, and only
                // their sum counts, as the single graph may fill it in any way.
                QVERIFY(colouredPixels(image, blue, top) + colouredPixels(image, blue, bottom) > 100);
            }
            break;
        }
        case GraphExport::Format::Svg: {
            QXmlStreamReader xml(bytes);
            QStringList texts;
            QString viewBox;
            // Collects each piece of text in the drawing, trimmed and without the whitespace
            // between elements, so the labels can be looked up as whole strings.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("svg"))
                    viewBox = xml.attributes().value("viewBox").toString();
                if (xml.isCharacters() && !xml.isWhitespace())
                    texts << xml.text().toString().trimmed();
            }
            // A parse error also ends the loop above, so without this check a file broken halfway
            // could pass with the texts read up to that point.
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QCOMPARE(viewBox, QString("0 0 %1 %2").arg(size.width()).arg(size.height()));
            QVERIFY2(texts.contains("Calculation for Temperature 2: 10000 K"), qPrintable(texts.join('|')));
            // Pictures are read away from the program: their axes are
            // always the detailed ones, titled.
            QVERIFY2(texts.contains("Wavelength [nm]") && texts.contains("Intensity"), qPrintable(texts.join('|')));
            // The single export is of panel 2, so the title of panel 1 has to be there in the
            // four-panel picture and missing from the other.
            QCOMPARE(texts.contains("Calculation for Temperature 1: 5000 K"), allPanels);
            break;
        }
        case GraphExport::Format::Pdf:
            QVERIFY(bytes.startsWith("%PDF-"));
            {
                // A4 landscape in points.
                const QRegularExpressionMatch box =
                    QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])").match(QString::fromLatin1(bytes));
                QVERIFY(box.hasMatch());
                // A4 is 297 by 210 mm; at 72 points to 25.4 mm that is 841.89 by 595.28 points,
                // which rounds to 842 by 595.
                QCOMPARE(qRound(box.captured(1).toDouble()), 842);
                QCOMPARE(qRound(box.captured(2).toDouble()), 595);
            }
            // Trimmed first, because a line break may follow the end marker.
            QVERIFY(bytes.trimmed().endsWith("%%EOF"));
            break;
        }
    }

    void exportFailureIsShown()
    {
        auto window = openWindow();
        run(*window, {"5000"});
        const QString fileName = dir.filePath("no-such-folder/graphs.png");
        // Handles the first of two dialogs: it enters a path in a folder that does not exist and
        // clicks Save, which brings up the warning while this handler is still running.
        whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<ExportDialog *>(modal);
            QVERIFY(dialog);
            dialog->fileEdit->setText(fileName);
            dialog->buttons->button(QDialogButtonBox::Save)->click();
        });
        BoxSeen warning;
        // The watch for the warning starts 50 ms later. Started at once, it could meet the export
        // dialog first and close it, as it closes any modal widget that is not a message box.
        QTimer::singleShot(50, [&] { answerBox(warning); });
        actionNamed(*window, "Export Graphs...")->trigger();
        // Read directly after the trigger, which works because the trigger returns only when the
        // dialog and the warning are both closed.
        QCOMPARE(warning.title, QString("Export Graphs"));
        QVERIFY2(warning.text.contains(fileName), qPrintable(warning.text));
        QVERIFY(!QFile::exists(fileName));
    }

    void spectraAsCsv()
    {
        auto window = openWindow();
        QString chosen;
        // The chooser stands in for the file dialog and reads `chosen` at each call, so assigning
        // a new name is enough to steer the next export.
        window->graphTools()->setFileChoosers({}, [&chosen](QWidget *, const QString &, const QString &) {
            return chosen;
        });
        QAction *exportCsv = actionNamed(*window, "Export Spectra as CSV...");

        // Nothing to write before a run.
        BoxSeen notice;
        answerBox(notice);
        chosen = dir.filePath("early.csv");
        exportCsv->trigger();
        QCOMPARE(notice.text, QString("No panel shows a spectrum yet: run a simulation first."));
        QVERIFY(!QFile::exists(chosen));

        // Panels 1 and 3 share the pixel axis: one table, suffix added.
        run(*window, {"5000", "", "12000"});
        chosen = dir.filePath("shared");
        exportCsv->trigger();
        const QStringList shared = readLines(chosen + ".csv");
        const Graph *panel1 = graphOf(*window, 1);
        const Graph *panel3 = graphOf(*window, 3);
        // One header line and one row for each pixel.
        QCOMPARE(shared.size(), panel1->pointCount() + 1);
        QCOMPARE(shared.first(), QString("wavelength_nm,panel1_5000K,panel3_12000K"));
        // The expected numbers come from the spectrum files of the run, so the table is checked
        // against a source other than the graph.
        const SpectrumFile::Data file1 = SpectrumFile::read(window->calculationPanel(1)->simulation().spectrumFile);
        const SpectrumFile::Data file3 = SpectrumFile::read(window->calculationPanel(3)->simulation().spectrumFile);
        // Checks the first, middle and last pixel. The header takes index 0, so row n is found at
        // n + 1: with 401 points, rows 0, 200 and 400 are entries 1, 201 and 401.
        for (int row : {0, panel1->pointCount() / 2, panel1->pointCount() - 1}) {
            const QStringList cells = shared[row + 1].split(',');
            QCOMPARE(cells.size(), 3);
            QCOMPARE(cells[0].toDouble(), file1.x[row]);
            QCOMPARE(cells[1].toDouble(), file1.y[row]);
            QCOMPARE(cells[2].toDouble(), file3.y[row]);
        }

        // A narrower run of panel 1 alone leaves panel 3 on the old axis: one
        // file per panel.
        window->settingsForm()->endingEdit->setText("755");
        // This clears the field of panel 3, whose 12000 K spectrum stays on 745 to 765 while panel
        // 1 now ends at 755.
        run(*window, {"6000"});
        chosen = dir.filePath("apart.csv");
        exportCsv->trigger();
        // With separate files the chosen name serves only as a stem: apart.csv becomes
        // apart_panel1_6000K.csv and apart_panel3_12000K.csv, and no file has the plain name.
        QVERIFY(!QFile::exists(chosen));
        const QStringList first = readLines(dir.filePath("apart_panel1_6000K.csv"));
        const QStringList third = readLines(dir.filePath("apart_panel3_12000K.csv"));
        QCOMPARE(first.first(), QString("wavelength_nm,panel1_6000K"));
        QCOMPARE(third.first(), QString("wavelength_nm,panel3_12000K"));
        QCOMPARE(first.size(), graphOf(*window, 1)->pointCount() + 1);
        QCOMPARE(third.size(), panel3->pointCount() + 1);
        QVERIFY(first.size() < third.size());
        QVERIFY(window->debugPanel()->toPlainText().contains("apart_panel3_12000K.csv"));
    }

    void readoutInStatusBar()
    {
        auto window = openWindow();
        run(*window, {"5000", "9000"});

        // Used for graphs in three different windows, all of which must report to the main
        // window's status bar. A QVERIFY that fails in here leaves only the lambda, but the
        // failure is still recorded.
        const auto verifyReadout = [&window](Graph *graph) {
            QVERIFY(graph->isPlotted());
            const QRectF area = graph->plotArea();
            // A quarter of the way across and half way up.
            const QPoint inside(qRound(area.left() + area.width() / 4), qRound(area.top() + area.height() / 2));
            pointAt(graph, inside);
            // Linear between the edges of the plot area. With a left edge at 100, a width of 400
            // and an axis from 745 to 765, pixel 200 gives 745 + 100 / 400 * 20 = 750. The
            // intensity is counted down from `yMax`, since screen rows grow downwards.
            const double wavelength =
                graph->xMin + (inside.x() - area.left()) / area.width() * (graph->xMax - graph->xMin);
            const double intensity =
                graph->yMax - (inside.y() - area.top()) / area.height() * (graph->yMax - graph->yMin);
            QCOMPARE(window->statusBar()->currentMessage(),
                     QString("λ = %1 nm   I = %2").arg(wavelength, 0, 'f', 2).arg(intensity, 0, 'e', 3));

            pointAt(graph, QPoint(5, 5)); // outside the plot area
            QCOMPARE(window->statusBar()->currentMessage(), QString());
            // Brings the readout back first, as the leave event could not be shown to clear a
            // message that is already empty.
            pointAt(graph, inside);
            QVERIFY(!window->statusBar()->currentMessage().isEmpty());
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(graph, &leave);
            QCOMPARE(window->statusBar()->currentMessage(), QString());
        };
        verifyReadout(graphOf(*window, 1));

        // A dialog opening over a graph takes the pointer without a leave
        // event; the readout must not stay behind.
        Graph *first = graphOf(*window, 1);
        pointAt(first, first->plotArea().center().toPoint());
        QVERIFY(!window->statusBar()->currentMessage().isEmpty());
        actionNamed(*window, "Fit Measured Spectrum...")->trigger();
        QVERIFY(window->fitDialog());
        // The loss of the pointer is delivered through the event loop, so the readout is checked
        // only after the dialog has become active.
        QVERIFY(QTest::qWaitForWindowActive(window->fitDialog()));
        QCOMPARE(window->statusBar()->currentMessage(), QString());
        window->fitDialog()->close();

        // A shift window is a window of its own; its graphs report here too.
        emit window->calculationPanel(1)->shiftSignal(1, -1, -1, -1, -1);
        // The signal is emitted by hand in place of the panel's own controls, and its handler has
        // to have run by the time `emit` returns.
        QCOMPARE(window->shiftWindows().size(), std::size_t(1));
        QMdiArea *shifts = window->shiftWindows().front();
        const QList<Graph *> shiftGraphs = shifts->findChildren<Graph *>();
        QCOMPARE(shiftGraphs.size(), 6);
        verifyReadout(shiftGraphs.first());
        shifts->close();

        // The comparison window reports to the main window's status bar too.
        actionNamed(*window, "Compare Temperatures")->trigger();
        QWidget *comparison = window->graphTools()->comparisonWindow();
        QVERIFY(comparison);
        QVERIFY(QTest::qWaitForWindowExposed(comparison));
        verifyReadout(window->graphTools()->comparisonGraph()->graph);
    }

    void compareTemperatures()
    {
        auto window = openWindow();
        QAction *compare = actionNamed(*window, "Compare Temperatures");
        BoxSeen notice;
        answerBox(notice);
        compare->trigger();
        QCOMPARE(notice.text, QString("No panel shows a spectrum yet: run a simulation first."));
        // Without a spectrum no window may be created, not even a hidden one.
        QVERIFY(!window->graphTools()->comparisonWindow());

        run(*window, {"4000", "", "8000", "16000"});
        compare->trigger();
        QWidget *comparison = window->graphTools()->comparisonWindow();
        QVERIFY(comparison && comparison->isVisible());
        QCOMPARE(comparison->windowTitle(), QString("Compare Temperatures"));
        QVERIFY(QTest::qWaitForWindowExposed(comparison));
        CompareGraph *frame = window->graphTools()->comparisonGraph();
        Graph *graph = frame->graph;
        QVERIFY(graph->isPlotted());

        // Each panel keeps its documented colour whichever panels ran:
        // 1 blue, 2 red, 3 green, 4 orange.
        const QMap<int, QColor> documentedColour{{1, QColor(0x00, 0x00, 0xff)},
                                                 {2, QColor(0xdd, 0x00, 0x00)},
                                                 {3, QColor(0x00, 0x96, 0x00)},
                                                 {4, QColor(0xe0, 0x80, 0x00)}};
        // `labels` and `panels` run in parallel. The curves come in panel order with the empty
        // panels left out, so the index is not the panel number: after the run above, curve 1
        // belongs to panel 3 and has to be green, not red.
        const auto verifyCurves = [&](const QStringList &labels, const QList<int> &panels) {
            const std::vector<PlotCurve> &curves = graph->extraCurves();
            QCOMPARE(int(curves.size()), labels.size());
            for (int i = 0; i < labels.size(); ++i) {
                QCOMPARE(curves[i].label, labels[i]);
                QCOMPARE(curves[i].x, graphOf(*window, panels[i])->xData());
                QCOMPARE(curves[i].colour, documentedColour[panels[i]]);
            }
        };
        verifyCurves({"Panel 1: 4000 K", "Panel 3: 8000 K", "Panel 4: 16000 K"}, {1, 3, 4});
        QCOMPARE(graph->extraCurves()[1].y, graphOf(*window, 3)->yData());

        // The full view holds every spectrum; zooming and back works as elsewhere.
        double highest = 0;
        for (int number : {1, 3, 4})
            for (double y : graphOf(*window, number)->yData())
                highest = std::max(highest, y);
        // The upper limit is the highest value among all the panels, so no curve is cut off,
        // whichever panel it comes from.
        QCOMPARE(graph->yMax, highest);
        QCOMPARE(graph->xMin, graphOf(*window, 1)->xData().front());
        frame->setLimits(750, 752, -1, -1);
        QCOMPARE(graph->xMax, 752.0);
        // Goes through the graph's own context menu, whose entry is triggered by a queued call;
        // the next check therefore retries until the limits have changed.
        triggerContextEntry(graph, "Zoom Original");
        QTRY_COMPARE(graph->xMax, graphOf(*window, 1)->xMax);
        QCOMPARE(graph->yMax, highest);

        // Normalising keeps the wavelengths looked at.
        frame->setLimits(750, 752, -1, -1);
        frame->normaliseBox->setChecked(true);
        // Each curve is divided by its own maximum, so every one of them peaks at 1, not just the
        // highest.
        for (const PlotCurve &curve : graph->extraCurves())
            QCOMPARE(*std::max_element(curve.y.begin(), curve.y.end()), 1.0);
        QCOMPARE(graph->xMin, 750.0);
        QCOMPARE(graph->xMax, 752.0);
        QCOMPARE(graph->yMax, 1.0);
        QVERIFY(frame->captionText().contains("normalised"));

        // A new run shows up in the open window.
        run(*window, {"4000", "20000"});
        verifyCurves({"Panel 1: 4000 K", "Panel 2: 20000 K", "Panel 3: 8000 K", "Panel 4: 16000 K"}, {1, 2, 3, 4});
    }

    void measuredOverlay()
    {
        auto window = openWindow();
        QString chosen;
        // Only the chooser for opening is replaced; the one for saving is left empty because this
        // test saves nothing.
        window->graphTools()->setFileChoosers([&chosen](QWidget *, const QString &, const QString &) { return chosen; },
                                              {});
        QAction *open = actionNamed(*window, "Open Measured Spectrum...");
        QAction *close = actionNamed(*window, "Close Measured Spectrum");
        QVERIFY(!close->isEnabled());

        run(*window, {"5000", "11000"});
        Graph *first = graphOf(*window, 1);
        Graph *second = graphOf(*window, 2);
        const double firstYMax = first->yMax;

        // Panel 1's spectrum as a spectrometer with gain 1e-12 and a dark
        // level of 300 counts would record it, on every other pixel.
        const double gain = 1e-12;
        const double dark = 300;
        QByteArray text = "# wavelength_nm;counts\n";
        // Seventeen significant digits bring a double back exactly. With a step of 2, point i of
        // the file belongs to pixel 2 * i of the panel, an index used in the checks below.
        for (std::size_t i = 0; i < first->xData().size(); i += 2)
            text += QByteArray::number(first->xData()[i], 'g', 17) + ";"
                    + QByteArray::number(first->yData()[i] * gain + dark, 'g', 17) + "\n";
        chosen = dir.filePath("measured.csv");
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closed before the command runs, so that the reader finds the complete file and not a
        // part still held in the buffer.
        file.close();

        open->trigger();
        QVERIFY(close->isEnabled());
        // Scaled back onto its own source, the overlay reaches no higher than the panel's curve,
        // so the axis must not move.
        QCOMPARE(first->yMax, firstYMax);
        for (int number : {1, 2}) {
            const std::vector<PlotCurve> &curves = graphOf(*window, number)->extraCurves();
            QCOMPARE(curves.size(), std::size_t(1));
            QCOMPARE(curves[0].label, QString("Measured (measured.csv)"));
            QCOMPARE(curves[0].colour, QColor(0xdd, 0, 0));
        }
        // Panels without a spectrum have nothing to scale the measurement to, so they get no
        // overlay.
        for (int number : {3, 4})
            QVERIFY(graphOf(*window, number)->extraCurves().empty());

        // On panel 1 the scaling undoes gain and dark level exactly.
        const PlotCurve &onFirst = first->extraCurves()[0];
        // Undoing the gain and dark level means y = 1e12 * counts - 3e14. Doubles near 300 lie
        // about 6e-14 apart, which becomes about 0.06 after scaling, so the comparison allows an
        // error relative to the highest value instead of asking for equality.
        for (std::size_t i = 0; i < onFirst.y.size(); ++i)
            QVERIFY(std::abs(onFirst.y[i] - first->yData()[2 * i]) <= 1e-9 * firstYMax);

        // On panel 2 the residual is orthogonal to a constant and to the
        // measured values: the least-squares conditions.
        const PlotCurve &onSecond = second->extraCurves()[0];
        double sumResidual = 0;
        double sumResidualTimesMeasured = 0;
        double scale = 0;
        for (std::size_t i = 0; i < onSecond.y.size(); ++i) {
            const double residual = onSecond.y[i] - second->yData()[2 * i];
            // Worked out again from panel 1 just as it was written to the file, because the
            // overlay holds only the scaled values.
            const double measured = first->yData()[2 * i] * gain + dark;
            sumResidual += residual;
            sumResidualTimesMeasured += residual * measured;
            // Adds up products of the same size as those in the sum of residuals, without their
            // cancelling, to give the tolerance below something to be relative to.
            scale += std::abs(second->yData()[2 * i]) * measured;
        }
        QVERIFY(std::abs(sumResidual) <= 1e-9 * second->yMax * onSecond.y.size());
        QVERIFY(std::abs(sumResidualTimesMeasured) <= 1e-9 * scale);

        close->trigger();
        QVERIFY(!close->isEnabled());
        for (int number = 1; number <= 4; ++number)
            QVERIFY(graphOf(*window, number)->extraCurves().empty());

        // A file the reader refuses: a warning naming it, and the log.
        chosen = dir.filePath("broken.csv");
        QFile broken(chosen);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The third wavelength, 700.5, steps back behind 701, and this is what the reader refuses.
        broken.write("700;1\n701;2\n700.5;3\n");
        broken.close();
        BoxSeen warning;
        answerBox(warning);
        open->trigger();
        QCOMPARE(warning.title, QString("Open Measured Spectrum"));
        QVERIFY2(warning.text.contains("broken.csv"), qPrintable(warning.text));
        QVERIFY(window->debugPanel()->toPlainText().contains(warning.text));
        // A refused file leaves no trace: nothing to close and no curve on the panel.
        QVERIFY(!close->isEnabled());
        QVERIFY(first->extraCurves().empty());
    }

    // An overlay needs two points, not the ten of a fit, and its peaks
    // stay in view, also after the full view is restored.
    void overlayOfAShortFileStaysInView()
    {
        auto window = openWindow();
        QString chosen;
        window->graphTools()->setFileChoosers([&chosen](QWidget *, const QString &, const QString &) { return chosen; },
                                              {});
        QAction *open = actionNamed(*window, "Open Measured Spectrum...");
        run(*window, {"5000"});
        Graph *first = graphOf(*window, 1);

        // Panel 1's own spectrum on every other pixel, with one point
        // measured at three times the panel's highest value.
        const auto peak = std::max_element(first->yData().begin(), first->yData().end());
        // Clears the lowest bit, so a peak at pixel 101 gives 100. Only even pixels are written to
        // the file, and an odd index would never be met in the loop, leaving the spike out.
        const std::size_t spikeAt = std::size_t(peak - first->yData().begin()) & ~std::size_t(1);
        QByteArray text;
        for (std::size_t i = 0; i < first->xData().size(); i += 2)
            text += QByteArray::number(first->xData()[i], 'g', 17) + ","
                    + QByteArray::number(i == spikeAt ? 3 * *peak : first->yData()[i], 'g', 17) + "\n";
        chosen = dir.filePath("spiked.csv");
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        open->trigger();
        QCOMPARE(first->extraCurves().size(), std::size_t(1));
        const std::vector<double> &overlay = first->extraCurves()[0].y;
        const double overlayTop = *std::max_element(overlay.begin(), overlay.end());
        QVERIFY(overlayTop > *peak);
        // Room above the spike: a peak that touches the frame looks cut off.
        QVERIFY2(first->yMax > overlayTop + 0.02 * (overlayTop - first->yMin),
                 qPrintable(QString("%1 vs %2").arg(first->yMax).arg(overlayTop)));
        // The full view has to take in the overlay as well, not only the panel's own spectrum.
        first->restoreOriginal();
        QVERIFY(first->yMax > overlayTop + 0.02 * (overlayTop - first->yMin));

        chosen = dir.filePath("five.csv");
        QFile five(chosen);
        QVERIFY(five.open(QIODevice::WriteOnly));
        five.write("# wavelength,counts\n750,10\n752,40\n754,20\n756,30\n758,15\n");
        five.close();
        BoxSeen warning;
        // No box is expected, but the watch runs all the same: an unexpected one would be answered
        // and recorded instead of blocking the test, and the empty text below would fail.
        answerBox(warning);
        open->trigger();
        QTest::qWait(50);
        QCOMPARE(warning.text, QString());
        // Still one curve, so the new file has replaced the previous overlay instead of being
        // added to it.
        QCOMPARE(first->extraCurves().size(), std::size_t(1));
        QCOMPARE(first->extraCurves()[0].label, QString("Measured (five.csv)"));
        QCOMPARE(first->extraCurves()[0].x.size(), std::size_t(5));
    }

    // A run after a zoom shows the new spectrum whole on both axes, the
    // overlay scaled to it included, not the old run's intensities.
    void newRunShowsTheNewExtent()
    {
        auto window = openWindow();
        QString chosen = dir.filePath("overlay.csv");
        window->graphTools()->setFileChoosers([&chosen](QWidget *, const QString &, const QString &) { return chosen; },
                                              {});
        run(*window, {"9000"});
        Graph *first = graphOf(*window, 1);
        QByteArray text;
        for (std::size_t i = 0; i < first->xData().size(); ++i)
            text += QByteArray::number(first->xData()[i], 'g', 17) + ","
                    + QByteArray::number(first->yData()[i] * 1e-9 + 50, 'g', 17) + "\n";
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        actionNamed(*window, "Open Measured Spectrum...")->trigger();
        const double hotTop = first->yMax;
        // Leaves both axes far from the full view, with the upper limit at twice the old top, so
        // limits kept from the old run would fail the checks below.
        window->calculationPanel(1)->setLimits(750, 752, 0, 2 * hotTop);

        // Ten times the width: every line's peak a tenth or less as high.
        window->settingsForm()->gaussianEdit->setText("0.5");
        run(*window, {"9000"});
        const double dataTop = *std::max_element(first->yData().begin(), first->yData().end());
        // Widened lines can overlap and add up, so the bound is a fifth of the old top and not the
        // tenth that holds for a single line.
        QVERIFY(dataTop < hotTop / 5);
        QCOMPARE(first->xMin, first->xData().front());
        QCOMPARE(first->xMax, first->xData().back());
        QCOMPARE(first->extraCurves().size(), std::size_t(1));
        const std::vector<double> &overlay = first->extraCurves()[0].y;
        // The file still has the narrow peaks of the first run, so after scaling to the flatter
        // spectrum the overlay may rise above the data; the higher of the two decides.
        const double top = std::max(dataTop, *std::max_element(overlay.begin(), overlay.end()));
        // The limit must not fall below the top nor pass it by more than 5 percent of the height:
        // from 0 with a top of 200, it has to lie between 200 and 210.
        QVERIFY2(first->yMax >= top && first->yMax <= top + 0.05 * (top - first->yMin),
                 qPrintable(QString("y to %1, data to %2").arg(first->yMax).arg(top)));
    }

    // What the overlay cannot show, and why, stays in the status bar.
    void overlayNoticesSayWhatIsNotShown()
    {
        auto window = openWindow();
        GraphTools *tools = window->graphTools();
        QString chosen;
        tools->setFileChoosers([&chosen](QWidget *, const QString &, const QString &) { return chosen; }, {});
        run(*window, {"6000"});
        Graph *first = graphOf(*window, 1);
        QVERIFY(tools->overlayNotice->isHidden());

        // Panel 1's spectrum turned upside down.
        QByteArray inverted;
        // The counts fall where the spectrum rises, so a plain least-squares fit would give a
        // negative factor, about -1e10, and would draw the measurement turned over.
        for (std::size_t i = 0; i < first->xData().size(); ++i)
            inverted += QByteArray::number(first->xData()[i], 'g', 17) + ","
                        + QByteArray::number(1e6 - first->yData()[i] * 1e-10, 'g', 17) + "\n";
        chosen = dir.filePath("inverted.csv");
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(inverted);
        file.close();
        actionNamed(*window, "Open Measured Spectrum...")->trigger();
        QVERIFY(tools->overlayNotice->isVisible());
        QVERIFY2(tools->overlayNotice->text().contains("negative") && tools->overlayNotice->text().contains("panel 1"),
                 qPrintable(tools->overlayNotice->text()));
        // Drawn upright: the higher the count, the higher the point.
        const std::vector<double> &drawn = first->extraCurves()[0].y;
        const MeasuredSpectrum::Spectrum *measured = tools->measuredSpectrum();
        QCOMPARE(drawn.size(), measured->y.size());
        const auto highest = std::max_element(measured->y.begin(), measured->y.end());
        const auto lowest = std::min_element(measured->y.begin(), measured->y.end());
        // Finds the positions of the highest and lowest count and compares the drawn values there.
        // This needs the drawn curve to have one point for each measured one, which the size check
        // above ensures.
        QVERIFY(drawn[std::size_t(highest - measured->y.begin())] > drawn[std::size_t(lowest - measured->y.begin())]);

        // A response that stops short of the panel's wavelengths: the
        // overlay shrinks to what it covers, which lies outside panel 1.
        QByteArray wide;
        // Reaches past panel 1 on both sides. Adding 0.05 again and again gathers rounding errors,
        // which printing with two decimals removes from the file.
        for (double x = 735; x <= 770; x += 0.05)
            wide += QByteArray::number(x, 'f', 2) + ",1000\n";
        chosen = dir.filePath("wide.csv");
        QFile wideFile(chosen);
        QVERIFY(wideFile.open(QIODevice::WriteOnly));
        wideFile.write(wide);
        wideFile.close();
        actionNamed(*window, "Open Measured Spectrum...")->trigger();
        // Opening another file also clears the notice that belonged to the previous one.
        QVERIFY(tools->overlayNotice->isHidden());
        QFile response(dir.filePath("short-response.csv"));
        QVERIFY(response.open(QIODevice::WriteOnly));
        // The response ends at 744. Together with a measurement from 735 to 770 that leaves 735 to
        // 744, all of it below the 745 at which panel 1 begins, so no point is left to draw.
        response.write("700,1\n744,1\n");
        response.close();
        // Takes effect on the measurement already open, without the file being opened again.
        tools->setResponseFile(response.fileName());
        QVERIFY(first->extraCurves().empty());
        const QString notice = tools->overlayNotice->text();
        QVERIFY(tools->overlayNotice->isVisible());
        QVERIFY2(notice.contains("short-response.csv") && notice.contains("not drawn on panel 1"), qPrintable(notice));
        // Takes the notice up to its first full stop followed by a space, so only its first
        // sentence has to appear in the log; the dot in the file name does not end it.
        QVERIFY(window->debugPanel()->toPlainText().contains(notice.section(". ", 0, 0)));

        actionNamed(*window, "Close Measured Spectrum")->trigger();
        QVERIFY(tools->overlayNotice->isHidden());
    }

    // The comparison stays above the main window, which lists it.
    void comparisonIsAToolWindowOfTheMainWindow()
    {
        auto window = openWindow();
        run(*window, {"5000"});
        actionNamed(*window, "Compare Temperatures")->trigger();
        QWidget *comparison = window->graphTools()->comparisonWindow();
        QVERIFY(comparison);
        // A tool window with a parent is kept above that parent by the window system, so both the
        // type and the parent are checked.
        QCOMPARE(comparison->windowType(), Qt::Tool);
        QCOMPARE(comparison->parentWidget(), static_cast<QWidget *>(window.get()));
        QVERIFY(window->graphTools()->comparisonGraph()->graph->detailedAxes());
        QMenu *windowMenu = nullptr;
        // The title is compared with its `&`, which marks the shortcut key and is part of the
        // action's text.
        for (QAction *action : window->menuBar()->actions())
            if (action->text() == "&Window")
                windowMenu = action->menu();
        QVERIFY(windowMenu);
        // Emitted by hand, so that entries put in when the menu opens are there without a popup
        // being shown.
        emit windowMenu->aboutToShow();
        QVERIFY(actionNamed(*windowMenu, "Compare Temperatures"));
        int listed = 0;
        // Each comparison adds 1 when it is true, which counts the entries with this text.
        for (QAction *action : windowMenu->actions())
            listed += action->text() == "Compare Temperatures";
        // The command that opens it, and the open window itself.
        QCOMPARE(listed, 2);
    }
};

// Supplies the `main` function with a QApplication, which the widgets need. The class with
// Q_OBJECT is defined in a source file, so its generated code has to be included after it.
QTEST_MAIN(GraphToolsTest)
#include "test_graph_tools.moc"
