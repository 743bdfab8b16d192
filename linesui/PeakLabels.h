#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <vector>

class Graph;
class QWidget;

// Marks peaks on a graph with their species and wavelength. Stronger peaks
// are labelled first; a label that would overlap one already placed is left
// out. Hovering over a peak's mark shows its details.
class PeakLabels : public QObject
{
    Q_OBJECT

public:
    struct Mark
    {
        double x = 0;        // nm
        double width = 0;    // nm, where the peak's top is looked for
        double strength = 0; // orders the labels
        QString label;       // "Ar I 811.531"
        QString details;     // the table row, for the tooltip
    };
    struct Placed
    {
        int mark = 0;
        QRectF box;          // of the label, in the graph's pixels
        QPointF anchor;      // the peak's top
    };

    explicit PeakLabels(Graph *graph);
    ~PeakLabels() override;

    void setMarks(std::vector<Mark> marks);
    const std::vector<Mark> &marks() const { return allMarks; }
    // The labels as drawn for the graph's current view and size.
    std::vector<Placed> layout() const;
    // The mark under a pointer position, -1 when none.
    int markAt(const QPointF &position) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointF anchorOf(const Mark &mark) const;

    QPointer<Graph> graph;
    // The same widget without its graph type: when the graph deletes its
    // children it is no longer a Graph, only a QWidget being destroyed.
    QPointer<QWidget> host;
    QPointer<QWidget> overlay;
    std::vector<Mark> allMarks;
    bool showingTip = false;
};
