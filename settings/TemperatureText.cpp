#include "TemperatureText.h"

namespace {
// Exactly 11600, not 11604.5: spectra made earlier must stay reproducible.
constexpr double kelvinPerElectronvolt = 11600.0;
}

std::string temperatureText(const QString &fieldText, bool inElectronvolt)
{
    double value = fieldText.toDouble();
    if (inElectronvolt)
        value *= kelvinPerElectronvolt;
    return QString::number(value, 'g', 6).toStdString();
}
