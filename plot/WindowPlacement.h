#pragma once

#include <QSize>

class QWidget;

// Windows that belong to the main window: the comparison, the shift
// comparisons and the fit results. They stay above it, its Window menu
// lists them, Escape closes them, and they fit the screen they open on.
namespace WindowPlacement {

// The property the Window menu looks for.
inline constexpr const char *listedProperty = "glimmerlineListedWindow";

// Marks the window as listed and lets Escape close it.
void makeListed(QWidget *window);

// The preferred size, cut down to the available area of the screen the
// window will open on.
QSize fittedSize(const QWidget *window, QSize preferred);

// Places window beside anchor, right or left, where it fits on the screen;
// otherwise in the screen's top right corner, ending above anchor's bottom
// strip of the given height (its buttons) when there is room for that.
void placeBeside(QWidget *window, const QWidget *anchor, int anchorButtonsHeight);

// Moves the window, frame and all, into the available area of its screen,
// cutting it down first where it is larger. A window manager may centre a
// child over its parent and push it past an edge; before the window is
// mapped its frame is guessed, so the title bar is not forgotten.
void keepOnScreen(QWidget *window);

} // namespace WindowPlacement
