#pragma once

#include "LineListCache.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Settings;

// The widget-free state and stages of one panel's run. The calculation panel
// and the headless runner both drive this class, so they write the same
// files and log lines. Log lines keep the panel's prefix because that is
// what users and their scripts read in the output log.
class Simulation : public QObject
{
    Q_OBJECT

public:
    // Largest grid; the work arrays are sized for it before the grid is known.
    static constexpr int maxspec = 320000;

    enum class Outcome { Completed, TemperatureError, Failed };
    struct RunResult
    {
        Outcome outcome = Outcome::Completed;
        QString message; // the error text when Failed
    };

    Simulation(int panelNumber, bool shiftPanel, QObject *parent = nullptr);
    ~Simulation() override;

    // The whole pipeline with the panel's error convention: stages run in
    // order, every error is caught and returned. onStatus receives the status
    // text before each stage ("Reading file...", "Boltzmann...", ...).
    RunResult runPipeline(Settings *settings,
                          const std::function<void(const QString &)> &onStatus = {});

    void clearLineTable();

    void simulation_readFile();
    void simulation_boltzmann();
    void simulation_wanposl();
    void simulation_convolil();
    // In place of the grid stages: the fit's exact model on the requested pixels.
    void simulation_exact();
    void releaseWorkArrays();

    // Which model turns the line table into the spectrum. Classic is the
    // grid pipeline with its diagnostic files; Exact writes the spectrum file only.
    enum class Model { Classic, Exact };
    Model model = Model::Classic;

    int panelNumber;
    bool shiftPanel;
    Settings *settings = nullptr;
    // When set, the reader takes the table from it for a file another panel
    // of the same run has read, and leaves its own table there.
    LineListCache *lineListCache = nullptr;

    int lineCount = 0;
    int anzstep = 0;
    double wavnui = 0.0;
    double wavnuf = 0.0;
    double integralDelta = 0.0;
    double integralReduced = 0.0;
    double wavstep = 0.0;
    // The camera pixel width asked for and the one the spectrum file has:
    // a pixel is never narrower than the grid spacing.
    double requestedPixelWidth = 0.0;
    double usedPixelWidth = 0.0;
    // Tells the user of a widened pixel after a run; empty when the pixel
    // is the one asked for.
    QString pixelWidthNotice() const
    {
        if (!(usedPixelWidth > requestedPixelWidth))
            return QString();
        return QStringLiteral("The camera pixel width %1 nm is finer than the simulation grid: "
                              "the spectrum has pixels of %2 nm.")
            .arg(QString::number(requestedPixelWidth, 'g', 6), QString::number(usedPixelWidth, 'g', 4));
    }

    QString spectrumFile;
    // Where the diagnostic tables go; empty is the working directory, as the
    // panels and the runner have it. A library caller keeps them out of its
    // user's working directory.
    QString diagnosticDirectory;

    // Work arrays of the grid stages: maxspec + 2 doubles each, 1-based.
    std::unique_ptr<double[]> gridPosition;
    std::unique_ptr<double[]> gridIntensity;
    std::unique_ptr<double[]> spectrum;

    // The line table, 1-based: element 0 is a placeholder 0.
    std::vector<double> lineWavenumber;
    std::vector<double> lineEnergy;
    std::vector<int> lineWeight;
    std::vector<double> lineStrength;
    std::vector<double> lineIntensity;
    // Where each line of the table stands in the input file, for messages
    // that name a line; 1-based like the table.
    std::vector<int> lineTextNumber;

signals:
    void debugPanel(const QString &text);
    // Many lines at once, sent in place of one debugPanel per line to a
    // receiver that is connected to it.
    void debugPanelLines(const LogBlock &lines);

private:
    void log(const QString &text) { emit debugPanel(text); }
    // Degenerate settings would otherwise turn into non-finite files or
    // out-of-range reads further down.
    static void validateGridSettings(const Settings &settings);
    QString diagnosticPath(const QString &fileName) const;
    void logLines(const LogBlock &lines);
    void readLineTable(const QString &fileName, LogBlock &notes);
    void takeTable(const LineListCache::Table &table);
    bool sortLineTableIfNeeded();
    int textNumberOfLine(int i) const;
    void checkPopulation(double wnorm, double tk) const;
    void checkIntensities() const;
    const std::string &lineRowsText(int n);

    // The rows of faltno111.dat and what they were made of: faltno.dat has
    // the same rows when the grid stage takes every line.
    struct LineRows
    {
        int n = -1;
        std::vector<double> wavenumber, intensity;
        std::string text;
    };
    LineRows lineRows;
};
