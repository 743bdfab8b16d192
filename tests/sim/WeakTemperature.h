#pragma once

#include "ExactModel.h"
#include "LineList.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <random>
#include <vector>

// Two lines whose upper levels lie only 300 cm-1 apart, measured at 40000 K
// with noise: their ratio moves so little with the temperature that, with
// the noise of seed 5, the fitted temperature's error comes out larger than
// the temperature itself (finite, and within its bounds); with seed 6 the
// same fit lands lower and is determined.
struct WeakTemperatureCase
{
    QString lineList;
    QString spectrum;
};

// The spectrum holds one noisy column per seed.
inline WeakTemperatureCase writeWeakTemperatureCase(const QString &directory, const std::vector<unsigned> &seeds = {5})
{
    WeakTemperatureCase files{directory + "/two-close-levels.csv", directory + "/two-close-levels-measured.csv"};
    QFile list(files.lineList);
    if (!list.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(files.lineList));
    list.write("two lines of close upper levels\nwavelength,E,index,g,A\n500.0,30000,1,3,1e7\n500.5,30300,2,3,1e7\n");
    list.close();

    std::vector<double> x;
    for (int i = 0; i < 300; ++i)
        x.push_back(499.0 + 0.01 * i);
    Fit::LineShape shape;
    shape.gaussian = 0.05;
    shape.dopplerMass = 14;
    const std::vector<double> S = Fit::modelSpectrum(Fit::readLineList(files.lineList), x, shape, 40000);
    const double peak = *std::max_element(S.begin(), S.end());
    std::vector<std::vector<double>> y;
    for (unsigned seed : seeds) {
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, 18.0);
        y.emplace_back();
        for (double s : S)
            y.back().push_back(1000 * s / peak + 10 + noise(random));
    }
    QByteArray text;
    for (std::size_t i = 0; i < x.size(); ++i) {
        text += QByteArray::number(x[i], 'f', 2);
        for (const std::vector<double> &column : y)
            text += ',' + QByteArray::number(column[i], 'f', 3);
        text += '\n';
    }
    QFile measured(files.spectrum);
    if (!measured.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(files.spectrum));
    measured.write(text);
    return files;
}
