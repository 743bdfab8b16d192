#include "DebugPanel.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

DebugPanel::DebugPanel() : QTextEdit(nullptr)
{
    setWindowTitle(QStringLiteral("Debug Output"));
    setMaximumSize(2048, 500);
}

void DebugPanel::debugMessage(const QString &text)
{
    QScrollBar *bar = verticalScrollBar();
    const bool followEnd = bar->value() == bar->maximum();

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);

    if (followEnd)
        bar->setValue(bar->maximum());
}

void DebugPanel::closeEvent(QCloseEvent *event)
{
    emit debugHide();
    event->accept();
}
