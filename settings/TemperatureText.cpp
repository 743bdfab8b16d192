#include "TemperatureText.h"

#include <QLocale>

namespace {
// The user's own number format first, then the C form, so that "1500,5" and
// "1500.5" both mean the same under a comma-decimal locale.
double typedNumber(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    return ok ? value : QLocale::c().toDouble(text);
}
} // namespace

std::string temperatureText(const QString &fieldText, bool inElectronvolt)
{
    double value = typedNumber(fieldText);
    if (inElectronvolt)
        value *= kelvinPerElectronvolt;
    return QString::number(value, 'g', 6).toStdString();
}
