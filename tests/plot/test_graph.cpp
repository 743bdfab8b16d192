/*
 * Checks how a Graph turns a two-column text file into curve points, axis labels and zoomed
 * ranges. A test usually takes a widget from shownGraph, loads spectrum300To800 from a temporary
 * file, acts through setLimits or mouse events, and then reads the limits, the computed points or
 * the text sent through debugPanel. Expected pixels are worked out for the 400 x 250 plot area at
 * (25, 10) that plotAreaFollowsWidgetSize pins down. Signal spies are attached after the set-up
 * steps, because loading and setLimits emit on debugPanel as well.
 */
#include "Graph.h"
#include "PlotTestSupport.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Keeps the order in which Graph::setLimits takes its arguments, so one row type serves for both
// arguments and results.
struct Limits
{
    double xMin, xMax, yMin, yMax;
};

Limits limitsOf(const Graph &graph)
{
    return {graph.xMin, graph.xMax, graph.yMin, graph.yMax};
}

// QCOMPARE gives doubles a relative tolerance, so an expected 0 is met only by an exact 0. By
// default a failed comparison returns from this helper alone; the calling test is marked as failed
// but runs on.
void verifyLimits(const Graph &graph, const Limits &expected)
{
    QCOMPARE(graph.xMin, expected.xMin);
    QCOMPARE(graph.xMax, expected.xMax);
    QCOMPARE(graph.yMin, expected.yMin);
    QCOMPARE(graph.yMax, expected.yMax);
}

// Collects the first argument of each emission in order, so comparing with a whole QStringList
// checks the number and order of messages too.
QStringList lines(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts << arguments.at(0).toString();
    return texts;
}

} // namespace

// QTest stores column values in QVariant, which needs Limits as a metatype. The macro specialises
// a global Qt template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Limits)

class TestGraph : public QObject
{
    Q_OBJECT

private slots:
    void plotAreaFollowsWidgetSize();
    // QTest runs a slot once for each row of the slot with the same name plus _data, so the two
    // names must stay in step.
    void mapping_data();
    void mapping();
    void flatYRangeDrawsOnMiddleLine();
    void labelsBeforeLoading();
    void labelsOfLoadedFile();
    void firstAndLastPointsAreNotDrawn();
    void rendersBlueCurveInsideFrame();
    void setLimits_data();
    void setLimits();
    void restoreOriginalAfterSeveralZooms();
    void restoreOriginalIgnoredBeforePlotting();
    void rubberBandZoom_data();
    void rubberBandZoom();
    void gesturesThatDoNotZoom_data();
    void gesturesThatDoNotZoom();
    void releaseBeforePlottingOnlyEndsDrag();
    void unusableFiles_data();
    void unusableFiles();
    void loadingReplacesZoomedView();
    void detailedAxesCanBeRead_data();
    void detailedAxesCanBeRead();
    void detailedAxesKeepZoomAndReadoutInStep();

private:
    // Shared by the tests of this class and deleted with the test object. Tests use different file
    // names to stay independent, and missing.dat must never be written here.
    QTemporaryDir dir;
};

// The margins are fixed and the area takes the rest: 500 - 35 = 465 wide and 300 - 35 = 265 high.
void TestGraph::plotAreaFollowsWidgetSize()
{
    auto graph = shownGraph();
    QCOMPARE(graph->plotArea(), QRectF(25, 10, 400, 250));
    graph->resize(500, 300);
    QCOMPARE(graph->plotArea(), QRectF(25, 10, 465, 265));
}

void TestGraph::mapping_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QPointF>("pixel");
    QTest::addColumn<bool>("invertible");

    // Limits x 0..100 and y 0..10 on a 400 x 250 area at (25, 10).
    QTest::newRow("lower corner") << 0.0 << 0.0 << QPointF(25, 260) << true;
    QTest::newRow("upper corner") << 100.0 << 10.0 << QPointF(425, 10) << true;
    // A quarter of the x range gives 25 + 0.25 * 400 = 125; y counts up from the bottom edge, 260
    // - 0.6 * 250 = 110.
    QTest::newRow("inside") << 25.0 << 6.0 << QPointF(125, 110) << true;
    // Clamping sends different y values to one edge pixel, so pixelToData cannot recover them and
    // these rows skip the way back.
    QTest::newRow("above yMax runs on top edge") << 50.0 << 20.0 << QPointF(225, 10) << false;
    QTest::newRow("below yMin runs on bottom edge") << 50.0 << -3.0 << QPointF(225, 260) << false;
}

