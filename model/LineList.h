#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <limits>

#include <vector>

namespace Fit {

struct Line
{
    double wavelength = 0; // nm
    double energy = 0;     // upper level, cm-1
    double weight = 0;     // statistical weight g of the upper level
    double probability = 0; // transition probability A, 1/s
    double uncertainty = std::numeric_limits<double>::quiet_NaN(); // relative, of A, from its grade; NaN: no grade

    // Molecular lines: the upper state's energy split as energy = vibrational
    // + rotational, with its quantum numbers. NaN and -1 on atomic lines.
    double vibrationalEnergy = std::numeric_limits<double>::quiet_NaN(); // E_v, cm-1
    double rotationalEnergy = std::numeric_limits<double>::quiet_NaN();  // E_J, cm-1
    int v = -1;                                                          // v' of the upper state
    double J = std::numeric_limits<double>::quiet_NaN();                 // J' of the upper state
    QByteArray branch;                                                   // e.g. "P1", "R2"; empty when unknown
    int component = -1;                                                  // fine-structure component of the upper state

    // Atomic lines, for pressure and Stark broadening: the lower level's
    // energy and both levels' J; NaN when the list does not give them.
    double lowerEnergy = std::numeric_limits<double>::quiet_NaN(); // cm-1
    double upperJ = std::numeric_limits<double>::quiet_NaN();
    double lowerJ = std::numeric_limits<double>::quiet_NaN();
    // Orbital angular momentum l of the outer electron of each level, from
    // its configuration; -1 when not known.
    int upperL = -1;
    int lowerL = -1;
    QByteArray species; // as the list names it (field 6), e.g. "Ar I"; empty when not given

    bool molecular() const { return vibrationalEnergy == vibrationalEnergy; }
};

// The relative uncertainty bound of an accuracy grade of A (AAA, AA, A+, A,
// B+, B, C+, C, D+, D, E; E taken as 70 %); NaN for an empty or unknown grade.
double gradeUncertainty(const QByteArray &grade);

// Whether the second header line of a line list declares the molecular
// layout: its column (16) is described as E_v and its column (17) as E_J,
// e.g. "(16) vibrational part E_v ...; (17) rotational part E_J ...".
// Such a list carries v' in field 7, J' in 9, the branch in 11 and the upper
// spin component in 12, and field 2 must equal field 16 + field 17.
bool declaresSplitEnergies(const QByteArray &columnsHeader);

// The upper state's fine-structure component written as "2", or as "F2e"
// (F2, parity e) as some sources write it; -1 for anything else.
int componentNumber(const QByteArray &text);

// A line list as read from its file, with what it says of itself.
struct LineListFile
{
    std::vector<Line> lines; // as the file orders them (a database's by ascending wavelength)
    QString species;         // field 6 of the first line, or a database's metadata; may be empty
    QString source;          // header line 1, or a database's metadata; may be empty
    bool database = false;
    int duplicateRows = 0; // of a database: rows that repeat another in every column but the id, dropped
    int emptyRows = 0;     // of a database: rows without a positive A, dropped

    // What was dropped, in words; empty when nothing was.
    QString dropped() const;
};

// Reads a line list: the program's text format, or a molecular SQLite
// database (recognised by its content; see LineDatabase.h).
//
// The text format: two header lines, then lines of at least five
// comma-separated fields (wavelength nm, E cm-1, index, g, A); the accuracy
// grade of A is read from field 13 when present. A list whose header
// declares split energies also fills the molecular fields of every line; an
// atomic list as the NIST import writes it (configurations in fields 14 and
// 16) gives each line's species (field 6), the lower level's energy (field
// 9), both J (11, 12) and each level's outer l. Throws Fit::Error naming file and line.
LineListFile readLineListFile(const QString &fileName);
// Whether the lines of this file are molecular, from its first bytes or its
// header alone: a database, or a text list whose header declares split
// energies. A file that cannot be opened counts as atomic; reading it names the fault.
bool molecularLineListFile(const QString &fileName);
std::vector<Line> readLineList(const QString &fileName);

} // namespace Fit
