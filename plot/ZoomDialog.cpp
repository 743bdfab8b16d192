#include "ZoomDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

double zoomFieldValue(const QString &text)
{
    if (text.isEmpty())
        return -1.0;
    const double value = text.toDouble();
    // "inf" and "nan" are no limits a graph can show.
    return std::isfinite(value) ? value : 0.0;
}

namespace {

struct LimitEdits
{
    QLineEdit *xMin;
    QLineEdit *xMax;
    QLineEdit *yMin;
    QLineEdit *yMax;
};

// The two rows "X Min: [ ] X Max: [ ]" and "Y Min: [ ] Y Max: [ ]".
LimitEdits addLimitRows(QDialog *dialog, QGridLayout *grid, int firstRow)
{
    LimitEdits edits{new QLineEdit(dialog), new QLineEdit(dialog), new QLineEdit(dialog),
                     new QLineEdit(dialog)};
    grid->addWidget(new QLabel(QStringLiteral("X Min:"), dialog), firstRow, 0);
    grid->addWidget(edits.xMin, firstRow, 1);
    grid->addWidget(new QLabel(QStringLiteral("X Max:"), dialog), firstRow, 2);
    grid->addWidget(edits.xMax, firstRow, 3);
    grid->addWidget(new QLabel(QStringLiteral("Y Min:"), dialog), firstRow + 1, 0);
    grid->addWidget(edits.yMin, firstRow + 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y Max:"), dialog), firstRow + 1, 2);
    grid->addWidget(edits.yMax, firstRow + 1, 3);
    return edits;
}

void addButtonRow(QGridLayout *grid, int row, QPushButton *acceptButton, QPushButton *cancelButton)
{
    grid->addWidget(acceptButton, row, 0, 1, 2, Qt::AlignRight);
    grid->addWidget(cancelButton, row, 2, 1, 2, Qt::AlignLeft);
}

QPushButton *makeAcceptButton(QDialog *dialog)
{
    auto *button = new QPushButton(QStringLiteral("Accept"), dialog);
    button->setAutoDefault(true);
    return button;
}

} // namespace

ZoomDialog::ZoomDialog(QWidget *parent)
    : QDialog(parent)
{
    acceptButton = makeAcceptButton(this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    const LimitEdits edits = addLimitRows(this, grid, 0);
    xMinEdit = edits.xMin;
    xMaxEdit = edits.xMax;
    yMinEdit = edits.yMin;
    yMaxEdit = edits.yMax;
    addButtonRow(grid, 2, acceptButton, cancelButton);
}

double ZoomDialog::xMinValue() const { return zoomFieldValue(xMinEdit->text()); }
double ZoomDialog::xMaxValue() const { return zoomFieldValue(xMaxEdit->text()); }
double ZoomDialog::yMinValue() const { return zoomFieldValue(yMinEdit->text()); }
double ZoomDialog::yMaxValue() const { return zoomFieldValue(yMaxEdit->text()); }

ZoomSelectedDialog::ZoomSelectedDialog(QWidget *parent)
    : QDialog(parent)
{
    acceptButton = makeAcceptButton(this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    temperature1Box = new QCheckBox(QStringLiteral("Temperature 1"), this);
    temperature2Box = new QCheckBox(QStringLiteral("Temperature 2"), this);
    temperature3Box = new QCheckBox(QStringLiteral("Temperature 3"), this);
    temperature4Box = new QCheckBox(QStringLiteral("Temperature 4"), this);

    auto *graphsBox = new QGroupBox(QStringLiteral("Available Graphs"), this);
    auto *boxRow = new QHBoxLayout(graphsBox);
    for (QCheckBox *box : {temperature1Box, temperature2Box, temperature3Box, temperature4Box})
        boxRow->addWidget(box);

    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(graphsBox, 0, 0, 1, 4, Qt::AlignCenter);
    const LimitEdits edits = addLimitRows(this, grid, 1);
    xMinEdit = edits.xMin;
    xMaxEdit = edits.xMax;
    yMinEdit = edits.yMin;
    yMaxEdit = edits.yMax;
    addButtonRow(grid, 3, acceptButton, cancelButton);
}

double ZoomSelectedDialog::xMinValue() const { return zoomFieldValue(xMinEdit->text()); }
double ZoomSelectedDialog::xMaxValue() const { return zoomFieldValue(xMaxEdit->text()); }
double ZoomSelectedDialog::yMinValue() const { return zoomFieldValue(yMinEdit->text()); }
double ZoomSelectedDialog::yMaxValue() const { return zoomFieldValue(yMaxEdit->text()); }

bool ZoomSelectedDialog::temperature1Selected() const { return temperature1Box->isChecked(); }
bool ZoomSelectedDialog::temperature2Selected() const { return temperature2Box->isChecked(); }
bool ZoomSelectedDialog::temperature3Selected() const { return temperature3Box->isChecked(); }
bool ZoomSelectedDialog::temperature4Selected() const { return temperature4Box->isChecked(); }
