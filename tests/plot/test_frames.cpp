/*
 * Tests the frames around a graph: the tool row, the buttons, the context menu and the signals
 * passed on from the graph. Each test builds a shown SpectraGraph or ShiftGraph whose program
 * launcher only records calls, then acts on it by clicks or method calls and checks the graph's
 * limits, the signals or the recorded launches. Most operations need a plotted graph, so a file is
 * loaded first, except where the test is about the state before plotting.
 */
#include "DataGraph.h"
#include "Graph.h"
#include "PlotTestSupport.h"
#include "ShiftGraph.h"
#include "SpectraGraph.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace {

struct Launch
{
    QString program;
    QStringList arguments;
};

// A frame that records the programs it would start instead of starting them.
template <typename Frame>
std::unique_ptr<Frame> shownFrame(std::vector<Launch> &launches)
{
    auto frame = std::make_unique<Frame>(nullptr);
    // The launcher keeps a reference, so the vector must outlive the frame. Returning true reports
    // a successful start.
    frame->setProgramLauncher([&launches](const QString &program, const QStringList &arguments) {
        launches.push_back({program, arguments});
        return true;
    });
    frame->resize(500, 400);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get()))
        qFatal("frame window not exposed");
    return frame;
}

// A copy of what an action showed, so the tests can check it after the menu has closed.
struct MenuEntry
{
    QString text;
    bool enabled;
};

// Right-clicks the frame's graph and returns the entries of the menu that
// opens; the entry named triggerText (if any) is triggered, then the menu is
// closed so the test never waits on it.
std::vector<MenuEntry> rightClickMenu(DataGraph &frame, const QString &triggerText = {})
{
    std::vector<MenuEntry> entries;
    // The timer must run before the event is sent: while the menu is open, sendEvent() does not
    // return, and only a timer firing inside the menu's own event loop can reach it.
    auto *poll = new QTimer(&frame);
    int attempts = 0;
    QObject::connect(poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Gives up after 200 tries of 10 ms, about two seconds. The entries then stay empty, which
        // the callers' size checks report.
        if (!menu && ++attempts < 200)
            return;
        // Stopped before any action is triggered, so the handler cannot run again while one is
        // being handled.
        poll->stop();
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // Recorded before triggering, so the entry shows the state in which the menu opened.
            entries.push_back({action->text(), action->isEnabled()});
            if (action->text() == triggerText)
                action->trigger();
        }
        menu->close();
    });
    poll->start(10);
    const QPoint position(60, 60);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, frame.graph->mapToGlobal(position));
    QApplication::sendEvent(frame.graph, &event);
    // The timer's handler refers to local variables, so it must be gone before this function
    // returns.
    delete poll;
    return entries;
}

// Spacings and stretches hold no widget and appear as null entries, which lets the tests check
// their positions too.
QList<QWidget *> toolRowWidgets(const DataGraph &frame)
{
    QList<QWidget *> widgets;
    for (int i = 0; i < frame.toolLayout->count(); ++i)
        widgets << frame.toolLayout->itemAt(i)->widget();
    return widgets;
}

} // namespace

class TestFrames : public QObject
{
    Q_OBJECT

private slots:
    void toolRowOrder();
    void addToolWidgetGoesBeforeStretch();
    void zoomButtonSwitchesZoomMode();
    void operationsIgnoredBeforePlotting();
    void setLimitsReachesPlottedGraph();
    void showShiftsSendsZoomedLimits();
    void dimensionsButtonRestoresView();
    void displayDataPointsStartsEditorPerClick();
    void graphLinesAreRelayed();
    void contextMenu_data();
    void contextMenu();

private:
    QTemporaryDir dir;
    // Shared by all the tests and never emptied by shownFrame(), so a test that checks launches
    // clears it first. As a member it also outlives each test's frame, whose launcher refers to
    // it.
    std::vector<Launch> launches;
};

void TestFrames::toolRowOrder()
{
    auto frame = shownFrame<SpectraGraph>(launches);
    const QList<QWidget *> widgets = toolRowWidgets(*frame);
    // The nulls are the 25 pixel spacing at 0, the 10 pixel spacing at 4 and the stretch at 6.
    const QList<QWidget *> expected{nullptr, frame->zoomButton, frame->dimensionsButton,
                                    frame->dataPointsButton, nullptr, frame->shiftButton, nullptr};
    QCOMPARE(widgets, expected);
    QCOMPARE(frame->toolLayout->itemAt(0)->sizeHint().width(), 25);
    QCOMPARE(frame->toolLayout->itemAt(4)->sizeHint().width(), 10);
    QCOMPARE(frame->toolLayout->stretch(6), 1);

    QVERIFY(frame->zoomButton->isCheckable());
    QCOMPARE(frame->zoomButton->toolTip(), QString("Zoom In"));
    QCOMPARE(frame->dimensionsButton->toolTip(), QString("Original Dimensions"));
    QCOMPARE(frame->dataPointsButton->toolTip(), QString("Show Data Points"));
    QCOMPARE(frame->shiftButton->toolTip(), QString("Show Shifts"));
    for (QToolButton *button : frame->findChildren<QToolButton *>()) {
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->text().isEmpty());
    }

    auto shiftFrame = shownFrame<ShiftGraph>(launches);
    // The extra parentheses keep the commas in the braces from being read as further macro
    // arguments. Without a shift button the row has six items, and the stretch is at index 5.
    QCOMPARE(toolRowWidgets(*shiftFrame),
             (QList<QWidget *>{nullptr, shiftFrame->zoomButton, shiftFrame->dimensionsButton,
                               shiftFrame->dataPointsButton, nullptr, nullptr}));
}