void TestGraph::mapping()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QPointF, pixel);
    QFETCH(bool, invertible);

    auto graph = shownGraph();
    graph->setLimits(0, 100, 0, 10);
    QCOMPARE(graph->dataToPixel(x, y), pixel);
    if (invertible)
        QCOMPARE(graph->pixelToData(pixel), QPointF(x, y));
}

// Equal limits leave no span to divide by. The limit itself goes to the middle, 10 + 250 / 2 =
// 135, and other values go to the edge on their side.
void TestGraph::flatYRangeDrawsOnMiddleLine()
{
    auto graph = shownGraph();
    graph->setLimits(0, 100, 5, 5);
    QCOMPARE(graph->dataToPixel(50, 5).y(), 135.0);
    QCOMPARE(graph->dataToPixel(50, 6).y(), 10.0);
    QCOMPARE(graph->dataToPixel(50, 4).y(), 260.0);
}

void TestGraph::labelsBeforeLoading()
{
    auto graph = shownGraph();
    const std::vector<AxisLabel> labels = graph->axisLabels();
    QCOMPARE(labels.size(), std::size_t(7));
    for (const AxisLabel &label : labels)
        QCOMPARE(label.text, QString("0.0"));
}

// Two of 16 divisions span 2 * 500 / 16 = 62.5 nm, so the first tick reads 300 + 62.5 = 362.5. The
// two end labels come last in the list and carry no decimal.
void TestGraph::labelsOfLoadedFile()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "labels.dat", spectrum300To800()));

    const std::vector<AxisLabel> labels = graph->axisLabels();
    const QStringList expectedTexts{"362.5", "425.0", "487.5", "550.0", "612.5",
                                    "675.0", "737.5", "300",   "800"};
    // Ticks at every second of 16 grid divisions (25 px apart); the right end
    // label starts at W + 5; all share the baseline T + H + 15.
    const QList<int> expectedX{75, 125, 175, 225, 275, 325, 375, 25, 405};
    QCOMPARE(int(labels.size()), expectedTexts.size());
    for (int i = 0; i < expectedTexts.size(); ++i) {
        QCOMPARE(labels[i].text, expectedTexts[i]);
        QCOMPARE(labels[i].position, QPoint(expectedX[i], 275));
    }
}

// The curve starts in the corner instead of at the first sample and stops at 700 nm. For the peak,
// 25 + 200 / 500 * 400 = 185, and its y of 10 reaches the top row.
void TestGraph::firstAndLastPointsAreNotDrawn()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "ends.dat", spectrum300To800()));

    // From the bottom-left corner to the points at 400..700; 300 and 800 lie
    // on the range's ends.
    const std::vector<QPointF> expected{{25, 260}, {105, 260}, {185, 10}, {265, 160}, {345, 85}};
    QCOMPARE(graph->curvePoints(), expected);
}

void TestGraph::rendersBlueCurveInsideFrame()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "render.dat", spectrum300To800()));
    QVERIFY(graph->isPlotted());

    const QImage image = graph->grab().toImage();
    const QColor blue(0, 0, 255);
    int bluePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != blue)
                continue;
            ++bluePixels;
            QVERIFY2(x >= 25 && x <= 425 && y >= 10 && y <= 260,
                     qPrintable(QString("blue pixel outside the frame at %1,%2").arg(x).arg(y)));
        }
    }
    // The curve covers about 320 columns (x 25 to 345), so one pixel per column would not pass;
    // the steep parts must be drawn too.
    QVERIFY(bluePixels > 400);
    // The peak at 500 nm reaches the top edge.
    QCOMPARE(image.pixelColor(185, 10), blue);
    QCOMPARE(image.pixelColor(25, 100), QColor(0, 0, 0)); // left edge of the frame
    QCOMPARE(image.pixelColor(30, 20), QColor(255, 255, 255)); // plot area
}

