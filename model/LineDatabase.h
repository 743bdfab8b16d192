#pragma once

#include "LineList.h"

#include <QString>

#include <vector>

namespace Fit {

// Whether a file holds an SQLite database, by its first bytes.
bool isSqliteFile(const QString &fileName);

// Reads a molecular line database of tables lines (wavenumber, A, branch,
// upper_state) and upper_states (id, E_v, E_J, J, v, component). Air
// wavelengths come from the vacuum wavenumbers; g = 2J'+1 and E = E_v + E_J
// from the upper state; lower states are not used. Rows alike in every
// column but the id are one line: kept once and counted. Species and source
// come from a metadata table (name, source) when there is one. Throws
// Fit::Error naming the file and what is missing or wrong.
LineListFile readLineDatabase(const QString &fileName);

} // namespace Fit
