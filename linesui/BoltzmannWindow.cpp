/*
 * Shows how well one species' lines fit a Boltzmann plot and lets the user leave lines out, switch
 * the form of y and save the result. A species change rebuilds the table with fillTable and then
 * calls refit; a new form or a toggled check box calls refit alone. The check boxes hold the
 * user's choice: excludedRows reads them, Lines::boltzmannPlot computes the plot from them, and
 * the plot widget keeps the outcome, from which both exports draw. The flag filling is set while
 * code writes to the table, so that those writes don't start another fit.
 */
#include "BoltzmannWindow.h"

#include "BoltzmannPlotWidget.h"
#include "ExportDialog.h"
#include "LineReport.h"
#include "WholeFile.h"
#include "WindowPlacement.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString askFileName(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

// The picture of the plot in the chosen format, as the bytes of the file.
QByteArray pictureBytes(const BoltzmannPlotWidget &plot, const GraphExport::Settings &settings)
{
    // The image, SVG and PDF writers all write into this memory buffer, so the file on disk isn't
    // touched until the complete bytes exist.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    switch (settings.format) {
    case GraphExport::Format::Png: {
        // RGB32 has no transparency and a new QImage holds undefined pixels, so the fill must come
        // before the drawing.
        QImage image(settings.pixels, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        plot.render(painter, QSizeF(settings.pixels));
        // The painter has to let go of the image before it is encoded.
        painter.end();
        image.save(&buffer, "PNG");
        break;
    }
    case GraphExport::Format::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(settings.pixels);
        // The view box equals the size, so one drawing unit is one pixel and render gets the same
        // dimensions as for PNG.
        svg.setViewBox(QRect(QPoint(0, 0), settings.pixels));
        svg.setTitle(plot.title());
        // Declared after the generator, so it is destroyed first. That ends the drawing, and the
        // SVG is complete in the buffer by the time the data is returned below the switch.
        QPainter painter(&svg);
        plot.render(painter, QSizeF(settings.pixels));
        break;
    }
    case GraphExport::Format::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setPageLayout(QPageLayout(settings.page, settings.orientation, QMarginsF(10, 10, 10, 10)));
        pdf.setTitle(plot.title());
        QPainter painter(&pdf);
        const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
        // Drawn at screen scale so that the text keeps its size against the plot.
        const double scale = pdf.resolution() / 96.0;
        // At 1200 dots per inch the scale is 1200 / 96 = 12.5, so a printable width of 9000 dots
        // is passed to render as 720 units and scaled up again by the painter.
        painter.scale(scale, scale);
        plot.render(painter, QSizeF(page.width() / scale, page.height() / scale));
        break;
    }
    }
    return buffer.data();
}

// Sets just the suggested file name; the other settings keep the defaults of GraphExport::Settings
// until the dialog changes them.
GraphExport::Settings exportSettings()
{
    GraphExport::Settings settings;
    settings.fileName = QStringLiteral("boltzmann.png");
    return settings;
}

} // namespace

