#pragma once

#include "LineAnalysis.h"

#include <QWidget>

#include <functional>

class BoltzmannPlotWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The Boltzmann plot of an identification: points, fitted line, T ± error in
// the title, a check box per line (the fit follows at once), and exports.
class BoltzmannWindow : public QWidget
{
    Q_OBJECT

public:
    BoltzmannWindow(Lines::Analysis analysis, QWidget *parent = nullptr);

    // The save dialog goes through this, so that tests can answer it.
    using FileNameChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>;
    FileNameChooser chooseFileName;

    const Lines::BoltzmannPlotData &plot() const;

    // Read by tests and by nothing else.
    BoltzmannPlotWidget *plotWidget = nullptr;
    QComboBox *speciesBox = nullptr;
    QComboBox *formBox = nullptr;
    QTableWidget *lineTable = nullptr;
    QLabel *resultLabel = nullptr;
    QLabel *warningLabel = nullptr;
    QPushButton *exportPictureButton = nullptr;
    QPushButton *exportCsvButton = nullptr;
    QPushButton *closeButton = nullptr;

public slots:
    void refit();
    void exportPicture();
    void exportCsv();

private:
    void fillTable();
    std::vector<int> excludedRows() const;

    Lines::Analysis analysis;
    bool filling = false;
};
