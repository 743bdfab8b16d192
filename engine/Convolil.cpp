/*
 * Turns a spectrum on a wavenumber grid into the broadened, pixel-averaged spectrum that is
 * written to disk. simulation_convolil() runs the ConvolutionSteps functions in a fixed order:
 * resample to uniform wavelengths, convolve with a Voigt profile, optionally smooth with a boxcar,
 * average over pixels, then scale and write. The steps hand data on through shared work arrays, A
 * for positions and B and C for intensities, so reordering them would feed a step stale data.
 * Unusable widths and too short a range are reported by throwing a QString.
 */
#include "Simulation.h"

#include "EngineText.h"
#include "ConvolutionSteps.h"
#include "Profiles.h"
#include "NumberText.h"
#include "Settings.h"
#include "TextFile.h"
#include "Truncation.h"
#include "WorkArrays.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

using EngineText::K;
using EngineText::number;
using EngineText::readDouble;

namespace {

constexpr double fwhmToHalfWidth = 1.6651092223153954;
constexpr double sqrtPi = 1.7724538509055159;

QString convolilLine(const QString &message)
{
    return QStringLiteral("CalculationPanel::simulation_convolil() -> ") + message;
}

// Index i - j limited to the grid 1..m: beyond either end the end point repeats.
long long clampToGrid(long long index, int m)
{
    // Needs m >= 1, since std::clamp is undefined when its lower bound exceeds its upper one. For
    // m = 5, index -1 becomes 1 and 8 becomes 5.
    return std::clamp<long long>(index, 1, m);
}

double sumOf(const double *values, int first, int last)
{
    double sum = 0;
    for (int i = first; i <= last; ++i)
        sum += values[i];
    return sum;
}

// A still runs from long to short wavelengths while B has been resampled in ascending order, so A
// is read backwards to pair the two.
void writeResampledFile(const double *A, const double *B, int m, const QString &fileName)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(std::max(m, 0)) * 32);
    for (int i = 1; i <= m; ++i)
        NumberText::appendPairLine(text, A[m + 1 - i] + 0.044, B[i]);
    TextFile::writeDiagnostic(fileName, text);
}

} // namespace

