#pragma once

#include "Settings.h"
#include "Simulation.h"

#include <QStringList>

#include <vector>

// A panel's engine with a settings record and a line table set directly, so
// the grid stages run without the reader.
struct GridFixture
{
    static constexpr double K = 10002920.0;

    Settings settings;
    Simulation sim{1, false};
    QStringList logs;

    GridFixture()
    {
        settings.cfalt = "1";
        settings.gammali = "0.01";
        settings.gammagi = "0.02";
        settings.wsa = "300";
        settings.wsz = "400";
        settings.wsd = "0.01";
        settings.square = "0";
        settings.temp = "3000";
        settings.scaleFactor = "1";
        settings.outFile = "run1";
        settings.dopplerTemp = "300";
        settings.dopplerMass = "14";
        sim.settings = &settings;
        QObject::connect(&sim, &Simulation::debugPanel, [this](const QString &line) { logs << line; });
    }

    // Lines by ascending wavenumber, one intensity each.
    void setLines(const std::vector<double> &wavenumbers, const std::vector<double> &intensities)
    {
        sim.lineCount = static_cast<int>(wavenumbers.size());
        sim.lineWavenumber = {0.0};
        sim.lineIntensity = {0.0};
        sim.lineWavenumber.insert(sim.lineWavenumber.end(), wavenumbers.begin(), wavenumbers.end());
        sim.lineIntensity.insert(sim.lineIntensity.end(), intensities.begin(), intensities.end());
    }

    // Runs a stage and returns the message it threw, empty when it threw none.
    template<typename Stage>
    QString errorOf(Stage stage)
    {
        try {
            (sim.*stage)();
        } catch (const QString &message) {
            return message;
        }
        return QString();
    }
};
