/*
 * Tests how a graph draws its own data and the extra curves laid over it, mostly by counting
 * pixels of one colour in an image. Each test shows a fresh graph, gives it data from a file or
 * from curves, and then checks the public limits, the signals or the rendered pixels. Showing
 * comes first because the data counts as plotted only after painting.
 */
#include "Graph.h"
#include "PlotTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor red(0xdd, 0, 0);

// Draws the graph off screen at any size. A new QImage has undefined contents, so it is first
// filled with the window colour, which also stands in for the widget background that a screen grab
// contains.
QImage rendered(const Graph &graph, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(graph.palette().color(QPalette::Window));
    QPainter painter(&image);
    graph.render(painter, QSizeF(size));
    return image;
}

// Counts exact colour matches only, so blended pixels are left out. QRect's bottom and right are
// the last row and column inside it, hence the <=: QRect(225, 10, 200, 60) covers x 225 to 424 and
// y 10 to 69.
int pixelsOf(const QImage &image, const QColor &colour, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

PlotCurve curve(const QString &label, const QColor &colour, std::vector<double> x, std::vector<double> y)
{
    return {label, colour, std::move(x), std::move(y)};
}

} // namespace

class TestCurves : public QObject
{
    Q_OBJECT

private slots:
    void renderDrawsWhatTheScreenShows();
    void extraCurvesLeaveTheViewAlone();
    void legendListsLabelledCurves();
    void curvesAsTheGraphsData_data();
    void curvesAsTheGraphsData();
    void pointerReadout();

private:
    // Shared by the tests, so each writes under its own file name.
    QTemporaryDir dir;
};

void TestCurves::renderDrawsWhatTheScreenShows()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "screen.dat", spectrum300To800()));
    graph->setLimits(350, 750, 1, 9);
    graph->setExtraCurves({curve("measured", red, {300, 500, 800}, {3, 8, 1})});

    // QImage comparison depends on the pixel format too, so the grab is converted to the format
    // that rendered() uses.
    const QImage screen = graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(rendered(*graph, graph->size()), screen);

    // At another size the grid, labels and curves follow that size.
    const QImage larger = rendered(*graph, QSize(835, 535));
    // The margins keep their 35 pixels in total each way, so 835 x 535 leaves a plot area of 800 x
    // 500. The first grid line is a sixteenth across, at x = 25 + 50 = 75, and is sampled 5 pixels
    // below the top edge.
    QCOMPARE(larger.pixelColor(25 + 800 / 16, 10 + 5), QColor(Qt::black)); // first vertical grid line
    QVERIFY(pixelsOf(larger, QColor(0, 0, 0xff), QRect(25, 10, 800, 500)) > 0);
    QVERIFY(pixelsOf(larger, red, QRect(25, 10, 800, 500)) > 0);
}

void TestCurves::extraCurvesLeaveTheViewAlone()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "view.dat", spectrum300To800()));
    const QImage plain = rendered(*graph, graph->size());
    // Created after loading, so a line logged by the load is not counted.
    QSignalSpy log(graph.get(), &Graph::debugPanel);

    // Far larger values and a wider x range than the file's.
    graph->setExtraCurves({curve("", red, {100, 450, 650, 1000}, {-50, 5, 40, 0})});
    QCOMPARE(graph->xMin, 300.0);
    QCOMPARE(graph->xMax, 800.0);
    QCOMPARE(graph->yMin, 0.0);
    QCOMPARE(graph->yMax, 10.0);
    QCOMPARE(log.count(), 0);

    const QImage withCurve = rendered(*graph, graph->size());
    const QRect plotArea = graph->plotArea().toRect();
    QVERIFY(pixelsOf(withCurve, red, plotArea) > 0);
    // Clipped to the plot area: the margins stay as they were.
    QCOMPARE(pixelsOf(withCurve, red, withCurve.rect()), pixelsOf(withCurve, red, plotArea));

    // The original view is that of the file alone: yMax returns to 10, not to the extra curve's
    // 40.
    graph->restoreOriginal();
    QCOMPARE(graph->yMax, 10.0);

    // An empty list removes the extra curves, and the image must equal the one taken before they
    // were set.
    graph->setExtraCurves({});
    QCOMPARE(rendered(*graph, graph->size()), plain);
}

