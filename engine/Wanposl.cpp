/*
 * Builds a spectrum on an evenly spaced wavenumber grid from a table of line positions and
 * intensities. The wavelength settings give a range, which is moved onto the lines if it misses
 * them. Where a camera pixel is much wider than a line, each line falls into a single cell;
 * otherwise it is spread as a Voigt profile with a step of 2. Range, step, point count, both
 * integrals and the grid arrays are members of Simulation, and the line tables must be filled
 * before simulation_wanposl() runs. Tables and grid count from 1, lines must ascend in wavenumber,
 * and failures are thrown as QString.
 */
#include "Simulation.h"

#include "EngineText.h"
#include "NumberText.h"
#include "Settings.h"
#include "TextFile.h"
#include "Truncation.h"
#include "VoigtGrid.h"
#include "WorkArrays.h"


#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

using EngineText::K;
using EngineText::number;
using EngineText::readDouble;

namespace {

QString wanposlLine(const QString &message)
{
    return QStringLiteral("CalculationPanel::simulation_wanposl() -> ") + message;
}

// atoi without its undefined behaviour on out-of-range text.
int readInt(const std::string &text)
{
    // strtol stops at the ends of long on overflow and gives 0 for text without digits, so after
    // the clamp "99999999999" reads as INT_MAX and "abc" as 0.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// A Doppler width as large as the wavenumber itself has no physical meaning
// and makes every line profile vanish. Below 1 amu the mass is the odd one
// out (no atom is that light), otherwise the temperature.
void checkDopplerWidth(double dvdn0, double M, double T)
{
    // dvdn0 is the width as a fraction of the wavenumber. At 1 amu the limit is reached near
    // 1.95e12 K; an infinite dvdn0, from an overflowing T / M, also ends in a throw.
    if (dvdn0 < 1.0)
        return;
    if (M < 1.0)
        throw QStringLiteral("Doppler mass ") + number(M) + QStringLiteral(" amu gives no usable line width.");
    throw QStringLiteral("Doppler temperature ") + number(T) + QStringLiteral(" K gives no usable line width.");
}

// Largest k with Y[k] < limit, or 1 when there is none.
int lastLineBelow(const std::vector<double> &Y, int n, double limit)
{
    int lali = 1;
    for (int k = 1; k <= n; ++k) {
        if (Y[k] < limit)
            lali = k;
    }
    return lali;
}

// Smallest k with Y[k] > limit, or 0 when there is none.
int firstLineAbove(const std::vector<double> &Y, int n, double limit)
{
    for (int k = 1; k <= n; ++k) {
        if (Y[k] > limit)
            return k;
    }
    return 0;
}

using VoigtGrid::Grid;

// Every line adds its intensity to the one cell [lo, lo + wavstep] that
// holds it; returns the sum of the grid values.
double spreadDeltaPeaks(const Grid &grid, const std::vector<double> &Y,
                        const std::vector<double> &intensity, int n)
{
    double sum = 0;
    // k only moves forward through both inner loops, so the work grows with cells plus lines. This
    // needs Y in ascending order; a line out of order could be passed over.
    int k = 1;
    for (int i = 1; i <= grid.anzstep; ++i) {
        grid.intensity[i] = 0;
        grid.position[i] = grid.wavnui + (i - 1) * grid.wavstep;
        // The grid point is the centre of its cell: with wavnui 1000 and wavstep 10 the first cell
        // runs from 995 to 1005.
        const double lo = grid.position[i] - 0.5 * grid.wavstep;
        // Lines below this cell lie outside the grid or were taken already.
        while (k <= n && !(Y[k] >= lo))
            ++k;
        // Both edges belong to the cell, but a line on a shared edge is counted once, because k
        // has moved on before the next cell is looked at.
        while (k <= n && lo <= Y[k] && Y[k] <= lo + grid.wavstep) {
            // Dividing by the step makes the value a density: an intensity of 50 in a cell 10 wide
            // adds 5, and the caller's sum times wavstep gives 50 again.
            grid.intensity[i] += intensity[k] / grid.wavstep;
            ++k;
        }
        sum += grid.intensity[i];
    }
    return sum;
}

// Runs from the highest wavenumber down, so that K / position, the first column, ascends in the
// file.
void writeGridFile(const Grid &grid, const QString &fileName)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(grid.anzstep) * 32);
    for (int i = grid.anzstep; i >= 1; --i)
        NumberText::appendPairLine(text, K / grid.position[i], grid.intensity[i]);
    TextFile::writeDiagnostic(fileName, text);
}

} // namespace

