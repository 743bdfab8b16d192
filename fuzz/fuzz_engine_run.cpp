// Whole engine runs on fuzzed settings and line lists. The input holds the
// settings as its first eleven lines (Wavenumber? flag, Lorentzian, Gaussian,
// beginning, ending, pixel width, square width, temperature, scale factor,
// Doppler temperature, Doppler mass); the rest is the line list.
//
// Output checks: a run reported as a success leaves a whole spectrum file
// and no file with a number that is not finite; a failed run leaves no
// spectrum file.
#include "FuzzSupport.h"
#include "Settings.h"
#include "Simulation.h"

#include <QFile>
#include <QList>

#include <array>
#include <cmath>

namespace {

std::array<std::string Settings::*, 11> settingFields{
    &Settings::cfalt, &Settings::gammali, &Settings::gammagi,     &Settings::wsa,
    &Settings::wsz,   &Settings::wsd,     &Settings::square,      &Settings::temp,
    &Settings::scaleFactor, &Settings::dopplerTemp, &Settings::dopplerMass};

// Fills the settings from the first lines; returns where the line list starts.
size_t readSettings(const uint8_t *data, size_t size, Settings &settings)
{
    size_t at = 0;
    for (std::string Settings::*field : settingFields) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            ++end;
        settings.*field = std::string(reinterpret_cast<const char *>(data) + at, end - at);
        at = end < size ? end + 1 : end;
    }
    return at;
}

bool isFiniteNumber(const QByteArray &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

void checkSpectrumFile(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        FuzzSupport::fail(QStringLiteral("a successful run left no spectrum file"));
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || lines.first() != "Lambda*[nm]*STP" || !lines.last().isEmpty())
        FuzzSupport::fail(QStringLiteral("the spectrum file is not whole"));
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 9 || !isFiniteNumber(fields.first())
            || (fields.last() != "0.00000" && !isFiniteNumber(fields.last())))
            FuzzSupport::fail(QStringLiteral("spectrum line %1 is not two finite numbers: %2")
                                  .arg(i + 1)
                                  .arg(QString::fromLatin1(lines[i].left(80))));
    }
}

void checkNoNonFiniteNumbers()
{
    const QDir here = QDir::current();
    for (const QString &name : here.entryList(QDir::Files)) {
        if (name == QLatin1String("lines.csv"))
            continue;
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll().toLower();
        if (text.contains("nan") || text.contains("inf"))
            FuzzSupport::fail(name + QStringLiteral(" holds a number that is not finite"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::enterPrivateDirectory();
    FuzzSupport::clearDirectory();

    Settings settings;
    const size_t listStart = readSettings(data, size, settings);
    settings.file = FuzzSupport::writeInput("lines.csv", data + listStart, size - listStart).toStdString();
    settings.outFile = "run";

    Simulation simulation(1, false);
    const Simulation::RunResult result = simulation.runPipeline(&settings);
    const QString spectrum = simulation.spectrumFile;
    if (result.outcome == Simulation::Outcome::Completed) {
        checkSpectrumFile(spectrum);
        checkNoNonFiniteNumbers();
    } else if (!spectrum.isEmpty() && QFile::exists(spectrum)) {
        FuzzSupport::fail(QStringLiteral("a failed run left a spectrum file: ") + result.message);
    }
    return 0;
}
