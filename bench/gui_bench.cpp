// Times the desktop program on the N2+ line list, offscreen: from the Run
// button's click until the four panels have painted their graphs, with the
// classic pipeline and with "Exact Line Shapes", and the output log's cost
// per line. Run by hand:
//   QT_QPA_PLATFORM=offscreen glimmerline-gui-bench [data directory]
#include "HeapReuse.h"
#include "DebugPanel.h"
#include "InputPanel.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

double fourPanelRun(MainWindow &window, const QString &lineList, bool exact)
{
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == QLatin1String("Exact Line Shapes"))
            action->setChecked(exact);
    InputPanel *form = window.settingsForm();
    form->wavenumberEdit->setText("1");
    form->lorentzianEdit->setText("0.01");
    form->gaussianEdit->setText("0.02");
    form->beginningEdit->setText("340");
    form->endingEdit->setText("480");
    form->pixelWidthEdit->setText("0.02");
    form->squareWidthEdit->setText("0");
    form->scaleFactorEdit->setText("3");
    form->dopplerTempEdit->setText("300");
    form->dopplerMassEdit->setText("28");
    form->temperatureEdit1->setText("3000");
    form->temperatureEdit2->setText("5000");
    form->temperatureEdit3->setText("8000");
    form->temperatureEdit4->setText("12000");
    form->inputFileEdit->setText(lineList);
    form->runNameEdit->setText("bench");
    settle();

    const auto start = Clock::now();
    form->runButton->click();
    // The graphs and the log are painted once the event loop runs again.
    settle();
    return secondsSince(start);
}

// Seconds per line for `lines` lines appended to a log that holds `held`.
double logCostPerLine(int held, int lines)
{
    DebugPanel log;
    log.resize(800, 400);
    log.show();
    const QString line = QStringLiteral("CalculationPanel::simulation_readFile() -> 7.64e+06");
    for (int i = 0; i < held; ++i)
        log.debugMessage(line);
    settle();
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i)
        log.debugMessage(line);
    settle();
    return secondsSince(start) / lines;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the programs do.
    HeapReuse::keepFreedMemory();
    QApplication application(argc, argv);
    // The model switch is remembered; keep it out of the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    const QString dataDirectory = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                           : QStringLiteral(GLIMMERLINE_DATA_DIR);
    QTemporaryDir workDirectory;
    if (!workDirectory.isValid())
        return 1;
    QDir::setCurrent(workDirectory.path());
    const QString lineList = dataDirectory + "/n2plus-first-negative.csv";

    // A message box would stop the run: report it and close it.
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            const auto *box = qobject_cast<QMessageBox *>(modal);
            std::fprintf(stderr, "closed \"%s\": %s\n", qPrintable(modal->windowTitle()),
                         box ? qPrintable(box->text()) : "");
            modal->close();
        }
    });
    boxCloser.start(20);

    for (const bool exact : {false, true}) {
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            MainWindow window;
            window.resize(1600, 1000);
            window.show();
            settle();
            runs.push_back(fourPanelRun(window, lineList, exact));
        }
        std::printf("GUI four-panel N2+ run, %s, click to graphs: median %.3f s (min %.3f s, %zu runs)\n",
                    exact ? "exact line shapes" : "classic pipeline", median(runs),
                    *std::min_element(runs.begin(), runs.end()), runs.size());
    }

    std::printf("output log: %.2f us per line for 100,000 lines into an empty log\n", 1e6 * logCostPerLine(0, 100000));
    std::printf("output log: %.2f us per line for 12,300 lines into a log of 100,000\n",
                1e6 * logCostPerLine(100000, 12300));
    return 0;
}
