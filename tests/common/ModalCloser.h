#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Answers the modal boxes that open while it lives, the main window's
// start-up boxes among them, so that no test hangs on one: a message box is
// answered Ok and any other modal widget is closed, unless only message boxes
// are to be answered. Each box answered leaves its title and text, in order;
// a widget that is not a message box leaves an empty text.
class ModalCloser : public QObject
{
public:
    enum class Answers { EveryModal, MessageBoxesOnly };

    explicit ModalCloser(Answers answers = Answers::EveryModal) : answers(answers)
    {
        connect(&timer, &QTimer::timeout, this, &ModalCloser::closeActive);
        timer.start(10);
    }

    QStringList titles;
    QStringList texts;
    void stop() { timer.stop(); }

private:
    void closeActive()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box && answers == Answers::MessageBoxesOnly)
            return;
        titles << modal->windowTitle();
        if (box) {
            texts << box->text();
            box->done(QMessageBox::Ok);
        } else {
            texts << QString();
            modal->close();
        }
    }

    Answers answers;
    QTimer timer;
};
