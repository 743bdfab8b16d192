#pragma once

#include <QTextEdit>

// The output log. Messages are appended as plain text: file names and
// line-list contents reach it, and markup in them must show as typed.
class DebugPanel : public QTextEdit
{
    Q_OBJECT

public:
    DebugPanel();

signals:
    void debugHide();

public slots:
    void debugMessage(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
};
