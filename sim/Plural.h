#pragma once

#include <QString>

#include <cstddef>

// "1 spectrum", "2 spectra": a count with its noun in the right number.
inline QString countOf(std::size_t count, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

inline QString spectrumCount(std::size_t count)
{
    return countOf(count, QStringLiteral("spectrum"), QStringLiteral("spectra"));
}