// Throws at the first setting that cannot be used. Finiteness is checked before the ranges, so
// that the comparisons further down see no NaN or infinity.
void Simulation::validateGridSettings(const Settings &settings)
{
    const struct
    {
        const std::string &text;
        const char *label;
    } numericSettings[] = {
        {settings.gammali, "Lorentzian [nm]"},
        {settings.gammagi, "Gaussian [nm]"},
        {settings.wsa, "Beginning [nm]"},
        {settings.wsz, "Ending [nm]"},
        {settings.wsd, "Camera Pixel Width"},
        {settings.square, "Square Width [nm]"},
        {settings.scaleFactor, "Broadening scale factor"},
        {settings.dopplerTemp, "Doppler temp. [K]"},
        {settings.dopplerMass, "Doppler mass [amu]"},
    };
    for (const auto &setting : numericSettings) {
        if (!std::isfinite(readDouble(setting.text)))
            throw QString::fromLatin1(setting.label) + QStringLiteral(" is not a finite number!");
    }

    if (readDouble(settings.scaleFactor) < 0)
        throw QStringLiteral("Broadening scale factor must not be negative!");
    if (!(readDouble(settings.dopplerMass) > 0))
        throw QStringLiteral("Doppler mass must be greater than 0!");
    if (!(readDouble(settings.dopplerTemp) > 0))
        throw QStringLiteral("Doppler temperature must be greater than 0!");

    const double wsa = readDouble(settings.wsa);
    const double wsz = readDouble(settings.wsz);
    // With cfalt 1 the limits must be positive and ascending. Otherwise their reciprocals are
    // used, so they only have to differ from zero: 400 and 300 fail in the first case and pass in
    // the second.
    const bool validRange = readInt(settings.cfalt) == 1 ? (0 < wsa && wsa < wsz)
                                                         : (wsa != 0 && wsz != 0);
    if (!validRange)
        throw EngineText::couldNotGenerate(settings.outFile);
}

