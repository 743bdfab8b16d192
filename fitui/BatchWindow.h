#pragma once

#include "BatchFit.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BatchJob;
class Graph;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Fits every spectrum of a file in the background, then shows each fitted
// parameter (± error) against the spectrum and the table of all fits; both
// can be exported.
class BatchWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BatchWindow(QWidget *parent);

    // Starts the batch; the window shows its progress until it ends.
    void start(Fit::Problem problem, std::shared_ptr<const MeasuredSpectrum::SpectrumSet> set);
    bool isRunning() const;

    // What the table lists, in the file's order: the rows of the last run.
    const std::vector<BatchFit::Row> &rows() const { return fitted; }
    const std::vector<std::string> &parameterNames() const { return names; }
    // The table exactly as the runner writes NAME_batch.csv.
    QByteArray tableText() const;

    // The save dialog goes through this, so that tests can answer it.
    using FileNameChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &suggested)>;
    FileNameChooser chooseTableName;

    // Read by tests and by nothing else.
    BatchJob *job() const { return batch; }
    Graph *graph = nullptr;
    QComboBox *parameterBox = nullptr;
    QTableWidget *table = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *exportTableButton = nullptr;
    QPushButton *exportPlotButton = nullptr;

signals:
    void batchEnded();

public slots:
    void cancel();
    void exportTable();
    void exportPlot();

private slots:
    void showProgress(int done, int total);
    void batchFinished(const BatchFit::Output &output);
    void batchFailed(const QString &message);
    void showParameter();

private:
    QWidget *createPlot();
    void setRunning(bool running);
    void fillTable();
    void setStatus(const QString &text, bool isError);
    QString fileLabel() const;
    // What a point's error bar spans: the noise's error, and the line
    // data's beside it when the batch refitted over them.
    double errorBar(const Fit::ParameterResult &parameter) const;

    BatchJob *batch;
    std::shared_ptr<const MeasuredSpectrum::SpectrumSet> set;
    std::vector<std::string> names;
    std::vector<BatchFit::Row> fitted;
    std::vector<double> position;              // per row of fitted: where it sits on the plot's x axis
    QString positionTitle;
    bool lineData = false; // the table carries the line data's errors
};