void TestCurves::legendListsLabelledCurves()
{
    auto graph = shownGraph();
    graph->loadFile(writeTextFile(dir, "legend.dat", spectrum300To800()));
    // A curve below the view runs along the bottom edge, away from the legend.
    const std::vector<double> x{300, 800};
    const std::vector<double> y{-1, -1};
    // The top right 200 x 60 pixels of the plot area, which ends at x = 425.
    const QRect legendCorner(225, 10, 200, 60);

    graph->setExtraCurves({curve("", red, x, y)});
    QCOMPARE(pixelsOf(rendered(*graph, graph->size()), red, legendCorner), 0);

    graph->setExtraCurves({curve("measured", red, x, y)});
    QVERIFY(pixelsOf(rendered(*graph, graph->size()), red, legendCorner) > 0);

    // The graph's own curve joins the legend under its label.
    const QColor blue(0, 0, 0xff);
    // The count before labelling is the baseline, so only blue added by the legend entry passes.
    // The file's curve stays below this corner: right of 550 nm it reaches at most 7, which is
    // drawn at y = 85.
    const int blueWithout = pixelsOf(rendered(*graph, graph->size()), blue, legendCorner);
    graph->setOwnCurveLabel("simulated");
    QVERIFY(pixelsOf(rendered(*graph, graph->size()), blue, legendCorner) > blueWithout);
}

void TestCurves::curvesAsTheGraphsData_data()
{
    QTest::addColumn<std::vector<PlotCurve>>("curves");
    QTest::addColumn<QRectF>("extent"); // x from left to right, y from top (min) to bottom (max)

    // The extent is the union of both curves: x from 400 to 700, y from -2 to 4.
    QTest::newRow("two overlapping ranges")
        << std::vector<PlotCurve>{curve("a", red, {400, 500, 600}, {1, 4, 2}),
                                  curve("b", Qt::green, {450, 700}, {-2, 3})}
        << QRectF(QPointF(400, -2), QPointF(700, 4));
    QTest::newRow("one curve") << std::vector<PlotCurve>{curve("a", red, {10, 20}, {5, 7})}
                               << QRectF(QPointF(10, 5), QPointF(20, 7));
    // A curve without points must not affect the range.
    QTest::newRow("an empty curve beside a full one")
        << std::vector<PlotCurve>{curve("a", red, {}, {}), curve("b", red, {1, 2}, {0, 1})}
        << QRectF(QPointF(1, 0), QPointF(2, 1));
}

void TestCurves::curvesAsTheGraphsData()
{
    QFETCH(std::vector<PlotCurve>, curves);
    QFETCH(QRectF, extent);

    auto graph = shownGraph();
    graph->showCurves(curves);
    // Delivers the pending paint event, without which the graph would not yet count as plotted.
    QCoreApplication::processEvents();
    QVERIFY(graph->isPlotted());
    // A failing QCOMPARE returns from this lambda only. The failure is recorded, but the calling
    // test carries on.
    const auto verifyExtent = [&] {
        QCOMPARE(graph->xMin, extent.left());
        QCOMPARE(graph->xMax, extent.right());
        QCOMPARE(graph->yMin, extent.top());
        QCOMPARE(graph->yMax, extent.bottom());
    };
    verifyExtent();

    // Cuts a tenth of the width off each side, so 400 to 700 becomes 430 to 670, to give
    // restoreOriginal() something to undo.
    graph->setLimits(extent.left() + 0.1 * extent.width(), extent.right() - 0.1 * extent.width(), -1, -1);
    QVERIFY(graph->xMin > extent.left());
    graph->restoreOriginal();
    verifyExtent();
    QVERIFY(pixelsOf(rendered(*graph, graph->size()), red, graph->plotArea().toRect()) > 0);
}

void TestCurves::pointerReadout()
{
    auto graph = shownGraph();
    QSignalSpy readout(graph.get(), &Graph::pointerReadout);
    QTest::mouseMove(graph.get(), QPoint(200, 100));
    QCOMPARE(readout.count(), 0); // nothing plotted yet

    graph->loadFile(writeTextFile(dir, "readout.dat", spectrum300To800()));
    // Plot area 400 x 250 at (25, 10) shows 300..800 nm and 0..10.
    QTest::mouseMove(graph.get(), QPoint(225, 135));
    QVERIFY(!readout.isEmpty());
    QCOMPARE(readout.last().at(0).toString(), QString("λ = 550.00 nm   I = 5.000e+00"));
    // One pixel from the left edge is 500 / 400 = 1.25 nm, and 249 of 250 pixels down leaves 10 /
    // 250 = 0.04.
    QTest::mouseMove(graph.get(), QPoint(26, 259));
    QCOMPARE(readout.last().at(0).toString(), QString("λ = 301.25 nm   I = 4.000e-02"));

    QTest::mouseMove(graph.get(), QPoint(10, 135)); // over the margin
    QCOMPARE(readout.last().at(0).toString(), QString());
    // Brings back a non-empty readout first, so that the empty text checked last can only come
    // from the leave event.
    QTest::mouseMove(graph.get(), QPoint(125, 60));
    QCOMPARE(readout.last().at(0).toString(), QString("λ = 425.00 nm   I = 8.000e+00"));
    // Sent directly, since simulated mouse moves inside the widget do not produce a leave event.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(graph.get(), &leave);
    QCOMPARE(readout.last().at(0).toString(), QString());
}

QTEST_MAIN(TestCurves)
#include "test_curves.moc"
