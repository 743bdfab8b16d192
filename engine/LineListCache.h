#pragma once

#include "ExactSpectrum.h"
#include "LogBlock.h"
#include "SharedVoigtPass.h"

#include <QString>

#include <optional>
#include <vector>

// The line table the reader made of a file, kept for the other panels of
// one run: the panels read the same file one after another, and a file that
// has not changed meanwhile gives each of them the same table and the same
// log lines. The panels' Voigt pass is shared beside it. Owned by whoever
// dispatches the panels, for one dispatch.
class LineListCache
{
public:
    struct Table
    {
        std::vector<double> wavenumber, energy, strength;
        std::vector<int> weight, textNumber;
        LogBlock log; // the reader's lines from the first data line on
    };

    // What identifies the file's content on disk; taken before reading.
    struct Stamp
    {
        unsigned long long device = 0, inode = 0;
        long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0,
                  changedNanoseconds = 0;
        bool operator==(const Stamp &other) const;
    };
    static std::optional<Stamp> stampOf(const QString &fileName);

    // The table read from fileName, if the file is still the one read.
    const Table *find(const QString &fileName) const;
    void store(const QString &fileName, const Stamp &stamp, Table table);

    SharedVoigtPass voigtPass;
    // The exact model's line responses, for the next panel of the same shape.
    ExactSpectrum::Reuse exactModel;

private:
    QString storedName;
    Stamp storedStamp;
    std::optional<Table> stored;
};