// Each pair behaves as if sorted first; then a negative or non-finite value keeps the limit on its
// side. logLine holds yMax and then yMin after the call.
void TestGraph::setLimits_data()
{
    QTest::addColumn<Limits>("arguments");
    QTest::addColumn<Limits>("expected");
    QTest::addColumn<QString>("logLine");

    // The loaded file spans x 300..800 and y 0..10.
    QTest::newRow("reversed pairs are sorted") << Limits{700, 500, 0, 1} << Limits{500, 700, 0, 1} << "1   0";
    QTest::newRow("all negative keeps everything")
        << Limits{-1, -1, -1, -1} << Limits{300, 800, 0, 10} << "10   0";
    // Sorted, {500, -1} puts -1 on the lower side, which keeps 300, and makes 500 the upper limit
    // although it was passed as xMin.
    QTest::newRow("larger value goes to the upper bound")
        << Limits{500, -1, -1, -1} << Limits{300, 500, 0, 10} << "10   0";
    QTest::newRow("negative lower keeps xMin")
        << Limits{-1, 450, 2, -5} << Limits{300, 450, 0, 2} << "2   0";
    QTest::newRow("zero is a valid limit") << Limits{0, 600, 0, 2.5} << Limits{0, 600, 0, 2.5} << "2.5   0";
    // Infinity ranks above 450, so 450 becomes xMin and xMax stays 800. NaN also ends on the upper
    // side: 3 becomes yMin and yMax stays 10.
    QTest::newRow("values that are not finite keep their limit")
        << Limits{infinity, 450, notANumber, 3} << Limits{450, 800, 3, 10} << "10   3";
}

void TestGraph::setLimits()
{
    QFETCH(Limits, arguments);
    QFETCH(Limits, expected);
    QFETCH(QString, logLine);

    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "limits.dat", spectrum300To800()));
    QSignalSpy log(graph.get(), &Graph::debugPanel);

    graph->setLimits(arguments.xMin, arguments.xMax, arguments.yMin, arguments.yMax);

    verifyLimits(*graph, expected);
    QCOMPARE(lines(log), QStringList{logLine});
}

// Three zooms are stacked so that stepping back one view would not pass; restoreOriginal has to
// return to the range of the file.
void TestGraph::restoreOriginalAfterSeveralZooms()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "restore.dat", spectrum300To800()));
    const Limits original = limitsOf(*graph);

    graph->setLimits(350, 700, 1, 9);
    graph->setLimits(400, 500, 2, 3);
    graph->zoomEnabled = true;
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(graph.get(), QPoint(300, 200));
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, QPoint(300, 200));
    // Proves that the drag zoomed: pixel 300 stands for 400 + 275 / 400 * 100 = 468.75.
    QVERIFY(graph->xMax < 500);

    QSignalSpy log(graph.get(), &Graph::debugPanel);
    graph->restoreOriginal();
    verifyLimits(*graph, original);
    QCOMPARE(lines(log), QStringList{"10   0"});
}

void TestGraph::restoreOriginalIgnoredBeforePlotting()
{
    // A loaded graph that was never shown does not count as plotted. setLimits still works in that
    // state, while restoreOriginal neither changes the limits nor emits.
    Graph hidden(nullptr);
    hidden.loadFile(writeTextFile(dir, "hidden.dat", spectrum300To800()));
    QVERIFY(!hidden.isPlotted());
    hidden.setLimits(400, 500, 1, 2);

    QSignalSpy log(&hidden, &Graph::debugPanel);
    hidden.restoreOriginal();
    verifyLimits(hidden, Limits{400, 500, 1, 2});
    QCOMPARE(log.count(), 0);
}

