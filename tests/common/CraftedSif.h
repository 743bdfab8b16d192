#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The kinetic series from the shared camera files with an image structure
// whose counts multiply past 64 bits to the total it states (16777216 frames
// of 2^40 values, 0 in all), a time-stamp line for every claimed frame and a
// little of the data. Empty when the shared file is not there.
inline QByteArray craftedKineticSif(const QString &sharedKineticSif)
{
    QFile file(sharedKineticSif);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    const QByteArray image = "Pixel number65541 1 1024 1024 1 100 1 102400 1024";
    const QByteArray subImage = "\n65538 1 1024 1024 1 1024 1 0\n";
    const qsizetype imageAt = bytes.indexOf(image);
    const qsizetype subAt = bytes.indexOf(subImage, imageAt);
    if (imageAt < 0 || subAt < 0)
        return QByteArray();
    const QByteArray data = bytes.mid(subAt + subImage.size(), 2000);
    bytes.truncate(subAt);
    bytes.replace(imageAt, image.size(), "Pixel number65541 0 1048575 1048575 0 16777216 1 0 1099511627776");
    bytes += "\n65538 0 1048575 1048575 0 1 1 0";
    bytes += QByteArray(qsizetype(1) << 24, '\n');
    bytes += data;
    return bytes;
}
