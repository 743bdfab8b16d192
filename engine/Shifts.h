#pragma once

#include <array>
#include <functional>
#include <string>

class Settings;

// The shift comparison recomputes a spectrum six times with the wavelength
// range moved by fractions of one camera pixel. The main window and the
// headless runner share this table so both write the same six files.
struct ShiftEntry
{
    int panelNumber;
    const char *title;
    double factor; // fraction of the pixel width
};

const std::array<ShiftEntry, 6> &shiftTable();

// One end of the moved range: atof(saved) + step * factor, as text with ten
// significant digits. Each shift starts again from the saved text, so the
// moves never add up.
std::string shiftedLimit(const std::string &saved, double step, double factor);

// Calls runShift once per entry of the table, in order, with settings.wsa
// and settings.wsz moved by the entry's fraction of the pixel width
// (settings.wsd); afterwards the record holds its own texts again.
void runShifted(Settings &settings, const std::function<void(const ShiftEntry &)> &runShift);