// A path is the press point followed by the moves, with the release at its last point. Both
// directions give the same sorted limits; zoomLine lists the y of the press first and so reveals
// the direction.
void TestGraph::rubberBandZoom_data()
{
    QTest::addColumn<QList<QPoint>>("path");
    QTest::addColumn<QString>("zoomLine");

    // Pixel 125 is 425 nm, 325 is 675 nm; pixel row 60 is y 8, 185 is y 3.
    QTest::newRow("down and right") << QList<QPoint>{{125, 60}, {325, 185}}
                                    << "c_width = 400    c_height = 250     8,3";
    QTest::newRow("up and left") << QList<QPoint>{{325, 185}, {125, 60}}
                                 << "c_width = 400    c_height = 250     3,8";
    // (430, 280) lies beyond the right edge 425 and the bottom edge 260, so the corner stays at
    // (325, 185), which is y 3.
    QTest::newRow("leaving the plot area keeps the last inside corner")
        << QList<QPoint>{{125, 60}, {325, 185}, {430, 280}}
        << "c_width = 400    c_height = 250     8,3";
}

void TestGraph::rubberBandZoom()
{
    QFETCH(QList<QPoint>, path);
    QFETCH(QString, zoomLine);

    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "band.dat", spectrum300To800()));
    graph->zoomEnabled = true;
    QSignalSpy log(graph.get(), &Graph::debugPanel);

    QTest::mousePress(graph.get(), Qt::LeftButton, {}, path.first());
    for (int i = 1; i < path.size(); ++i)
        QTest::mouseMove(graph.get(), path[i]);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, path.last());

    verifyLimits(*graph, Limits{425, 675, 3, 8});
    // Setting the limits logs first, the zoom line follows. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    QCOMPARE(lines(log), (QStringList{"8   3", zoomLine}));
    QVERIFY(graph->zoomEnabled);
}

// Each row takes away one condition of a zoom: the left button, zoom mode, or a move between press
// and release.
void TestGraph::gesturesThatDoNotZoom_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("zoomMode");
    QTest::addColumn<bool>("moves");

    QTest::newRow("right button") << Qt::RightButton << true << true;
    QTest::newRow("zoom mode off") << Qt::LeftButton << false << true;
    QTest::newRow("click without drag") << Qt::LeftButton << true << false;
}

void TestGraph::gesturesThatDoNotZoom()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, zoomMode);
    QFETCH(bool, moves);

    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "still.dat", spectrum300To800()));
    if (!moves) {
        // An earlier drag leaves its corner behind; a click must not reuse it.
        graph->zoomEnabled = true;
        QTest::mousePress(graph.get(), Qt::LeftButton, {}, QPoint(100, 50));
        QTest::mouseMove(graph.get(), QPoint(300, 200));
        QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, QPoint(300, 200));
        // Returns to the file's range so that the last check sees only the click's effect. Reusing
        // the old corner would give x 425 to 300 + 275 / 400 * 500 = 643.75.
        graph->restoreOriginal();
    }
    graph->zoomEnabled = zoomMode;
    QSignalSpy log(graph.get(), &Graph::debugPanel);

    QTest::mousePress(graph.get(), button, {}, QPoint(125, 60));
    if (moves)
        QTest::mouseMove(graph.get(), QPoint(325, 185));
    QTest::mouseRelease(graph.get(), button, {}, moves ? QPoint(325, 185) : QPoint(125, 60));

    verifyLimits(*graph, Limits{300, 800, 0, 10});
    QCOMPARE(log.count(), 0);
}

// The limits are set by hand so that this gesture, the one from rubberBandZoom, would give 425 to
// 675 if it zoomed without a file.
void TestGraph::releaseBeforePlottingOnlyEndsDrag()
{
    auto graph = shownGraph();
    graph->setLimits(300, 800, 0, 10);
    graph->zoomEnabled = true;
    QSignalSpy log(graph.get(), &Graph::debugPanel);

    QTest::mousePress(graph.get(), Qt::LeftButton, {}, QPoint(125, 60));
    QTest::mouseMove(graph.get(), QPoint(325, 185));
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, QPoint(325, 185));

    QVERIFY(!graph->isPlotted());
    verifyLimits(*graph, Limits{300, 800, 0, 10});
    QCOMPARE(log.count(), 0);
}