void TestFrames::addToolWidgetGoesBeforeStretch()
{
    auto frame = shownFrame<ShiftGraph>(launches);
    // Declared after the frame so that it is destroyed first. Adding it to the layout makes it a
    // child of the frame, which would otherwise try to delete an object on the stack.
    QToolButton extra;
    frame->addToolWidget(&extra);
    const QList<QWidget *> widgets = toolRowWidgets(*frame);
    QCOMPARE(widgets.size(), 7);
    // The new widget takes index 5, where the stretch was, and pushes the stretch to 6.
    QCOMPARE(widgets.at(5), &extra);
    QCOMPARE(frame->toolLayout->stretch(6), 1);
}

void TestFrames::zoomButtonSwitchesZoomMode()
{
    auto frame = shownFrame<SpectraGraph>(launches);
    QTest::mouseClick(frame->zoomButton, Qt::LeftButton);
    QVERIFY(frame->graph->zoomEnabled);
    QCOMPARE(frame->graph->cursor().shape(), Qt::CrossCursor);

    // The button is checkable, so the second click unchecks it and must bring back both the mode
    // and the cursor.
    QTest::mouseClick(frame->zoomButton, Qt::LeftButton);
    QVERIFY(!frame->graph->zoomEnabled);
    QCOMPARE(frame->graph->cursor().shape(), Qt::ArrowCursor);
}

void TestFrames::operationsIgnoredBeforePlotting()
{
    // Drops launches left by earlier tests, so the final check sees only this one.
    launches.clear();
    auto frame = shownFrame<SpectraGraph>(launches);
    QSignalSpy shifts(frame.get(), &SpectraGraph::shiftSignal);
    QSignalSpy log(frame.get(), &DataGraph::debugPanel);

    frame->setLimits(1, 2, 3, 4);
    QTest::mouseClick(frame->shiftButton, Qt::LeftButton);
    QTest::mouseClick(frame->dataPointsButton, Qt::LeftButton);
    QTest::mouseClick(frame->dimensionsButton, Qt::LeftButton);

    // Still 0 rather than the 2 and 4 passed to setLimits(), so the call had no effect before
    // plotting.
    QCOMPARE(frame->graph->xMax, 0.0);
    QCOMPARE(frame->graph->yMax, 0.0);
    QCOMPARE(shifts.count(), 0);
    QCOMPARE(log.count(), 0);
    QVERIFY(launches.empty());
}

void TestFrames::setLimitsReachesPlottedGraph()
{
    auto frame = shownFrame<SpectraGraph>(launches);
    frame->loadFile(writeTextFile(dir, "limits.dat", spectrum300To800()));
    QVERIFY(frame->graph->isPlotted());

    // The order is x min, x max, y min, y max, and four different values reveal any swap.
    frame->setLimits(1, 2, 3, 4);
    QCOMPARE(frame->graph->xMin, 1.0);
    QCOMPARE(frame->graph->xMax, 2.0);
    QCOMPARE(frame->graph->yMin, 3.0);
    QCOMPARE(frame->graph->yMax, 4.0);
}

void TestFrames::showShiftsSendsZoomedLimits()
{
    auto frame = shownFrame<SpectraGraph>(launches);
    frame->loadFile(writeTextFile(dir, "shifts.dat", spectrum300To800()));
    // Limits that differ from the file's 300 to 800 and 0 to 10 show that the signal carries the
    // current view, not the full range.
    frame->setLimits(350, 360, 0.5, 2);
    QSignalSpy shifts(frame.get(), &SpectraGraph::shiftSignal);

    QTest::mouseClick(frame->shiftButton, Qt::LeftButton);

    QCOMPARE(shifts.count(), 1);
    const QList<QVariant> arguments = shifts.takeFirst();
    QCOMPARE(arguments.at(0).toDouble(), 350.0);
    QCOMPARE(arguments.at(1).toDouble(), 360.0);
    QCOMPARE(arguments.at(2).toDouble(), 0.5);
    QCOMPARE(arguments.at(3).toDouble(), 2.0);
}

