#include "TemperatureText.h"

#include <QLocale>

#include <cmath>

namespace {
// The user's own number format first, then the C form, so that "1500,5" and
// "1500.5" both mean the same under a comma-decimal locale.
double typedNumber(const QString &text, bool *ok = nullptr)
{
    bool isNumber = false;
    double value = QLocale().toDouble(text, &isNumber);
    if (!isNumber)
        value = QLocale::c().toDouble(text, &isNumber);
    if (ok)
        *ok = isNumber;
    return isNumber ? value : 0.0;
}
} // namespace

std::string temperatureText(const QString &fieldText, bool inElectronvolt)
{
    double value = typedNumber(fieldText);
    if (inElectronvolt)
        value *= kelvinPerElectronvolt;
    return QString::number(value, 'g', 6).toStdString();
}

QString temperatureProblem(const QString &fieldText, const QString &where)
{
    const QString text = fieldText.trimmed();
    if (text.isEmpty())
        return QString();
    bool isNumber = false;
    const double value = typedNumber(text, &isNumber);
    if (isNumber && std::isfinite(value) && value > 0)
        return QString();
    return QStringLiteral("%1: \"%2\" is not a positive number.").arg(where, fieldText);
}
