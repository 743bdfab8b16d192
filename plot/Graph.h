#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

class QAction;

// One text drawn under the x axis, with the left end of its baseline.
struct AxisLabel
{
    QPoint position;
    QString text;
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void showFullMenu(const QPoint &pos);
    void showShifts();

private:
    void readData();
    void computeRange();
    void logLimits();
    double pixelYFor(double y) const;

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
};
