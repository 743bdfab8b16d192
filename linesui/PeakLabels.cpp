/*
 * Draws peak labels on a transparent child widget over a graph and shows a peak's details as a
 * tooltip. setMarks() only stores the marks and asks for a repaint; the overlay's paintEvent()
 * then calls layout(), which places the labels afresh from the graph's current range, font and
 * plot area, so no placement is stored. Because the overlay lets the mouse through, hovering is
 * handled by an event filter on the graph, which asks markAt() for the nearest mark.
 */
#include "PeakLabels.h"

#include "Graph.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Transparent to the mouse: the graph below keeps its zoom and readout.
class LabelOverlay : public QWidget
{
public:
    // Being a child of the graph, the overlay shares its pixel coordinates, so positions from
    // layout() need no conversion.
    LabelOverlay(Graph *graph, const PeakLabels &labels) : QWidget(graph), labels(labels)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(graph->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const std::vector<PeakLabels::Placed> placed = labels.layout();
        painter.setPen(QColor(0, 120, 0));
        for (const PeakLabels::Placed &p : placed) {
            painter.drawLine(QPointF(p.anchor.x(), p.box.bottom()), QPointF(p.anchor.x(), p.anchor.y() - 2));
            // A pale ground keeps the text readable over the curves.
            painter.fillRect(p.box, QColor(255, 255, 255, 210));
            // p.mark indexes marks(), not placed: layout() orders by strength and leaves labels
            // out.
            painter.drawText(p.box, Qt::AlignCenter, labels.marks()[std::size_t(p.mark)].label);
        }
    }

private:
    // Refers to the owning PeakLabels, whose destructor deletes this widget first, so the
    // reference does not outlive its target.
    const PeakLabels &labels;
};

} // namespace

PeakLabels::PeakLabels(Graph *graphToMark) : QObject(graphToMark), graph(graphToMark), host(graphToMark)
{
    // The overlay only keeps the reference to this half-built object; painting comes later, from
    // the event loop.
    overlay = new LabelOverlay(graphToMark, *this);
    overlay->show();
    graphToMark->installEventFilter(this);
}

PeakLabels::~PeakLabels()
{
    if (host) {
        host->removeEventFilter(this);
        delete overlay;
    }
}

void PeakLabels::setMarks(std::vector<Mark> marks)
{
    allMarks = std::move(marks);
    overlay->update();
}

QPointF PeakLabels::anchorOf(const Mark &mark) const
{
    // On the graph's own curve when it has one near the peak; otherwise at the top.
    const std::vector<double> &x = graph->xData();
    const std::vector<double> &y = graph->yData();
    // Stays infinite when no sample lies within x ± width, which puts the anchor at the top of the
    // plot area.
    double top = -INFINITY;
    // The binary search needs xData() in ascending order. A mark at 811.5 with width 0.2 looks
    // from 811.3 to 811.7, ends included.
    const auto first = std::lower_bound(x.begin(), x.end(), mark.x - mark.width);
    for (auto it = first; it != x.end() && *it <= mark.x + mark.width; ++it)
        top = std::max(top, y[std::size_t(it - x.begin())]);
    const QRectF area = graph->plotArea();
    const double px = graph->dataToPixel(mark.x, 0).x();
    const double py = std::isfinite(top) ? std::max(graph->dataToPixel(mark.x, top).y(), area.top()) : area.top();
    return {px, py};
}

std::vector<PeakLabels::Placed> PeakLabels::layout() const
{
    std::vector<Placed> placed;
    if (!graph || !graph->isPlotted())
        return placed;
    std::vector<int> order(allMarks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Strong peaks claim their space first; the stable sort keeps equal strengths in the order
    // given to setMarks().
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return allMarks[std::size_t(a)].strength > allMarks[std::size_t(b)].strength; });
    const QFontMetricsF metrics(graph->font());
    const QRectF area = graph->plotArea();
    for (const int index : order) {
        const Mark &mark = allMarks[std::size_t(index)];
        if (mark.x < graph->xMin || mark.x > graph->xMax)
            continue;
        const QPointF anchor = anchorOf(mark);
        const double width = metrics.horizontalAdvance(mark.label) + 4;
        const double height = metrics.height();
        QRectF box(anchor.x() - width / 2, anchor.y() - 6 - height, width, height);
        if (box.top() < area.top())
            box.moveTop(area.top());
        // A label that would stick out sideways is dropped, not shifted, so that each one stays
        // centred on its peak.
        if (box.left() < area.left() || box.right() > area.right())
            continue;
        const QRectF spaced = box.adjusted(-2, -1, 2, 1);
        const bool overlaps = std::any_of(placed.begin(), placed.end(),
                                          [&](const Placed &other) { return other.box.intersects(spaced); });
        if (!overlaps)
            placed.push_back({index, box, anchor});
    }
    return placed;
}

int PeakLabels::markAt(const QPointF &position) const
{
    int nearest = -1;
    // The comparison below is strict: a mark exactly 6 pixels away is no hit, and of two equally
    // near the earlier wins. Only the horizontal distance counts, and marks whose label was left
    // out still answer.
    double best = 6; // pixels either side of a mark
    for (std::size_t i = 0; i < allMarks.size(); ++i) {
        if (allMarks[i].x < graph->xMin || allMarks[i].x > graph->xMax)
            continue;
        const double distance = std::abs(graph->dataToPixel(allMarks[i].x, 0).x() - position.x());
        if (distance < best) {
            best = distance;
            nearest = int(i);
        }
    }
    return nearest;
}

bool PeakLabels::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == graph) {
        // No layout manages the overlay, so it must follow the graph's size here.
        if (event->type() == QEvent::Resize)
            overlay->setGeometry(graph->rect());
        else if (event->type() == QEvent::MouseMove) {
            // Also while another window is active, as when the table is in front.
            const auto *move = static_cast<QMouseEvent *>(event);
            const int mark = markAt(move->position());
            if (mark >= 0)
                QToolTip::showText(move->globalPosition().toPoint(), allMarks[std::size_t(mark)].details, graph);
            else if (showingTip)
                QToolTip::hideText();
            // Remembered so that a tip is hidden once on leaving a mark, not at each move
            // elsewhere.
            showingTip = mark >= 0;
        } else if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const int mark = markAt(help->pos());
            if (mark >= 0)
                QToolTip::showText(help->globalPos(), allMarks[std::size_t(mark)].details, graph);
            else
                QToolTip::hideText();
            // Consumes the event, so the graph does not handle the tooltip request itself; mouse
            // moves are passed on.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