// Takes the analysis by value and moves it into the member, so the window works on its own data.
// From there on the body must use analysis, as lineAnalysis has been moved from.
BoltzmannWindow::BoltzmannWindow(Lines::Analysis lineAnalysis, QWidget *parent)
    : QWidget(parent, Qt::Window), chooseFileName(askFileName), analysis(std::move(lineAnalysis))
{
    setWindowTitle(QStringLiteral("Boltzmann Plot"));
    WindowPlacement::makeListed(this);
    plotWidget = new BoltzmannPlotWidget;
    speciesBox = new QComboBox;
    speciesBox->addItems(Lines::speciesOf(analysis));
    formBox = new QComboBox;
    // The order matters: refit takes index 1 as the energy-calibrated form.
    formBox->addItems({QStringLiteral("ln(area / (g A)): photon counts"),
                       QStringLiteral("ln(area \u00b7 \u03bb / (g A)): energy-calibrated")});
    lineTable = new QTableWidget(0, 5);
    lineTable->setHorizontalHeaderLabels({QStringLiteral("Use"), QStringLiteral("\u03bb [nm]"),
                                          QStringLiteral("E_k [eV]"), QStringLiteral("y \u00b1 \u03c3"),
                                          QStringLiteral("grade")});
    lineTable->verticalHeader()->hide();
    lineTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lineTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    resultLabel = new QLabel;
    resultLabel->setWordWrap(true);
    warningLabel = new QLabel;
    warningLabel->setWordWrap(true);
    warningLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    exportPictureButton = new QPushButton(QStringLiteral("Export Picture..."));
    exportCsvButton = new QPushButton(QStringLiteral("Export CSV..."));

    auto *choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("Species:")));
    choices->addWidget(speciesBox);
    choices->addWidget(new QLabel(QStringLiteral("y:")));
    choices->addWidget(formBox, 1);
    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(lineTable, 1);
    sideLayout->addWidget(resultLabel);
    sideLayout->addWidget(warningLabel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(exportPictureButton);
    buttons->addWidget(exportCsvButton);
    buttons->addStretch(1);
    closeButton = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(closeButton);
    sideLayout->addLayout(buttons);
    auto *splitter = new QSplitter;
    splitter->addWidget(plotWidget);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({560, 420});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(splitter, 1);

    // Connected after the boxes were filled, so that filling them doesn't start a fit. The table
    // is rebuilt before refit, because refit reads the check boxes of the species now chosen.
    connect(speciesBox, &QComboBox::currentTextChanged, this, [this] {
        fillTable();
        refit();
    });
    connect(formBox, &QComboBox::currentIndexChanged, this, &BoltzmannWindow::refit);
    // Column 0 holds the check boxes. Writing y values into column 3 also changes items, and must
    // not lead back into refit.
    connect(lineTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!filling && item->column() == 0)
            refit();
    });
    connect(exportPictureButton, &QPushButton::clicked, this, &BoltzmannWindow::exportPicture);
    connect(exportCsvButton, &QPushButton::clicked, this, &BoltzmannWindow::exportCsv);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The first fill and fit are done by hand, since the signals were not yet connected when the
    // species were added.
    fillTable();
    refit();
    resize(1000, 600);
}

// Returns a reference to the data inside the plot widget. Copy it if it must outlast the window or
// the next refit.
const Lines::BoltzmannPlotData &BoltzmannWindow::plot() const
{
    return plotWidget->plot();
}

// Returns indices into analysis.rows, taken from the user data of each unchecked box, not table
// row numbers. Every row needs its item in column 0, so this must not run while fillTable is still
// building rows.
std::vector<int> BoltzmannWindow::excludedRows() const
{
    std::vector<int> excluded;
    for (int r = 0; r < lineTable->rowCount(); ++r)
        if (lineTable->item(r, 0)->checkState() != Qt::Checked)
            excluded.push_back(lineTable->item(r, 0)->data(Qt::UserRole).toInt());
    return excluded;
}

// Asks for the plot with nothing excluded, to learn which lines belong to the species. All boxes
// start checked, so exclusions made earlier are lost when the species changes.
void BoltzmannWindow::fillTable()
{
    filling = true;
    Lines::BoltzmannSelection selection;
    selection.species = speciesBox->currentText();
    const Lines::BoltzmannPlotData plot = Lines::boltzmannPlot(analysis, selection);
    lineTable->setRowCount(int(plot.rows.size()));
    for (int r = 0; r < int(plot.rows.size()); ++r) {
        // Two steps of indexing: the plot row gives an identified peak, and the peak gives its
        // listed line. row.line isn't checked here, which relies on boltzmannPlot returning peaks
        // that have a line.
        const Lines::IdentifiedPeak &row = analysis.rows[std::size_t(plot.rows[std::size_t(r)])];
        const Lines::ListedLine &listed = analysis.lines[std::size_t(row.line)];
        auto *use = new QTableWidgetItem;
        use->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        use->setCheckState(Qt::Checked);
        use->setData(Qt::UserRole, plot.rows[std::size_t(r)]);
        lineTable->setItem(r, 0, use);
        lineTable->setItem(r, 1, new QTableWidgetItem(QString::number(listed.wavelength, 'f', 3)));
        // Converts the level energy from wavenumbers to eV; 80655 per cm comes out as about
        // 10.000.
        lineTable->setItem(r, 2, new QTableWidgetItem(QString::number(listed.energy / Lines::wavenumberPerEv, 'f', 3)));
        // Left empty because y depends on the chosen form; refit writes the text and needs the
        // item to exist.
        lineTable->setItem(r, 3, new QTableWidgetItem);
        lineTable->setItem(r, 4, new QTableWidgetItem(listed.grade));
    }
    filling = false;
}