namespace ConvolutionSteps {

// Walks j up the new grid and k down the old one; as A descends, both move towards longer
// wavelengths. C accumulates, so it must be zero on entry. Scaling by oldStep / dlambda keeps the
// area: intensity 3 on a step of 2 becomes 12 on a step of 0.5.
void resample(const double *A, double *B, double *C, int m, double lambdaMin, double dlambda,
              double oldStep)
{
    int k = m;
    for (int j = 1; j <= m; ++j) {
        const double xj = lambdaMin + (j - 1) * dlambda;
        // The window reaches half a step below xj but a full step above it, and k never goes back,
        // so a point in the overlap goes to the lower cell. With xj = 500 and dlambda = 0.1, a
        // point at 500.07 is counted at 500 and not again at 500.1.
        while (k >= 1 && A[k] - (xj - 0.5 * dlambda) >= 1e-15 && (xj + dlambda) - A[k] >= 1e-15) {
            C[j] += B[k] * oldStep / dlambda;
            --k;
        }
    }
    for (int j = 1; j <= m; ++j)
        B[j] = C[j];
}

// Widths are converted to grid points first, so gG = 0.16651 and dlambda = 0.01 give aD = 10. With
// gL = 0 the profile is then a pure Gaussian that falls below half its peak at i = 9, so
// fwhmPoints is 19, and below a thousandth at i = 27, so nside is 26. Both gG and dlambda must be
// positive, as both end up as divisors.
ApparatusProfile tabulateVoigtProfile(double gL, double gG, double dlambda)
{
    ApparatusProfile result;
    result.profile.assign(maxprofile + 1, 0.0);
    std::vector<double> &profile = result.profile;

    // Widths in grid points; aD is the Gaussian's 1/e half width.
    const double aD = gG / fwhmToHalfWidth / dlambda;
    const double Y = ((gL * 0.5) / dlambda) / aD;
    const double norm = 1 / (aD * sqrtPi);

    double re = 0;
    double im = 0;
    complexProbability(0, Y, re, im);
    profile[0] = norm * re;
    const double cutoff = 0.001 * profile[0];

    result.nside = maxprofile;
    for (int i = 1; i <= maxprofile; ++i) {
        complexProbability(i / aD, Y, re, im);
        profile[i] = norm * re;
        if (result.fwhmPoints == 0 && 0.5 * profile[0] - profile[i] > 1e-15)
            result.fwhmPoints = 2 * i + 1;
        if (cutoff - profile[i] > 1e-15) {
            result.nside = i - 1;
            break;
        }
    }
    return result;
}

double normalisationTotal(const std::vector<double> &profile, int nside)
{
    return profile[0] + 2 * sumOf(profile.data(), 1, nside - 1);
}

// B and C must not overlap, because B is still read at neighbours of points already written. The
// profile is symmetric, so one stored side serves both signs of j.
void convolve(const double *B, double *C, int m, const std::vector<double> &profile, int nside)
{
    for (int i = 1; i <= m; ++i) {
        double sum = 0;
        for (int j = -nside; j <= nside; ++j)
            sum += B[clampToGrid(i - j, m)] * profile[std::abs(j)];
        C[i] = sum;
    }
}

int squareHalfWidth(double sq, double dlambda)
{
    // Adding 0.5 rounds to the nearest count: sq = 0.1 with dlambda = 0.03 gives 2, a boxcar of 5
    // points. A square narrower than one grid step gives 0, which the caller takes as no
    // smoothing.
    return truncateToInt(sq / (2 * dlambda) + 0.5);
}

void applySquareProfile(double *B, double *C, int m, int half)
{
    for (int i = 0; i <= m; ++i) {
        double sum = 0;
        for (long long j = -half; j <= half; ++j)
            sum += C[clampToGrid(i - j, m)];
        B[i] = sum;
    }
    const double width = 2.0 * half + 1.0;
    // Division waits for a second pass because C is still the source while the sums are formed.
    for (int i = 0; i <= m; ++i)
        C[i] = B[i] / width;
}

PixelLayout layPixels(double wsa, double wsz, double wsd, double lambdaMin, double lambdaMax,
                      double dlambda)
{
    PixelLayout layout;
    layout.pixelStart = wsa < lambdaMin ? lambdaMin : wsa;
    layout.pixelEnd = wsz > lambdaMax ? lambdaMax : wsz;
    // A pixel is never narrower than the grid spacing.
    layout.pixelWidth = wsd < dlambda ? dlambda : wsd;
    layout.pixelCount = truncateToInt((layout.pixelEnd - layout.pixelStart) / layout.pixelWidth + 1.0);
    return layout;
}

void reduceToPixels(double *spectrum, int m, double lambdaMin, double dlambda,
                    const PixelLayout &pixels)
{
    const double pixelWidth = pixels.pixelWidth;
    // Edges are compared on integers, so edges that agree to about one part
    // in 1e7 count as equal.
    const double r = 1e7 / pixels.pixelStart;
    const auto scaled = [r](double x) { return truncateToInt(x * r); };

    int kr = truncateToInt((pixels.pixelStart - lambdaMin) / dlambda);
    bool missed = false;
    for (int p = 0; p < pixels.pixelCount; ++p) {
        const double xp = pixels.pixelStart + p * pixelWidth;
        const int plo = scaled(xp - pixelWidth / 2);
        const int phi = scaled(xp + pixelWidth / 2);

        double acc = 0;
        int last = kr;
        bool pastGrid = true;
        for (int q = kr + 1; q <= m; ++q) {
            const double xq = lambdaMin + (q - 1) * dlambda;
            const int klo = scaled(xq - dlambda / 2);
            const int khi = scaled(xq + dlambda / 2);
            if (plo <= klo && khi <= phi) {
                acc += spectrum[q];
            } else if (plo <= klo && klo <= phi && phi < khi) {
                // The cell crosses the pixel's upper edge, so it counts by the fraction inside:
                // the distance from the cell's lower edge to the pixel's upper edge, divided by
                // dlambda. With dlambda = 1, pixelWidth = 3 and xq - xp = 1.8 that is 0.2.
                acc += ((xp - xq) + (pixelWidth + dlambda) / 2) * spectrum[q] / dlambda;
            } else if (klo < plo && plo <= khi) {
                acc += ((xq - xp) + (pixelWidth + dlambda) / 2) * spectrum[q] / dlambda;
            } else if (!missed) {
                // One miss is tolerated: the cell below the pixel where a scan starts.
                missed = true;
            } else {
                // The next pixel starts two cells back, so boundary cells
                // count for both neighbours; never below cell 0.
                missed = false;
                // The loop adds one, so a scan that stops at q = 10 resumes at q = 8.
                kr = std::max(q - 3, -1);
                pastGrid = false;
                break;
            }
            last = q;
        }
        if (pastGrid)
            kr = std::max(last - 1, -1);
        // Writing in place leaves the input of later pixels intact: as pixels are no narrower than
        // cells and start no lower than lambdaMin, pixel p + 1 at most touches the upper edge of
        // cell p + 1.
        spectrum[p + 1] = acc * dlambda / pixelWidth;
    }
}

void appendSpectrumRecord(std::string &out, double x, double y)
{
    static constexpr char gap[] = "        ";
    static constexpr char zero[] = "0.00000";
    char record[2 * NumberText::numberRoom + sizeof gap + 1];
    char *p = NumberText::writeNumber(record, x);
    p = std::copy(gap, gap + sizeof gap - 1, p);
    // NaN fails this comparison and so goes to writeNumber() instead of appearing as zero.
    if (1e-15 > y)
        p = std::copy(zero, zero + sizeof zero - 1, p);
    else
        p = NumberText::writeNumber(p, y);
    *p++ = '\n';
    out.append(record, p);
}

void writeSpectrumRecord(QTextStream &out, double x, double y)
{
    std::string record;
    appendSpectrumRecord(record, x, y);
    out << QString::fromLatin1(record.data(), static_cast<qsizetype>(record.size()));
}

// For example, outFile n2 with panel 3 and temp 300 gives n2_panel3_300K.dat, or
// n2_shift3_300K.dat for a shift panel.
QString spectrumFileName(const QString &outFile, bool shiftPanel, int panelNumber,
                         const QString &temp)
{
    return outFile + (shiftPanel ? QStringLiteral("_shift") : QStringLiteral("_panel"))
           + QString::number(panelNumber) + QStringLiteral("_") + temp + QStringLiteral("K.dat");
}

} // namespace ConvolutionSteps