// Without a single readable pair the limits of the file loaded before remain; otherwise they come
// from the pairs read up to the fault.
void TestGraph::unusableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("pairs");
    QTest::addColumn<Limits>("expected");

    const Limits previous{300, 800, 0, 10};
    QTest::newRow("cannot be opened") << QByteArray() << false << 0 << previous;
    QTest::newRow("empty") << QByteArray() << true << 0 << previous;
    QTest::newRow("header only") << QByteArray("Lambda*[nm]*STP\n") << true << 0 << previous;
    // Reading stops at abc: 430 has no y and the good pair 440 4 is never reached.
    QTest::newRow("bad token ends the data")
        << QByteArray("Lambda*[nm]*STP\n410 1\n420 3\n430 abc\n440 4\n") << true << 2
        << Limits{410, 420, 1, 3};
    QTest::newRow("value that is not finite ends the data")
        << QByteArray("Lambda*[nm]*STP\n410 1\n420 3\n430 nan\n440 4\n") << true << 2
        << Limits{410, 420, 1, 3};
    QTest::newRow("x without y is dropped")
        << QByteArray("Lambda*[nm]*STP\n410 1\n420 3\n430\n") << true << 2 << Limits{410, 420, 1, 3};
}

void TestGraph::unusableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(int, pairs);
    QFETCH(Limits, expected);

    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "previous.dat", spectrum300To800()));

    const QString path = exists ? writeTextFile(dir, "unusable.dat", content) : dir.filePath("missing.dat");
    graph->loadFile(path);

    // The new name is taken over and the old points are dropped even when nothing could be read.
    QCOMPARE(graph->fileName, path);
    QCOMPARE(graph->pointCount(), pairs);
    verifyLimits(*graph, expected);
    if (pairs == 0)
        QCOMPARE(graph->curvePoints().size(), std::size_t(1)); // the start corner only
    // Painting and the reset must cope with what was read.
    graph->grab();
    // After a load without pairs, the range to restore is still that of previous.dat, so such a
    // load must not clear it.
    graph->restoreOriginal();
    verifyLimits(*graph, expected);
}

void TestGraph::loadingReplacesZoomedView()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "first.dat", spectrum300To800()));
    graph->setLimits(400, 500, 1, 2);

    QSignalSpy log(graph.get(), &Graph::debugPanel);
    // yMax comes from the first sample and yMin from the last. Both count for the range although
    // the curve leaves out the end points.
    graph->loadFile(writeTextFile(dir, "second.dat", "Lambda*[nm]*STP\n350 0.5\n360 0.25\n370 2e-07\n"));

    verifyLimits(*graph, Limits{350, 370, 2e-07, 0.5});
    QCOMPARE(lines(log), QStringList{"0.5   2e-07"});
}

// Supplies main with the application object that widgets need. The moc output is included because
// the Q_OBJECT class lives in a .cpp; the tests defined further down are already declared in the
// class.
QTEST_MAIN(TestGraph)
#include "test_graph.moc"

// Detailed axes: end labels precise to a thousandth of the range, round
// ticks between them, no two labels on top of each other, numbers on the
// intensity axis, and the two titles.
void TestGraph::detailedAxesCanBeRead_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("firstEnd");
    QTest::addColumn<QString>("lastEnd");
    // A thousandth of the span sets the decimals: 12.47 / 1000 is about 0.012, which takes two;
    // 0.5 takes one; 0.3333 / 1000 is about 0.0003, which takes four.
    QTest::newRow("a zoom to a few nm") << 406.0 << 418.47 << "406.00" << "418.47";
    QTest::newRow("the whole file") << 300.0 << 800.0 << "300.0" << "800.0";
    QTest::newRow("a fraction of a nm") << 500.1234 << 500.4567 << "500.1234" << "500.4567";
}