void TestFrames::dimensionsButtonRestoresView()
{
    auto frame = shownFrame<ShiftGraph>(launches);
    frame->loadFile(writeTextFile(dir, "dimensions.dat", spectrum300To800()));
    // Moves all four limits away from the file's, so each one checked below must really have been
    // restored.
    frame->setLimits(400, 500, 1, 2);

    QTest::mouseClick(frame->dimensionsButton, Qt::LeftButton);
    QCOMPARE(frame->graph->xMin, 300.0);
    QCOMPARE(frame->graph->xMax, 800.0);
    QCOMPARE(frame->graph->yMin, 0.0);
    QCOMPARE(frame->graph->yMax, 10.0);
}

void TestFrames::displayDataPointsStartsEditorPerClick()
{
    launches.clear();
    auto frame = shownFrame<SpectraGraph>(launches);
    // Needed because the file is loaded by its bare name. The working directory belongs to the
    // whole process and stays changed, but the other tests load by the full path that
    // writeTextFile() returns.
    QDir::setCurrent(dir.path());
    // A run name that starts with a dash must not reach the opener as an option.
    writeTextFile(dir, "-run1_panel1_3000K.dat", spectrum300To800());
    frame->loadFile("-run1_panel1_3000K.dat");

    QTest::mouseClick(frame->dataPointsButton, Qt::LeftButton);
    QTest::mouseClick(frame->dataPointsButton, Qt::LeftButton);

    QCOMPARE(launches.size(), std::size_t(2));
    // An absolute path starts with its directory, so the leading dash of the name is no longer the
    // first character of the argument.
    const QString expectedPath = QDir(dir.path()).absoluteFilePath("-run1_panel1_3000K.dat");
    for (const Launch &launch : launches) {
#ifdef Q_OS_WIN
        QCOMPARE(launch.program, QString("notepad.exe"));
#else
        QCOMPARE(launch.program, QString("xdg-open"));
#endif
        QCOMPARE(launch.arguments, QStringList{expectedPath});
    }
}

// The spy listens to the frame, not the graph, so the line is counted only if the frame passes it
// on. The expected text matches the largest and smallest y in the file, 10 and 0.
void TestFrames::graphLinesAreRelayed()
{
    auto frame = shownFrame<SpectraGraph>(launches);
    QSignalSpy log(frame.get(), &DataGraph::debugPanel);
    frame->loadFile(writeTextFile(dir, "relay.dat", spectrum300To800()));
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.first().at(0).toString(), QString("10   0"));
}

void TestFrames::contextMenu_data()
{
    QTest::addColumn<bool>("shiftFrame");
    QTest::addColumn<QStringList>("texts");

    // Only the main panel offers the shifts, in line with its extra tool button.
    QTest::newRow("main panel") << false << QStringList{"Zoom Original", "Show Shifts", "Export Graph..."};
    QTest::newRow("shift panel") << true << QStringList{"Zoom Original", "Export Graph..."};
}

void TestFrames::contextMenu()
{
    QFETCH(bool, shiftFrame);
    QFETCH(QStringList, texts);

    std::unique_ptr<DataGraph> frame;
    if (shiftFrame)
        frame = shownFrame<ShiftGraph>(launches);
    else
        frame = shownFrame<SpectraGraph>(launches);

    // The first round runs before any data is loaded: the entries must be present, in order, and
    // all disabled.
    std::vector<MenuEntry> entries = rightClickMenu(*frame, "Zoom Original");
    QCOMPARE(int(entries.size()), texts.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].text, texts.at(int(i)));
        QVERIFY2(!entries[i].enabled, "entries are disabled before plotting");
    }

    frame->loadFile(writeTextFile(dir, "menu.dat", spectrum300To800()));
    // Zooms in first, so that triggering Zoom Original in the next menu has a visible effect on
    // the limits.
    frame->setLimits(400, 500, 1, 2);
    entries = rightClickMenu(*frame, "Zoom Original");
    QCOMPARE(int(entries.size()), texts.size());
    for (const MenuEntry &entry : entries)
        QVERIFY(entry.enabled);
    QCOMPARE(frame->graph->xMin, 300.0);
    QCOMPARE(frame->graph->xMax, 800.0);
    QCOMPARE(frame->graph->yMin, 0.0);
    QCOMPARE(frame->graph->yMax, 10.0);

    // The cast gives null for a ShiftGraph, which has no Show Shifts entry, so this part runs for
    // the main panel row only.
    if (auto *spectraFrame = qobject_cast<SpectraGraph *>(frame.get())) {
        QSignalSpy shifts(spectraFrame, &SpectraGraph::shiftSignal);
        rightClickMenu(*frame, "Show Shifts");
        QCOMPARE(shifts.count(), 1);
    }
}

// Creates the QApplication that widgets need before the test object runs. The .moc include has to
// follow the class, as it holds the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestFrames)
#include "test_frames.moc"
