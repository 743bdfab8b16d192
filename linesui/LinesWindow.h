#pragma once

#include "LineAnalysis.h"
#include "PeakLabels.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class BoltzmannWindow;
class Graph;
class InputPanel;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// Finds and names the peaks of a measured spectrum with the form's line list
// and instrument: a sortable, filterable table, labels on the panels' graphs,
// and the way to the Boltzmann plot.
class LinesWindow : public QWidget
{
    Q_OBJECT

public:
    LinesWindow(InputPanel *form, std::vector<Graph *> panelGraphs, QWidget *parent = nullptr);

    void setMeasuredFile(const QString &fileName);
    const std::optional<Lines::Analysis> &analysis() const { return result; }

    // Modal file dialogs go through this, so that tests can answer them.
    using FileNameChooser = std::function<QString(QWidget *parent, const QString &caption)>;
    FileNameChooser chooseOpenFile;
    FileNameChooser chooseSaveFile;

    // The fit dialog's species beyond the form's list, and its response:
    // peaks are named from those lists too and measured through the response.
    struct FitSources
    {
        QStringList lineLists;
        QString responseFile;
    };
    std::function<FitSources()> fitSources;

    // Read by tests and by nothing else.
    QLineEdit *measuredFileEdit = nullptr;
    QLineEdit *extraListsEdit = nullptr;
    QLabel *fitSourcesLabel = nullptr;
    QLineEdit *temperatureEdit = nullptr;
    QDoubleSpinBox *thresholdSpin = nullptr;
    QPushButton *identifyButton = nullptr;
    QLabel *messageLabel = nullptr;
    QLineEdit *filterEdit = nullptr;
    QComboBox *statusFilter = nullptr;
    QTableView *table = nullptr;
    QStandardItemModel *model = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    QPushButton *boltzmannButton = nullptr;
    QPushButton *saveTableButton = nullptr;
    QPushButton *closeButton = nullptr;
    std::vector<PeakLabels *> labels() const;
    BoltzmannWindow *boltzmannWindow() const;

public slots:
    void identify();
    void showBoltzmannPlot();
    void saveTable();
    // Zooms every panel with a spectrum to the row's line.
    void zoomToRow(const QModelIndex &index);
    // The panels now show this measured file (empty: none); labels of
    // another file's peaks leave them.
    void drawnSpectrumChanged(const QString &fileName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createSourceGroup();
    void fillTable();
    void markGraphs();
    void showMessage(const QString &text, bool isError);
    void showFitSources();
    Lines::AnalysisInput inputFromFields() const;

    InputPanel *form;
    std::vector<QPointer<Graph>> graphs;
    std::vector<QPointer<PeakLabels>> graphLabels;
    std::optional<Lines::Analysis> result;
    QPointer<BoltzmannWindow> plotWindow;
    QString labelledFile; // whose peaks the panels' labels name; empty: none shown
};
