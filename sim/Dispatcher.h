#pragma once

#include "LineListCache.h"
#include "RunOptions.h"
#include "Settings.h"
#include "Simulation.h"

#include <QTextStream>

// Runs the four panels, and on request the shift comparison of one of them,
// the way the main window does, with one settings record shared by all runs.
// Log lines go to out, error messages to err.
class Dispatcher
{
public:
    Dispatcher(const RunOptions &options, QTextStream &out, QTextStream &err);

    // The process exit status.
    int run();

private:
    void fillSettings();
    void prepareSettingsForPanel(int panelNumber);
    std::string panelTemperature(int panelNumber) const;
    Simulation::Outcome runPanel(int panelNumber, bool shiftPanel);
    void runShiftComparison(int panelNumber);
    void reportSpectrumRange(const QString &spectrumFile);
    void writeLog(const QString &line);
    void writeLogLines(const LogBlock &lines);
    void flushFullBlock();
    void flushLog();
    void writeError(const QString &message);

    const RunOptions &options;
    QTextStream &out;
    QTextStream &err;
    Settings settings;
    // The panels read the line list once while it does not change.
    LineListCache lineLists;
    bool errorMet = false;
    // Pixel-width notices already written, so that each is said once.
    QStringList pixelNoticesGiven;
    static constexpr qsizetype logBlockBytes = 64 * 1024;
    QByteArray pendingLog;
};
