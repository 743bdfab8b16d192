#pragma once

#include <QPlainTextEdit>
#include <QTimer>

// The output log. Messages are appended as plain text: file names and
// line-list contents reach it, and markup in them must show as typed.
// A run logs a line per spectral line, so lines are collected and added to
// the document in one edit as soon as the event loop runs again (at the end
// of a run, or when a run's message box opens), or when flushed.
class DebugPanel : public QPlainTextEdit
{
    Q_OBJECT

public:
    DebugPanel();

    // The log's text, lines not yet shown included.
    QString toPlainText();

signals:
    void debugHide();

public slots:
    void debugMessage(const QString &text);
    // Adds the collected lines to the document now.
    void flushPending();
    void clear();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString pending;
    bool flushing = false;
    QTimer flushTimer;
};
