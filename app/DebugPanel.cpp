#include "DebugPanel.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

DebugPanel::DebugPanel() : QPlainTextEdit(nullptr)
{
    setWindowTitle(QStringLiteral("Debug Output"));
    setMaximumSize(2048, 500);
    // A run logs a line per spectral line; an undo history of them would
    // only cost time and memory.
    document()->setUndoRedoEnabled(false);

    flushTimer.setSingleShot(true);
    flushTimer.setInterval(0);
    connect(&flushTimer, &QTimer::timeout, this, &DebugPanel::flushPending);
    // Whatever empties the document (the Clear action included) drops
    // the lines logged before it.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (document()->isEmpty() && !pending.isEmpty() && !flushing)
            pending.clear();
    });
}

void DebugPanel::debugMessage(const QString &text)
{
    // A line goes on a new paragraph unless the log is still empty, as
    // with one insertion per line. The paragraph separator, unlike a line
    // feed, never pairs with a carriage return that ends a message.
    if (!pending.isEmpty() || !document()->isEmpty())
        pending += QChar::ParagraphSeparator;
    pending += text;
    if (!flushTimer.isActive())
        flushTimer.start();
}

void DebugPanel::flushPending()
{
    flushTimer.stop();
    if (pending.isEmpty())
        return;

    QScrollBar *bar = verticalScrollBar();
    const bool followEnd = bar->value() == bar->maximum();

    flushing = true;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(pending);
    cursor.endEditBlock();
    flushing = false;
    pending.clear();

    if (followEnd)
        bar->setValue(bar->maximum());
}

QString DebugPanel::toPlainText()
{
    flushPending();
    return QPlainTextEdit::toPlainText();
}

void DebugPanel::clear()
{
    pending.clear();
    QPlainTextEdit::clear();
}

void DebugPanel::closeEvent(QCloseEvent *event)
{
    emit debugHide();
    event->accept();
}
