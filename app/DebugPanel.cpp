#include "DebugPanel.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

DebugPanel::DebugPanel() : QTextEdit(nullptr)
{
    setWindowTitle(QStringLiteral("Debug Output"));
    setMaximumSize(2048, 500);
    // A run logs a line per spectral line; an undo history of them would
    // only cost time and memory.
    document()->setUndoRedoEnabled(false);
}

void DebugPanel::debugMessage(const QString &text)
{
    QScrollBar *bar = verticalScrollBar();
    const bool followEnd = bar->value() == bar->maximum();

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    cursor.endEditBlock();

    if (followEnd)
        bar->setValue(bar->maximum());
}

void DebugPanel::closeEvent(QCloseEvent *event)
{
    emit debugHide();
    event->accept();
}
