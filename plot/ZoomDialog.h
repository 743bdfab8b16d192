#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// A limit typed into a zoom dialog, in the user's locale or the C form: an
// empty field is -1, which leaves its limit unchanged; text that is not a
// finite number counts as 0 (the dialogs' fields let no such text through).
double zoomFieldValue(const QString &text);

// Collects four axis limits for all main graphs.
class ZoomDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZoomDialog(QWidget *parent);

    double xMinValue() const;
    double xMaxValue() const;
    double yMinValue() const;
    double yMaxValue() const;

    QLineEdit *xMinEdit;
    QLineEdit *xMaxEdit;
    QLineEdit *yMinEdit;
    QLineEdit *yMaxEdit;
    QPushButton *acceptButton;
    QPushButton *cancelButton;
};

// Collects four axis limits and the temperatures whose graphs take them.
class ZoomSelectedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZoomSelectedDialog(QWidget *parent);

    double xMinValue() const;
    double xMaxValue() const;
    double yMinValue() const;
    double yMaxValue() const;

    bool temperature1Selected() const;
    bool temperature2Selected() const;
    bool temperature3Selected() const;
    bool temperature4Selected() const;

    QLineEdit *xMinEdit;
    QLineEdit *xMaxEdit;
    QLineEdit *yMinEdit;
    QLineEdit *yMaxEdit;
    QPushButton *acceptButton;
    QPushButton *cancelButton;
    QCheckBox *temperature1Box;
    QCheckBox *temperature2Box;
    QCheckBox *temperature3Box;
    QCheckBox *temperature4Box;
};
