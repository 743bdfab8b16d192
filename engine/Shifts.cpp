/*
 * Runs a caller's function once per table entry with the wavelength range moved by a fraction of a
 * pixel. The range travels through the settings' text fields, so each run reads it like any other
 * setting, and a guard object restores the original texts at the end.
 */
#include "Shifts.h"

#include "Settings.h"

#include <QString>
#include <cstdlib>

const std::array<ShiftEntry, 6> &shiftTable()
{
    static const std::array<ShiftEntry, 6> table{{
        {1, "Shift -3/4 (panel = 1)", -0.75},
        {2, "Shift -2/4 (panel = 2)", -0.5},
        {3, "Shift -1/4 (panel = 3)", -0.25},
        {4, "Shift 1/4 (panel = 4)", 0.25},
        {5, "Shift 2/4 (panel = 5)", 0.5},
        {6, "Shift 3/4 (panel = 6)", 0.75},
    }};
    return table;
}

std::string shiftedLimit(const std::string &saved, double step, double factor)
{
    // With step 0.04 and factor -0.75 the move is -0.03, so a saved "300" becomes "299.97".
    const double delta = step * factor;
    return QString::number(std::atof(saved.c_str()) + delta, 'g', 10).toStdString();
}

namespace {

// Puts the range texts back however the runs end.
class RangeRestorer
{
public:
    explicit RangeRestorer(Settings &settings)
        : settings(settings), savedWsa(settings.wsa), savedWsz(settings.wsz)
    {
    }
    ~RangeRestorer()
    {
        // Runs during unwinding too, so an exception from runShift cannot leave a moved range
        // behind.
        settings.wsa = savedWsa;
        settings.wsz = savedWsz;
    }
    RangeRestorer(const RangeRestorer &) = delete;
    RangeRestorer &operator=(const RangeRestorer &) = delete;

    Settings &settings;
    const std::string savedWsa;
    const std::string savedWsz;
};

} // namespace

void runShifted(Settings &settings, const std::function<void(const ShiftEntry &)> &runShift)
{
    // Must be made before the loop overwrites the fields, as it copies the texts every shift
    // starts from.
    const RangeRestorer saved(settings);
    const double step = std::atof(settings.wsd.c_str());
    for (const ShiftEntry &shift : shiftTable()) {
        settings.wsa = shiftedLimit(saved.savedWsa, step, shift.factor);
        settings.wsz = shiftedLimit(saved.savedWsz, step, shift.factor);
        runShift(shift);
    }
}
