#pragma once

#include "Fit.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class Graph;
class QAction;
class InputPanel;
class QLabel;
class QPushButton;
class QTableWidget;

// Shows one finished fit: measured points and the best model with the
// residual underneath, the parameters with their errors, the reduced χ² and
// the correlations. It can save the report and put the values into the form.
class FitResultWindow : public QWidget
{
    Q_OBJECT

public:
    FitResultWindow(Fit::Result result, const QString &measuredFileName, InputPanel *form, QWidget *parent);

    const Fit::Result &result() const { return fitResult; }

    // The save dialog goes through this, so that tests can answer it.
    using FileNameChooser = std::function<QString(QWidget *parent, const QString &caption)>;
    FileNameChooser chooseReportName;

    // Read by tests and by nothing else.
    Graph *spectrumGraph = nullptr;
    Graph *residualGraph = nullptr;
    QLabel *summaryLabel = nullptr;
    QLabel *undeterminedLabel = nullptr;
    QLabel *adequacyLabel = nullptr;
    QLabel *electronDensityLabel = nullptr; // n_e in both units; hidden without electrons
    QLabel *messageLabel = nullptr;
    QTableWidget *parameterTable = nullptr;
    QTableWidget *correlationTable = nullptr;
    QPushButton *saveReportButton = nullptr;
    QPushButton *applyButton = nullptr;
    QPushButton *exportPictureButton = nullptr;

public slots:
    void saveReport();
    void applyToForm();
    // The spectrum with the model, and the residual, as one picture.
    void exportPicture();

private:
    QWidget *createGraphs();
    QWidget *createParameterTable();
    QWidget *createCorrelationTable();
    void showMessage(const QString &text, bool isError);
    void showGraphMenu(Graph *graph, const QPoint &pos);
    // Adequate or not, with the noise ratio.
    QString verdictText() const;

    Fit::Result fitResult;
    InputPanel *form;
    QList<QAction *> menuActions; // of the graphs' latest context menu
};

// The two report files of a run name: NAME_fit.json and NAME_fit.dat.
struct FitReportFiles
{
    QString json;
    QString table;
};
// A chosen file name may already carry the _fit.json or _fit.dat ending.
FitReportFiles fitReportFiles(const QString &chosenName);