void Simulation::simulation_convolil()
{
    using namespace ConvolutionSteps;

    log(convolilLine(QStringLiteral("Entering convolil")));

    const double gL = readDouble(settings->gammali);
    const double gG = readDouble(settings->gammagi);
    // A zero Gaussian width makes the profile infinite; a negative Lorentzian
    // one makes it meaningless.
    if (!(gG > 0))
        throw QStringLiteral("Gaussian width must be greater than 0!");
    if (gL < 0)
        throw QStringLiteral("Lorentzian width must not be negative!");

    const double wsa = readDouble(settings->wsa);
    const double wsz = readDouble(settings->wsz);
    const double wsd = readDouble(settings->wsd);

    WorkArrays::reuseOrRequest(spectrum);
    WorkArrays::retry(spectrum);
    WorkArrays::clearUsed(spectrum, anzstep);

    const int m = anzstep;
    double *A = gridPosition.get();
    double *B = gridIntensity.get();
    double *C = spectrum.get();

    // Inverting reverses the order: wavenumbers 20000 and 25000 become about 500.1 and 400.1 nm.
    // That is why the upper wavenumber limit gives lambdaMin.
    for (int k = 1; k <= m; ++k)
        A[k] = K / A[k];
    const double lambdaMax = K / wavnui;
    const double lambdaMin = K / wavnuf;
    // From here on these two members hold wavelengths, so both limits have to be computed before
    // either is overwritten.
    wavnuf = lambdaMax;
    wavnui = lambdaMin;
    const double dlambda = (lambdaMax - lambdaMin) / m;

    if (m > 1)
        resample(A, B, C, m, lambdaMin, dlambda, wavstep);
    // Replaced only now because resample() needs the step of the old grid.
    wavstep = dlambda;

    writeResampledFile(A, B, m, diagnosticPath(QStringLiteral("PhysBroadening.dat")));
    const double integralResampled = m < 2 ? 0.0 : dlambda * sumOf(B, 1, m);

    log(convolilLine(QStringLiteral("Points to convolute: ") + QString::number(m)));

    ApparatusProfile apparatus = tabulateVoigtProfile(gL, gG, dlambda);
    log(convolilLine(QStringLiteral("Calculating voigt profile")));
    if (apparatus.fwhmPoints > 0)
        log(convolilLine(QStringLiteral("FWHM (points): ") + QString::number(apparatus.fwhmPoints)));
    int nside = apparatus.nside;
    log(convolilLine(QStringLiteral("Width (points): ") + QString::number(2 * nside + 1)
                     + QStringLiteral("(maxprofile=") + QString::number(maxprofile) + QStringLiteral(")")));

    double total = 1.0;
    if (nside == 0) {
        // The nearest neighbours are already below the cutoff, so the profile acts as a single
        // point and convolve() copies B unchanged.
        apparatus.profile[0] = 1.0;
    } else {
        if (nside > maxprofile - 2) {
            log(convolilLine(QStringLiteral("WARNING: Voigt profile cut off! (maxprofile=")
                             + QString::number(maxprofile) + QStringLiteral(")")));
            nside = maxprofile;
        }
        // The total is only logged and tested; convolve() uses the profile as tabulated.
        total = normalisationTotal(apparatus.profile, nside);
    }
    log(convolilLine(QStringLiteral("Test of normalization ") + number(total)));
    log(convolilLine(QStringLiteral("Deviation in percent = ") + number((1.0 - total) * 100.0)));
    // A profile with nothing in it would turn every spectrum into zeros.
    if (!(std::isfinite(total) && total > 0))
        throw QStringLiteral("The apparatus profile cannot be sampled at a wavelength step of ") + number(dlambda)
            + QStringLiteral(" nm: check the Gaussian and Lorentzian widths.");
    const double sq = readDouble(settings->square);
    if (sq > lambdaMax - lambdaMin)
        throw EngineText::squareTooWide();

    log(convolilLine(QStringLiteral("Convoluting with voigt profile... (nside=") + QString::number(nside)
                     + QStringLiteral(")")));
    convolve(B, C, m, apparatus.profile, nside);

    const int half = squareHalfWidth(sq, dlambda);
    if (half > 0) {
        log(convolilLine(QStringLiteral("..with square profile, width (points) ', ")
                         + QString::number(2LL * half)));
        applySquareProfile(B, C, m, half);
    }
    // Must be taken before reduceToPixels() overwrites C.
    const double integralConvolved = m < 1 ? 0.0 : dlambda * sumOf(C, 1, m);

    if (wsd == dlambda && wsa == lambdaMin && wsz == lambdaMax)
        log(convolilLine(QStringLiteral("Skipping this part... write this code!")));

    const PixelLayout pixels = layPixels(wsa, wsz, wsd, lambdaMin, lambdaMax, dlambda);
    requestedPixelWidth = wsd;
    usedPixelWidth = pixels.pixelWidth;
    double integralPixels = 0;
    if (pixels.pixelCount >= 1) {
        reduceToPixels(C, m, lambdaMin, dlambda, pixels);
        integralPixels = pixels.pixelWidth * sumOf(C, 1, pixels.pixelCount);
    }

    log(convolilLine(QStringLiteral("Integral (delta) ") + number(integralDelta)));
    log(convolilLine(QStringLiteral("Integral (reduced delta or voigt) ") + number(integralReduced)));
    log(convolilLine(QStringLiteral("Integral (reduced delta or voigt) or (rayleigh) ") + number(integralResampled)));
    log(convolilLine(QStringLiteral("Integral (after convolution) ") + number(integralConvolved)));
    log(convolilLine(QStringLiteral("Integral (reduced datas) ") + number(integralPixels)));
    log(convolilLine(QStringLiteral("stepwidths : ")));
    log(convolilLine(number(wavstep) + QStringLiteral(" ") + number(dlambda) + QStringLiteral(" ")
                     + number(dlambda) + QStringLiteral(" ") + number(pixels.pixelWidth)));

    spectrumFile = spectrumFileName(QString::fromStdString(settings->outFile), shiftPanel, panelNumber,
                                    QString::fromStdString(settings->temp));
    const std::string header = "Lambda*[nm]*STP\n";
    // A range too short for a spectrum writes nothing: a header alone over
    // the spectrum of an earlier run would destroy it.
    if (pixels.pixelCount <= 1)
        throw EngineText::couldNotGenerate(settings->outFile);

    // A is reused for the pixel centres. pixelCount can reach m + 1, when pixels are as narrow as
    // the grid over the full range, so the arrays need an element m + 1.
    for (int i = 0; i < pixels.pixelCount; ++i) {
        A[i + 1] = pixels.pixelStart + i * pixels.pixelWidth;
        // The factor follows each pixel's own wavelength: 1 at 200 nm, 2 at 400 nm.
        C[i + 1] = C[i + 1] * A[i + 1] / 200.0;
    }
    std::string text = header;
    text.reserve(header.size() + static_cast<std::size_t>(pixels.pixelCount) * 32);
    for (int i = 1; i <= pixels.pixelCount; ++i)
        appendSpectrumRecord(text, A[i], C[i]);
    // A run whose file cannot be written must not pass for a success.
    TextFile::writeResult(spectrumFile, text);

    log(convolilLine(QStringLiteral("Leaving convolil")));
}
