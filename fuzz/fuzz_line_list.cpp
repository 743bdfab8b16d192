// The line-list reader and the Boltzmann weighting on arbitrary files.
#include "FuzzSupport.h"
#include "Settings.h"
#include "Simulation.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::enterPrivateDirectory();
    FuzzSupport::clearDirectory();
    Settings settings;
    settings.file = FuzzSupport::writeInput("lines.csv", data, size).toStdString();
    settings.temp = "5000";
    Simulation simulation(1, false);
    simulation.settings = &settings;
    try {
        simulation.simulation_readFile();
        const int n = simulation.lineCount;
        if (simulation.lineWavenumber.size() != std::size_t(n) + 1 || simulation.lineWeight.size() != std::size_t(n) + 1)
            FuzzSupport::fail(QStringLiteral("line table sizes disagree with the line count"));
        simulation.simulation_boltzmann();
        // Weighting that succeeded leaves only finite intensities.
        for (int i = 1; i <= n; ++i) {
            if (!std::isfinite(simulation.lineIntensity[i]))
                FuzzSupport::fail(QStringLiteral("intensity of line %1 is not finite").arg(i));
        }
    } catch (const QString &) {
        // A named error is the expected outcome for most inputs.
    }
    return 0;
}
