#pragma once

#include "PlotCurve.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

class QAction;
class QFontMetricsF;
class QPainter;

// One text drawn under the x axis, with the left end of its baseline.
struct AxisLabel
{
    QPoint position;
    QString text;
};

// What detailed axes draw around the plot area: round ticks with their
// grid lines, labels that do not overlap, and the axis titles.
struct AxisLayout
{
    std::vector<double> xTicks;       // data values of the vertical grid lines
    std::vector<double> yTicks;       // data values of the horizontal grid lines
    std::vector<AxisLabel> xLabels;   // the two end labels first, then the ticks that fit
    std::vector<AxisLabel> yLabels;
    std::vector<QRectF> xLabelBoxes;  // the room each x label takes, in xLabels' order
    QString xTitle;
    QString yTitle;
};

// The plot area of a graph drawn at some size, with the limits it shows:
// the mapping between data values and the pixels of that drawing.
struct GraphGeometry
{
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;

    QRectF plotArea() const { return QRectF(left, top, width, height); }
    // Values above or below the y range go to the top or bottom edge.
    double pixelY(double y) const;
    QPointF toPixel(double x, double y) const;
    QPointF toData(const QPointF &pixel) const;
};

// Draws one spectrum file as a blue polyline over a fixed grid and lets the
// user zoom with a rubber band. The whole file stays in memory so the full
// view can always be recomputed from the data.
class Graph : public QWidget
{
    Q_OBJECT

public:
    explicit Graph(QWidget *parent);

    void loadFile(QString fileName);
    void setLimits(double x1, double x2, double y1, double y2);
    bool isPlotted() const { return plotted; }

    // The geometry that paintEvent draws, exposed so it can be checked
    // without reading pixels back.
    QRectF plotArea() const;
    QPointF dataToPixel(double x, double y) const;
    QPointF pixelToData(const QPointF &pixel) const;
    std::vector<AxisLabel> axisLabels() const;
    std::vector<QPointF> curvePoints() const;
    int pointCount() const { return static_cast<int>(xValues.size()); }
    const std::vector<double> &xData() const { return xValues; }
    const std::vector<double> &yData() const { return yValues; }

    // Draws what the widget shows, as it would look at the given size, onto
    // any painter (an image, a drawing or a document page).
    void render(QPainter &painter, const QSizeF &size) const;
    // The same with detailed axes whatever the widget shows: pictures are
    // read away from the program, where nothing can be zoomed or pointed at.
    void renderDetailed(QPainter &painter, const QSizeF &size) const;

    // Round ticks, readable end labels, intensity numbers and axis titles,
    // instead of the fixed sixteenths of the plain axes.
    void setDetailedAxes(bool on);
    bool detailedAxes() const { return detailed; }
    // What the detailed axes draw at the widget's size.
    AxisLayout axisLayout() const;
    // The titles of detailed axes; a spectrum's by default.
    void setAxisTitles(const QString &x, const QString &y);
    // An x axis of counted things (spectrum numbers): ticks and labels at
    // whole numbers only.
    void setWholeNumberXAxis(bool on);

    // Curves drawn over the spectrum in the current limits, with a legend.
    // They never move the limits of a graph that shows a file.
    // With keepInView, the intensity range grows to take them in, now and
    // whenever the full view is restored.
    void setExtraCurves(std::vector<PlotCurve> curves, bool keepInView = false);
    const std::vector<PlotCurve> &extraCurves() const { return curves; }
    // The legend entry of the graph's own spectrum while extra curves are shown.
    void setOwnCurveLabel(const QString &label);
    // A graph without a file of its own: the curves are its data and their
    // joint extent is its full view.
    void showCurves(std::vector<PlotCurve> curves);

    // The status bar text for a pointer at this data position.
    static QString readoutText(double x, double y);

    QString fileName;
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
    bool zoomEnabled = false;

public slots:
    void restoreOriginal();

signals:
    void debugPanel(const QString &text);
    void shiftSignal();
    // The readout of the pointer's position; empty when it leaves the plot.
    void pointerReadout(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void showFullMenu(const QPoint &pos);
    void showShifts();

private:
    GraphGeometry geometry() const;
    GraphGeometry geometryAt(const QSizeF &size) const;
    GraphGeometry detailedGeometryAt(const QSizeF &size, const QFontMetricsF &metrics, AxisLayout *axes) const;
    void paintDetailedAxes(QPainter &painter, const GraphGeometry &frame, const AxisLayout &axes) const;
    void paintFrameAndCurves(QPainter &painter, const GraphGeometry &frame, bool detailedStyle,
                             const AxisLayout *axes) const;
    double extraCurvesTop() const;
    double yMaxTakingIn(double top) const;
    std::vector<AxisLabel> axisLabelsFor(const GraphGeometry &frame) const;
    std::vector<QPointF> curvePointsFor(const GraphGeometry &frame) const;
    void paintContent(QPainter &painter, const GraphGeometry &frame) const;
    void paintExtraCurves(QPainter &painter, const GraphGeometry &frame) const;
    void paintPoints(QPainter &painter, const GraphGeometry &frame, const PlotCurve &curve, std::size_t begin,
                     std::size_t end) const;
    void paintLegend(QPainter &painter, const GraphGeometry &frame) const;
    bool hasExtent() const;
    void updateReadout(const QPointF &position);
    void readData();
    void computeRange();
    void logLimits();

    bool dataLoaded = false;
    bool dragging = false;
    double pressX = 0.0;
    double pressY = 0.0;
    double currentX = 0.0;
    double currentY = 0.0;
    std::vector<double> xValues;
    std::vector<double> yValues;
    double leftMargin = 25.0;
    double topMargin = 10.0;
    double plotWidth = 375.0;
    double plotHeight = 225.0;
    QAction *zoomOriginalAction = nullptr;
    QAction *showShiftsAction = nullptr;
    bool plotted = false;
    std::vector<PlotCurve> curves;
    QString ownCurveLabel;
    bool curvesAreData = false;
    bool readoutShown = false;
    bool detailed = false;
    bool wholeNumberX = false;
    bool extraCurvesInView = false;
    QString xTitle = QStringLiteral("Wavelength [nm]");
    QString yTitle = QStringLiteral("Intensity");
};
