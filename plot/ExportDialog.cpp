/*
 * Asks for the file, format and size or page of a picture in a modal dialog and hands the answers
 * to GraphExport for writing. File name and format follow each other: a known suffix, typed or
 * browsed to, moves the format box, and a newly chosen format is applied to the name.
 * exportPictures is the whole path, from building and running the dialog through settings() to the
 * write and its error box.
 */
#include "ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

constexpr int largestSide = 10000;

QString pictureFilter()
{
    return QStringLiteral("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)");
}

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QSpinBox *sideBox(int value)
{
    auto *box = new QSpinBox;
    // The range has to be set before the value, which is clamped to it: a new QSpinBox ends at 99,
    // so a side of 800 would become 99.
    box->setRange(16, largestSide);
    box->setSuffix(QStringLiteral(" px"));
    box->setValue(value);
    return box;
}

} // namespace

ExportDialog::ExportDialog(QWidget *parent, const QString &title, const GraphExport::Settings &initial)
    : QDialog(parent), chooseSaveFileName(askSaveFileName)
{
    setWindowTitle(title);

    // The fields and rows are made without a parent. The form layout built on the dialog below
    // adopts them, so the dialog deletes them.
    fileEdit = new QLineEdit(initial.fileName);
    fileEdit->setMinimumWidth(320);
    browseButton = new QPushButton(QStringLiteral("Browse..."));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(browseButton);

    formatBox = new QComboBox;
    // Each entry carries its Format as item data, so formats are looked up by value and the order
    // of the list is free to change.
    formatBox->addItem(QStringLiteral("PNG image"), int(GraphExport::Format::Png));
    formatBox->addItem(QStringLiteral("SVG drawing"), int(GraphExport::Format::Svg));
    formatBox->addItem(QStringLiteral("PDF document"), int(GraphExport::Format::Pdf));
    formatBox->setCurrentIndex(formatBox->findData(int(initial.format)));

    widthBox = sideBox(initial.pixels.width());
    heightBox = sideBox(initial.pixels.height());
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(widthBox);
    sizeRow->addWidget(new QLabel(QStringLiteral("x")));
    sizeRow->addWidget(heightBox);
    sizeRow->addStretch(1);

    pageBox = new QComboBox;
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::Letter})
        pageBox->addItem(QPageSize::name(id), int(id));
    // findData returns -1 for a page size that is not offered, which the maximum turns into the
    // first entry, A4.
    pageBox->setCurrentIndex(std::max(0, pageBox->findData(int(initial.page.id()))));
    landscapeBox = new QCheckBox(QStringLiteral("Landscape"));
    landscapeBox->setChecked(initial.orientation == QPageLayout::Landscape);
    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(pageBox);
    pageRow->addWidget(landscapeBox);
    pageRow->addStretch(1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("File:"), fileRow);
    form->addRow(QStringLiteral("Format:"), formatBox);
    form->addRow(QStringLiteral("Size (PNG, SVG):"), sizeRow);
    form->addRow(QStringLiteral("Page (PDF):"), pageRow);
    form->addRow(buttons);

    connect(browseButton, &QPushButton::clicked, this, &ExportDialog::browse);
    connect(formatBox, &QComboBox::currentIndexChanged, this, &ExportDialog::formatChosen);
    connect(fileEdit, &QLineEdit::textChanged, this, &ExportDialog::updateButtons);
    // textEdited fires for the user's typing but not for setText, so a name rewritten by
    // formatChosen is not read back as input. The size fields need their own call here because
    // followSuffix changes the format box with its signals blocked.
    connect(fileEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        followSuffix(text);
        updateSizeFields();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The boxes were filled before their signals were connected, so this call brings the suffix,
    // the enabled fields and the Save button into line with the initial settings.
    formatChosen();
}

// Replaces the QFileDialog call that browse uses by default. browse calls the chooser without
// testing it, so an empty function must not be passed.
void ExportDialog::setSaveFileChooser(SaveFileChooser chooser)
{
    chooseSaveFileName = std::move(chooser);
}

GraphExport::Format ExportDialog::chosenFormat() const
{
    return GraphExport::Format(formatBox->currentData().toInt());
}

GraphExport::Settings ExportDialog::settings() const
{
    GraphExport::Settings chosen;
    chosen.format = chosenFormat();
    // The suffix is applied once more because typing changes the name without going through
    // formatChosen.
    chosen.fileName = GraphExport::withSuffix(fileEdit->text().trimmed(), chosen.format);
    chosen.pixels = QSize(widthBox->value(), heightBox->value());
    chosen.page = QPageSize(QPageSize::PageSizeId(pageBox->currentData().toInt()));
    chosen.orientation = landscapeBox->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return chosen;
}

void ExportDialog::browse()
{
    const QString chosen = chooseSaveFileName(this, windowTitle(), fileEdit->text(), pictureFilter());
    // An empty answer means that the file dialog was cancelled, and the fields stay as they were.
    if (chosen.isEmpty())
        return;
    // The order matters: the suffix of the new name has to pick the format before formatChosen
    // applies the format to the name. The other way round, a chosen .svg would meet the format
    // selected earlier.
    fileEdit->setText(chosen);
    followSuffix(chosen);
    formatChosen();
}

void ExportDialog::followSuffix(const QString &fileName)
{
    // A suffix the user typed picks the format.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("svg") || suffix == QLatin1String("pdf")) {
        // Unblocked, the index change would run formatChosen, which replaces the text while the
        // user is still typing in it.
        const QSignalBlocker quiet(formatBox);
        formatBox->setCurrentIndex(formatBox->findData(int(GraphExport::formatOf(fileName))));
    }
}

void ExportDialog::updateSizeFields()
{
    const bool pdf = chosenFormat() == GraphExport::Format::Pdf;
    widthBox->setEnabled(!pdf);
    heightBox->setEnabled(!pdf);
    pageBox->setEnabled(pdf);
    landscapeBox->setEnabled(pdf);
}

void ExportDialog::formatChosen()
{
    updateSizeFields();
    // An empty field is left empty, so Save stays disabled. setText emits textChanged, which leads
    // to updateButtons and not back here.
    if (!fileEdit->text().trimmed().isEmpty())
        fileEdit->setText(GraphExport::withSuffix(fileEdit->text().trimmed(), chosenFormat()));
    updateButtons();
}

void ExportDialog::updateButtons()
{
    buttons->button(QDialogButtonBox::Save)->setEnabled(!fileEdit->text().trimmed().isEmpty());
}

QString ExportDialog::exportPictures(QWidget *parent, const QString &title, const QString &suggestedFile,
                                     const std::vector<GraphExport::Picture> &pictures)
{
    // Format, size and page start from the defaults of GraphExport::Settings at each call; the
    // choices of the last export are not remembered.
    GraphExport::Settings initial;
    initial.fileName = GraphExport::withSuffix(suggestedFile, initial.format);
    ExportDialog dialog(parent, title, initial);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const GraphExport::Settings chosen = dialog.settings();
    const QString error = GraphExport::write(chosen, pictures);
    if (!error.isEmpty()) {
        QMessageBox::warning(parent, title, error);
        return QString();
    }
    // This is the name after withSuffix, which can differ from the text the user typed.
    return chosen.fileName;
}
