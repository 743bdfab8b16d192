/*
 * Builds two dialogs that collect axis limits, one of them with a choice of temperatures as well.
 * Both get their fields, validators and buttons from the same helpers, so they differ only in the
 * check boxes and the row numbers. One parser serves the validator and the value getters: the
 * validator decides through it whether Accept is enabled, and the getters use it again when the
 * caller asks for the numbers.
 */
#include "ZoomDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QValidator>
#include <cmath>
#include <optional>

namespace {

// A limit as the user types it: in the user's locale or in the C form.
// "inf" and "nan" are no limits a graph can show.
std::optional<double> typedLimit(const QString &text)
{
    bool ok = false;
    // The user's locale wins where both forms would fit: with German settings "1.500" is 1500, and
    // the C form is not tried. "1,5" gives 1.5 there as well.
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Lets a field hold only nothing or a number; text on its way to a number
// ("-", "1e") may stand while typing, and keeps Accept disabled until done.
class LimitValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        // An empty field is acceptable because it stands for an unchanged limit. "1e3" parses and
        // is acceptable, "1e" does not parse but has only number characters and is intermediate,
        // and "inf" is invalid at its first letter, so the field refuses the keystroke.
        if (input.isEmpty() || typedLimit(input))
            return Acceptable;
        return onlyNumberCharacters(input) ? Intermediate : Invalid;
    }

private:
    static bool onlyNumberCharacters(const QString &input)
    {
        const QLocale locale;
        // The characters of both accepted forms together. A sign or separator missing here could
        // not be typed, even though the parser would understand it.
        const QString allowed = QStringLiteral("0123456789.,+-eE") + locale.decimalPoint()
                                + locale.groupSeparator() + locale.negativeSign() + locale.positiveSign()
                                + locale.exponential();
        for (const QChar character : input) {
            if (!allowed.contains(character))
                return false;
        }
        return true;
    }
};

} // namespace

double zoomFieldValue(const QString &text)
{
    if (text.isEmpty())
        return -1.0;
    // The fallback is reached only by text the validator does not accept, such as a lone "-".
    return typedLimit(text).value_or(0.0);
}

namespace {

// Non-owning pointers to the fields, which belong to the dialog; copying the struct copies only
// the pointers.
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
    // A line edit does not take ownership of its validator, so each validator is made a child of
    // its field and goes away with it.
    for (QLineEdit *edit : {edits.xMin, edits.xMax, edits.yMin, edits.yMax})
        edit->setValidator(new LimitValidator(edit));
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

// Accept stays disabled while a field holds an unfinished number, so no
// such text can reach the graphs as a silent 0.
void enableAcceptOnlyForNumbers(const LimitEdits &edits, QPushButton *acceptButton)
{
    // Captured by value, since the lambda runs long after this function and its caller's local
    // struct are gone.
    const auto update = [edits, acceptButton] {
        bool allNumbers = true;
        for (QLineEdit *edit : {edits.xMin, edits.xMax, edits.yMin, edits.yMax})
            allNumbers = allNumbers && edit->hasAcceptableInput();
        acceptButton->setEnabled(allNumbers);
    };
    // The button is the context object, so the connections end when it is destroyed. textChanged
    // also reports text set by code, unlike textEdited. No first call is needed: the fields start
    // empty, which is acceptable, and the button starts enabled.
    for (QLineEdit *edit : {edits.xMin, edits.xMax, edits.yMin, edits.yMax})
        QObject::connect(edit, &QLineEdit::textChanged, acceptButton, update);
}

void addButtonRow(QGridLayout *grid, int row, QPushButton *acceptButton, QPushButton *cancelButton)
{
    // Each button spans two of the four columns and leans towards the middle, so the pair sits
    // centred under the fields.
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
    setWindowTitle(QStringLiteral("Zoom All"));
    // Tab order follows creation by default, so making the buttons first puts them ahead of the
    // fields.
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
    enableAcceptOnlyForNumbers(edits, acceptButton);
    addButtonRow(grid, 2, acceptButton, cancelButton);
}

// Reads the field at the time of the call, so the dialog must still exist, though it may already
// be closed.
double ZoomDialog::xMinValue() const { return zoomFieldValue(xMinEdit->text()); }
double ZoomDialog::xMaxValue() const { return zoomFieldValue(xMaxEdit->text()); }
double ZoomDialog::yMinValue() const { return zoomFieldValue(yMinEdit->text()); }
double ZoomDialog::yMaxValue() const { return zoomFieldValue(yMaxEdit->text()); }

ZoomSelectedDialog::ZoomSelectedDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zoom Selected Graphs"));
    acceptButton = makeAcceptButton(this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    temperature1Box = new QCheckBox(QStringLiteral("Temperature 1"), this);
    temperature2Box = new QCheckBox(QStringLiteral("Temperature 2"), this);
    temperature3Box = new QCheckBox(QStringLiteral("Temperature 3"), this);
    temperature4Box = new QCheckBox(QStringLiteral("Temperature 4"), this);

    auto *graphsBox = new QGroupBox(QStringLiteral("Available Graphs"), this);
    auto *boxRow = new QHBoxLayout(graphsBox);
    // Adding a box to this layout moves it from the dialog into the group box, which then owns it.
    for (QCheckBox *box : {temperature1Box, temperature2Box, temperature3Box, temperature4Box})
        boxRow->addWidget(box);

    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(graphsBox, 0, 0, 1, 4, Qt::AlignCenter);
    // The group box takes row 0, so the limits fill rows 1 and 2 and the buttons go to row 3.
    const LimitEdits edits = addLimitRows(this, grid, 1);
    xMinEdit = edits.xMin;
    xMaxEdit = edits.xMax;
    yMinEdit = edits.yMin;
    yMaxEdit = edits.yMax;
    enableAcceptOnlyForNumbers(edits, acceptButton);
    addButtonRow(grid, 3, acceptButton, cancelButton);
}

double ZoomSelectedDialog::xMinValue() const { return zoomFieldValue(xMinEdit->text()); }
double ZoomSelectedDialog::xMaxValue() const { return zoomFieldValue(xMaxEdit->text()); }
double ZoomSelectedDialog::yMinValue() const { return zoomFieldValue(yMinEdit->text()); }
double ZoomSelectedDialog::yMaxValue() const { return zoomFieldValue(yMaxEdit->text()); }

// Accept does not depend on the boxes, so the caller may find all four of these false.
bool ZoomSelectedDialog::temperature1Selected() const { return temperature1Box->isChecked(); }
bool ZoomSelectedDialog::temperature2Selected() const { return temperature2Box->isChecked(); }
bool ZoomSelectedDialog::temperature3Selected() const { return temperature3Box->isChecked(); }
bool ZoomSelectedDialog::temperature4Selected() const { return temperature4Box->isChecked(); }