// Settles range and point count first, then picks one of two ways to fill the grid, and finally
// writes the diagnostic files. Each branch sets the final anzstep, wavstep and wavnuf, which the
// code after it relies on.
void Simulation::simulation_wanposl()
{
    log(wanposlLine(QStringLiteral("Entering wanposl function")));

    const double sf = readDouble(settings->scaleFactor);
    const double M = readDouble(settings->dopplerMass);
    const double T = readDouble(settings->dopplerTemp);
    // Relative Doppler width: times a wavenumber it gives a width in the same unit. 300 K and 28
    // amu give 2.34e-06, or 0.059 at 25000. A mass of 0 does no harm here, since
    // validateGridSettings() throws before the value is used.
    const double dvdn0 = std::sqrt(T / M) * 7.1623e-07;
    log(QStringLiteral("doppler mass = ") + number(M) + QStringLiteral(" doppler temp = ") + number(T));

    // A reused array still holds the values of an earlier run. It is cleared further down, once
    // anzstep is final.
    WorkArrays::reuseOrRequest(gridPosition);
    WorkArrays::reuseOrRequest(gridIntensity);
    WorkArrays::retry(gridPosition);
    WorkArrays::retry(gridIntensity);

    validateGridSettings(*settings);

    const double wsa = readDouble(settings->wsa);
    const double wsz = readDouble(settings->wsz);
    double linitial = 0;
    double dellam = 0;
    if (readInt(settings->cfalt) == 1) {
        linitial = wsa;
        dellam = wsz - wsa;
    } else {
        linitial = 1.0 / wsz;
        dellam = 1.0 / wsa - 1.0 / wsz;
    }
    // dellam can be negative in the reciprocal case, where the limits may come in either order,
    // hence the absolute value.
    if (readDouble(settings->square) > std::fabs(dellam))
        throw EngineText::squareTooWide();
    // The smallest wavelength gives the largest wavenumber, so the beginning of the range becomes
    // the upper end wavnuf.
    wavnuf = K / linitial;
    wavnui = K / (linitial + dellam);

    // One point per 2 wavenumbers, both ends included: a span of 100.7 is cut to 100, giving 51.5
    // and so 51 points.
    anzstep = truncateToInt(0.5 * truncateToInt(wavnuf - wavnui) + 1.5);
    integralDelta = 0;
    integralReduced = 0;

    if (anzstep > maxspec) {
        anzstep = maxspec;
        wavnuf = wavnui + 2.0 * maxspec;
        log(wanposlLine(QStringLiteral("anzstep = maxspec, linitial set to ")
                        + number(999708.0852391102 / wavnuf)));
    }

    const std::vector<double> &Y = lineWavenumber;
    // Guards the scans against a table shorter than its count says.
    const int n = std::max(0, std::min({lineCount, static_cast<int>(lineWavenumber.size()) - 1,
                                        static_cast<int>(lineIntensity.size()) - 1}));

    // Keep the grid on the lines.
    if (n >= 1) {
        // A range wholly above the lines is moved to end at the last one: 21000 to 21200 with 101
        // points and a last line at 20000 becomes 19798 to 20000. With a single line the next test
        // then holds too, and the range starts at that line instead.
        if (wavnui >= Y[n]) {
            wavnui = Y[n] - 2.0 * anzstep;
            wavnuf = Y[n];
        }
        if (Y[1] >= wavnuf) {
            wavnui = Y[1];
            wavnuf = Y[1] + 2.0 * anzstep;
        }
    }

    int lali = lastLineBelow(Y, n, wavnui);
    const int lagi = firstLineAbove(Y, n, wavnui);
    log(QStringLiteral("lali = ") + QString::number(lali));
    log(QStringLiteral("lagi = ") + QString::number(lagi));

    // The unbroadened sum of the lines strictly inside the range, the counterpart of
    // integralReduced.
    for (int k = 1; k <= n; ++k) {
        if (wavnui < Y[k] && Y[k] < wavnuf)
            integralDelta += lineIntensity[k];
    }

    // For n of 3 or more this leaves lali between 2 and n - 1, with a line on each side. For n = 2
    // a lali of 1 becomes 2 and then 1 again.
    if (lali == 1)
        lali = 2;
    if (lali == n)
        lali = n - 1;

    const double wsd = readDouble(settings->wsd);
    const double gl = sf * 2.008;
    const double s = wavnuf + wavnui;
    // The pixel width turned into wavenumbers at the middle of the range, as s * s / 4 is the mean
    // squared. From 19900 to 20100, s is 40000 and a wsd of 0.1 gives 4.
    const double wsdnu = ((wsd * 0.25) * (s * s)) * 1e-07;

    if (wsdnu >= 10 * (dvdn0 * wavnuf + gl)) {
        log(wanposlLine(QStringLiteral("wsd > 10 *(dnc+dvdn0), linewidths neglected!")));
        wavstep = wsdnu / 5;
        // The grid holds every point up to the end of the range, at most maxspec.
        const int t = truncateToInt(truncateToInt(wavnuf - wavnui) / wavstep + 1.0);
        anzstep = std::min(t, maxspec);
        // The upper end moves down onto the last grid point: a span of 200 with a step of 30 gives
        // 7 points and ends 180 above wavnui.
        wavnuf = wavnui + wavstep * (anzstep - 1);
        if (t > maxspec)
            log(wanposlLine(QStringLiteral("anzstep = maxspec, linitial set to ")
                            + number(999708.0852391102 / wavnuf)));
        if (anzstep < 2)
            throw EngineText::couldNotGenerate(settings->outFile);

        WorkArrays::clearUsed(gridPosition, anzstep);
        WorkArrays::clearUsed(gridIntensity, anzstep);
        const Grid grid{gridPosition.get(), gridIntensity.get(), anzstep, wavnui, wavstep};
        integralReduced += spreadDeltaPeaks(grid, Y, lineIntensity, n);
        integralReduced *= wavstep;
    } else {
        log(wanposlLine(QStringLiteral("from delta peak to voigt ...")));
        log(wanposlLine(QStringLiteral("lines within a range of 100 times of FWHM")));
        log(wanposlLine(QStringLiteral("of a single line are taken into account")));
        log(QStringLiteral("*****WANPOSL ELSE VALUES*******"));
        log(QStringLiteral("gl = ") + number(gl));
        log(QStringLiteral("dvdn0 = ") + number(dvdn0));
        log(QStringLiteral("linitial = ") + number(linitial));
        log(QStringLiteral("dellam = ") + number(dellam));
        log(QStringLiteral("wavnuf = ") + number(wavnuf));
        log(QStringLiteral("wavnui = ") + number(wavnui));
        log(QStringLiteral("wavstep = ") + number(2.0));
        log(QStringLiteral("anzstep = ") + QString::number(anzstep));
        checkDopplerWidth(dvdn0, M, T);

        wavstep = 2.0;
        // Adding 1 to INT_MAX would overflow, so that value is kept as it is. t can only lower
        // anzstep, which already respects maxspec.
        const int truncatedHalfSpan = truncateToInt((wavnuf - wavnui) * 0.5);
        const int t = truncatedHalfSpan < INT_MAX ? truncatedHalfSpan + 1 : INT_MAX;
        if (t < anzstep)
            anzstep = t;
        wavnuf = wavnui + 2.0 * (anzstep - 1);
        if (anzstep < 2)
            throw EngineText::couldNotGenerate(settings->outFile);

        WorkArrays::clearUsed(gridPosition, anzstep);
        WorkArrays::clearUsed(gridIntensity, anzstep);
        const Grid grid{gridPosition.get(), gridIntensity.get(), anzstep, wavnui, wavstep};
        // With a cache its shared pass does the spreading and also gets energies, strengths and
        // weights. Without one the profiles come from the intensities alone.
        if (lineListCache) {
            const SharedVoigtPass::Lines lines{Y, lineEnergy, lineStrength, lineWeight, lineIntensity, lineCount, n};
            integralReduced += lineListCache->voigtPass.spread(grid, lines, lali, dvdn0, gl);
        } else {
            integralReduced += VoigtGrid::spreadVoigtProfiles(grid, Y, lineIntensity, n, lali, dvdn0, gl);
        }
        integralReduced *= wavstep;
    }

    const Grid grid{gridPosition.get(), gridIntensity.get(), anzstep, wavnui, wavstep};
    writeGridFile(grid, diagnosticPath(QStringLiteral("falt.dat")));
    double phys_int = 0;
    for (int i = anzstep; i >= 1; --i)
        phys_int += gridIntensity[i];
    log(QStringLiteral("phys_int = ") + number(phys_int));

    TextFile::writeDiagnostic(diagnosticPath(QStringLiteral("faltno.dat")), lineRowsText(n));

    log(wanposlLine(QStringLiteral("Leaving wanposl function")));
}