void TestGraph::detailedAxesCanBeRead()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, firstEnd);
    QFETCH(QString, lastEnd);
    auto graph = shownGraph();
    graph->resize(600, 300);
    graph->loadFile(writeTextFile(dir, "detailed.dat", spectrum300To800()));
    graph->setDetailedAxes(true);
    graph->setLimits(from, to, 0, 10);

    const AxisLayout axes = graph->axisLayout();
    QCOMPARE(axes.xTitle, QString("Wavelength [nm]"));
    QCOMPARE(axes.yTitle, QString("Intensity"));
    QVERIFY(axes.xLabels.size() >= 3);
    QCOMPARE(axes.xLabels[0].text, firstEnd);
    QCOMPARE(axes.xLabels[1].text, lastEnd);

    // Ticks are whole multiples of one step of 1, 2 or 5 times a power of ten.
    QVERIFY(axes.xTicks.size() >= 2);
    const double step = axes.xTicks[1] - axes.xTicks[0];
    // Divides by the power of ten at or below step, so 0.02 / 0.01 gives 2. The 1e-9 keeps a step
    // of 0.1, whose logarithm may fall just under -1, from yielding 10.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6,
             qPrintable(QString::number(step)));
    for (double tick : axes.xTicks) {
        QVERIFY(tick >= from - 1e-9 && tick <= to + 1e-9);
        // Multiples count from zero, not from the start of the range, so ticks stay round wherever
        // a zoom begins.
        QVERIFY2(std::abs(tick / step - std::round(tick / step)) < 1e-6, qPrintable(QString::number(tick, 'g', 12)));
    }
    // A tick label reads as its tick.
    for (std::size_t i = 2; i < axes.xLabels.size(); ++i) {
        // Labels 0 and 1 are the range ends, so tick labels start at 2. A tick may go unlabelled,
        // but a label must match some tick.
        const double value = axes.xLabels[i].text.toDouble();
        QVERIFY2(std::any_of(axes.xTicks.begin(), axes.xTicks.end(),
                             [&](double tick) { return std::abs(tick - value) < step * 1e-6; }),
                 qPrintable(axes.xLabels[i].text));
    }
    for (std::size_t i = 0; i < axes.xLabelBoxes.size(); ++i) {
        QVERIFY(axes.xLabelBoxes[i].left() >= 0 && axes.xLabelBoxes[i].right() <= graph->width());
        for (std::size_t j = 0; j < i; ++j)
            QVERIFY2(!axes.xLabelBoxes[i].intersects(axes.xLabelBoxes[j]),
                     qPrintable(axes.xLabels[i].text + " / " + axes.xLabels[j].text));
    }

    // Intensity numbers from bottom to top, inside the widget.
    QVERIFY(axes.yLabels.size() >= 2);
    for (std::size_t i = 0; i < axes.yLabels.size(); ++i) {
        bool isNumber = false;
        axes.yLabels[i].text.toDouble(&isNumber);
        QVERIFY2(isNumber, qPrintable(axes.yLabels[i].text));
        QVERIFY(axes.yLabels[i].position.x() >= 0);
        if (i > 0) {
            QVERIFY(axes.yLabels[i].text.toDouble() > axes.yLabels[i - 1].text.toDouble());
            // Pixel rows grow downwards, so a larger intensity has the smaller y.
            QVERIFY(axes.yLabels[i].position.y() < axes.yLabels[i - 1].position.y());
        }
    }
    // The plain labels are still what the plain axes draw.
    graph->setDetailedAxes(false);
    // The last plain label is the right end at three significant digits, for example 418.47 as
    // 418.
    QCOMPARE(graph->axisLabels().back().text, QString::number(to, 'g', 3));
}

// With detailed axes the plot area moves to make room for the numbers; a
// rubber band and the pointer readout still map to the data under them.
void TestGraph::detailedAxesKeepZoomAndReadoutInStep()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "mapping.dat", spectrum300To800()));
    graph->setDetailedAxes(true);
    const QRectF area = graph->plotArea();
    QVERIFY(area.left() > 25);
    QVERIFY(QRectF(graph->rect()).contains(area));
    const QPointF at = graph->dataToPixel(450, 5);
    QCOMPARE(graph->pixelToData(at).x(), 450.0);
    QCOMPARE(graph->pixelToData(at).y(), 5.0);

    graph->zoomEnabled = true;
    // Mouse positions are whole pixels. With 500 nm over roughly 400 px, half a pixel of rounding
    // is about 0.6 nm, hence the 2 nm allowed below.
    const QPoint press = graph->dataToPixel(400, 8).toPoint();
    const QPoint release = graph->dataToPixel(600, 2).toPoint();
    QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(graph.get(), release);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, Qt::NoModifier, release);
    QVERIFY2(std::abs(graph->xMin - 400) < 2 && std::abs(graph->xMax - 600) < 2,
             qPrintable(QString("%1 to %2").arg(graph->xMin).arg(graph->xMax)));
}
