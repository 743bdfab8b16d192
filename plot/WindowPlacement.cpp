/*
 * Sizes and positions secondary windows against the available area of a screen. Qt's resize takes
 * the client size while move takes the corner of the frame, so the measured or guessed frame is
 * added or subtracted wherever the two meet. Nothing is kept between calls but the property and
 * shortcut set on the window itself.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

QRect availableArea(const QWidget *widget)
{
    const QScreen *screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

// The window manager's frame around the client area, guessed when the
// window has not been shown yet.
QSize frameExtra(const QWidget *window)
{
    const QSize measured = window->frameGeometry().size() - window->geometry().size();
    return window->isVisible() && measured.height() > 0 ? measured : QSize(8, 32);
}

} // namespace

void makeListed(QWidget *window)
{
    window->setProperty(listedProperty, true);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

QSize fittedSize(const QWidget *window, QSize preferred)
{
    const QSize room = availableArea(window).size() - frameExtra(window);
    // The lower bound comes last: a tiny screen could leave no room or a negative one, and the
    // result must still be a real size.
    return preferred.boundedTo(room).expandedTo(QSize(1, 1));
}

void placeBeside(QWidget *window, const QWidget *anchor, int anchorButtonsHeight)
{
    const QRect area = availableArea(anchor);
    const QSize extra = frameExtra(window);
    const QRect anchorFrame = anchor->frameGeometry();
    QSize size = fittedSize(window, window->size());
    const int minimumWidth = std::max(window->minimumSizeHint().width(), window->minimumWidth());

    // QRect::right() is the last column inside, hence the + 1. With an area 1920 wide from 0, an
    // anchor frame ending at column 1499 and 8 of extra width, 1920 - 1500 - 8 = 412 is left.
    const int roomRight = area.right() + 1 - (anchorFrame.right() + 1) - extra.width();
    const int roomLeft = anchorFrame.left() - area.left() - extra.width();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    const int top = std::clamp(anchorFrame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height() - extra.height()));
    if (roomRight >= minimumWidth) {
        size.setWidth(std::min(size.width(), roomRight));
        window->resize(size);
        window->move(anchorFrame.right() + 1, top);
        return;
    }
    if (roomLeft >= minimumWidth) {
        size.setWidth(std::min(size.width(), roomLeft));
        window->resize(size);
        window->move(anchorFrame.left() - size.width() - extra.width(), top);
        return;
    }
    // No room beside: keep the anchor's buttons in view below the window.
    const int aboveButtons = anchorFrame.bottom() + 1 - anchorButtonsHeight - area.top() - extra.height();
    const int minimumHeight = std::max(window->minimumSizeHint().height(), window->minimumHeight());
    if (aboveButtons >= minimumHeight)
        size.setHeight(std::min(size.height(), aboveButtons));
    window->resize(size);
    window->move(area.right() + 1 - size.width() - extra.width(), area.top());
}

void keepOnScreen(QWidget *window)
{
    const QRect area = availableArea(window);
    const QSize extra = frameExtra(window);
    window->resize(fittedSize(window, window->size()));
    // Read back after the resize, because a minimum size can leave the window larger than asked.
    const QSize outer = window->size() + extra;
    // A window that cannot be made small enough keeps its top left corner in view.
    const int left = std::max(area.left(), std::min(window->frameGeometry().left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(window->frameGeometry().top(), area.bottom() + 1 - outer.height()));
    window->move(left, top);
}

} // namespace WindowPlacement