// Recomputes the plot from the species, the form and the check boxes, then brings the picture,
// window title, y column and both labels into line with it. The table rows must already belong to
// the chosen species.
void BoltzmannWindow::refit()
{
    Lines::BoltzmannSelection selection;
    selection.species = speciesBox->currentText();
    selection.energyForm = formBox->currentIndex() == 1;
    selection.excludedRows = excludedRows();
    const Lines::BoltzmannPlotData plot = Lines::boltzmannPlot(analysis, selection);
    plotWidget->setPlot(plot);
    setWindowTitle(QStringLiteral("Boltzmann Plot \u2013 ") + plotWidget->title());

    filling = true;
    // Table row r is matched with fit point r, so both must keep the order of plot.rows. Excluded
    // lines have a point too, and their y stays visible.
    for (int r = 0; r < lineTable->rowCount() && r < int(plot.fit.points.size()); ++r) {
        const Lines::BoltzmannPoint &p = plot.fit.points[std::size_t(r)];
        lineTable->item(r, 3)->setText(p.usable ? QStringLiteral("%1 \u00b1 %2").arg(p.y, 0, 'f', 3).arg(p.sigma, 0, 'f', 3)
                                                : QStringLiteral("no area"));
    }
    filling = false;

    const Lines::BoltzmannFit &fit = plot.fit;
    QString text = QStringLiteral("%1 of %2 lines used, upper levels spanning %3 eV")
                       .arg(fit.linesUsed)
                       .arg(plot.rows.size())
                       .arg(fit.energySpanEv, 0, 'f', 2);
    // Two points always lie exactly on a straight line, so scatter and chi squared say something
    // from three lines on, where 3 - 2 = 1 degree of freedom is left.
    if (fit.linesUsed >= 3)
        text += QStringLiteral("; scatter %1 about the line, reduced \u03c7\u00b2 %2")
                    .arg(fit.scatter, 0, 'g', 3)
                    .arg(fit.reducedChi2, 0, 'g', 3);
    resultLabel->setText(text + QLatin1Char('.'));
    // A valid fit may still carry a warning; an invalid one shows the reason instead. An empty
    // text clears what the last fit left here.
    warningLabel->setText(fit.valid ? fit.warning : fit.message);
}

void BoltzmannWindow::exportPicture()
{
    ExportDialog dialog(this, QStringLiteral("Export Boltzmann Plot"), exportSettings());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const GraphExport::Settings settings = dialog.settings();
    QString reason;
    // Both names go into one arg call in the warning, so a percent sign in the file name isn't
    // taken for a placeholder.
    if (WholeFile::write(settings.fileName, pictureBytes(*plotWidget, settings), &reason) != WholeFile::Result::Written)
        QMessageBox::warning(this, QStringLiteral("Export Boltzmann Plot"),
                             QStringLiteral("Cannot write %1: %2").arg(settings.fileName, reason));
}

void BoltzmannWindow::exportCsv()
{
    QString fileName = chooseFileName(this, QStringLiteral("Export Boltzmann Plot as CSV"),
                                      QStringLiteral("CSV (*.csv);;All Files (*)"));
    if (fileName.isEmpty())
        return;
    if (!fileName.contains(QLatin1Char('.')))
        fileName += QStringLiteral(".csv");
    // Writes the plot as it stands in the widget, with the current form of y and the current
    // exclusions.
    const std::string text = Lines::boltzmannCsv(analysis, plotWidget->plot());
    QString reason;
    if (WholeFile::write(fileName, QByteArray(text.data(), qsizetype(text.size())), &reason)
        != WholeFile::Result::Written)
        QMessageBox::warning(this, QStringLiteral("Export Boltzmann Plot as CSV"),
                             QStringLiteral("Cannot write %1: %2").arg(fileName, reason));
}
