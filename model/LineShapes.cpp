/*
 * Works out how wide each spectral line is and how far its centre moves. lineTerms reduces the
 * built-in Balmer fits, the entries from readStarkTable and the level data to a few numbers per
 * line; the width and shift functions then scale those numbers with the plasma state in LineShape,
 * so a new density or pressure needs no new matching. Gaussian parts are added in quadrature and
 * Lorentzian parts linearly, and compose turns the two sums into a Voigt profile. A term left at
 * zero contributes nothing.
 */
#include "LineShapes.h"

#include "LineReader.h"
#include "ModelError.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace Fit {
namespace {

// Narrower than any physical line; keeps the profile a function.
constexpr double sigmaFloor = 1e-7;

// CGS constants for the van der Waals width.
constexpr double electronCharge = 4.80320471e-10; // statcoulomb
constexpr double hbar = 1.054571817e-27;          // erg s
constexpr double bohrRadius = 5.29177210903e-9;   // cm
constexpr double boltzmann = 1.380649e-16;        // erg/K
constexpr double atomicMass = 1.66053906660e-24;  // g
constexpr double lightSpeed = 2.99792458e10;      // cm/s

// Both inputs are full widths in nm. Gaussian 0.1 and Lorentzian 0.05 give sigma 0.0425, gamma
// 0.025 and fwhm 0.0267 + 0.1027 = 0.1294.
VoigtWidths compose(double gaussianFwhm, double lorentzianFwhm)
{
    VoigtWidths widths;
    widths.sigma = std::max(gaussianFwhm / (2 * std::sqrt(2 * std::log(2.0))), sigmaFloor);
    widths.gamma = std::max(lorentzianFwhm / 2, 0.0);
    // Taken back from sigma, not from the argument, so that the floor counts: with both inputs
    // zero the fwhm is still about 2.4e-7 nm and can be divided by.
    const double fG = widths.sigma * 2 * std::sqrt(2 * std::log(2.0));
    const double fL = 2 * widths.gamma;
    // An approximation to the Voigt width that holds at both ends: without a Lorentzian it gives
    // fG, without a Gaussian 0.5346 + sqrt(0.2166) = 1.0000 times fL.
    widths.fwhm = 0.5346 * fL + std::sqrt(0.2166 * fL * fL + fG * fG);
    return widths;
}

double dopplerFwhm(double lambda, const LineShape &shape)
{
    // A negative temperature counts as zero, which keeps the root real. The mass divides and must
    // be above zero. At 656.279 nm, 300 K and 1 amu the width is 0.0081 nm.
    return lambda * 7.1623e-7 * std::sqrt(std::max(shape.dopplerTemp, 0.0) / shape.dopplerMass);
}

double fixedPressureFwhm(double lambda, const LineShape &shape)
{
    // Grows with the square of the wavelength: a broadening of 1 gives 0.0502 nm at 500 nm.
    return 2.008 * shape.broadening * lambda * lambda / 1e7;
}

double densityFactor(const LineTerms &terms, const LineShape &shape)
{
    // Written as a negation so that a NaN density also switches the Stark terms off.
    if (!(shape.electronDensity > 0))
        return 0;
    // For the first Balmer fit at 1e22 m^-3 this is 0.1^0.67965 = 0.209, hence a width of 1.098 *
    // 0.209 = 0.23 nm.
    return std::pow(shape.electronDensity / terms.starkDensity, terms.starkPower);
}

// Stark FWHM fits of Gigosos, Gonzalez & Cardenoso, Spectrochim. Acta B 58
// (2003) 1489: w = a (n_e / 1e23 m^-3)^b nm. Air wavelengths and the upper
// level's energy (cm-1) identify the line.
struct BalmerFit
{
    double wavelength;
    double upperEnergy;
    double a;
    double b;
};
constexpr BalmerFit balmerFits[] = {{656.279, 97492.3, 1.098, 0.67965}, {486.135, 102823.9, 4.800, 0.68116}};
constexpr double matchTolerance = 0.05; // nm

// Rydberg constant for infinite mass, cm-1 (CODATA 2018).
constexpr double rydberg = 109737.31568;

QByteArray normalised(const QByteArray &species)
{
    // Makes "AR  I" and "Ar I" both "ar i", the spelling of the keys in ionizationEnergy; a new
    // key there must have this form or it is never found.
    return species.simplified().toLower();
}

} // namespace

double ionizationEnergy(const QByteArray &species)
{
    // First and second ionization energies, cm-1, from the NIST Atomic Spectra
    // Database's ionization energies (the values it lists in 2024).
    static const std::map<QByteArray, double> energies{
        {"h i", 109678.7718},  {"he i", 198310.6672}, {"he ii", 438908.8785}, {"li i", 43487.1142},
        {"c i", 90820.348},    {"n i", 117225.7},     {"o i", 109837.02},     {"ne i", 173929.75},
        {"na i", 41449.451},   {"mg i", 61671.05},    {"al i", 48278.48},     {"si i", 65747.76},
        {"ar i", 127109.842},  {"ar ii", 222848.3},   {"k i", 35009.814},     {"ca i", 49305.924},
        {"fe i", 63737.704},   {"cu i", 62317.46},    {"kr i", 112914.433},   {"kr ii", 196475.4},
        {"xe i", 97833.787},   {"xe ii", 169180.0}};
    const auto found = energies.find(normalised(species));
    return found == energies.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
}

double meanSquareRadius(double energy, int l, double ionization, int coreCharge)
{
    const double n2 = coreCharge * coreCharge * rydberg / (ionization - energy);
    return 0.5 * n2 * (5 * n2 + 1 - 3 * l * (l + 1));
}

std::vector<StarkEntry> readStarkTable(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the Stark table %1: %2").arg(name, file.errorString()).toStdString());
    static const char *columnNames[] = {"wavelength", "species", "width", "shift", "n_ref", "T_ref", "exponent"};
    constexpr int columnCount = 7;
    int column[columnCount];
    // -1 marks a column the header has not named.
    std::fill(std::begin(column), std::end(column), -1);
    bool header = false;
    std::vector<StarkEntry> entries;
    LineReader reader(file);
    QByteArray textLine;
    // Throws on every call, so the code after a check can rely on what was checked. The line
    // number is the reader's at that moment.
    const auto refuse = [&](const QString &what) {
        throw Error(QStringLiteral("Line %1 of the Stark table %2: %3").arg(reader.lineNumber()).arg(name, what).toStdString());
    };
    while (reader.next(textLine)) {
        const QByteArray text = textLine.trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        const QList<QByteArray> fields = text.split(',');
        if (!header) {
            // Names must match exactly, including case. Columns with other names are ignored, and
            // of a repeated name the last one counts.
            for (int f = 0; f < fields.size(); ++f)
                for (int c = 0; c < columnCount; ++c)
                    if (fields[f].trimmed() == columnNames[c])
                        column[c] = f;
            for (int c = 0; c < columnCount; ++c)
                if (column[c] < 0)
                    refuse(QStringLiteral("the header names no column \"%1\"; it needs wavelength, species, width, "
                                          "shift, n_ref, T_ref and exponent")
                               .arg(QLatin1String(columnNames[c])));
            header = true;
            continue;
        }
        double values[columnCount] = {};
        for (int c = 0; c < columnCount; ++c) {
            // Comes before the species is skipped, so that the species field too is known to exist
            // when the entry is filled.
            if (column[c] >= fields.size())
                refuse(QStringLiteral("no %1 (column %2)").arg(QLatin1String(columnNames[c])).arg(column[c] + 1));
            // Column 1 is the species, the one field that is text.
            if (c == 1)
                continue;
            bool ok = false;
            values[c] = fields[column[c]].trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(values[c]))
                refuse(QStringLiteral("the %1 '%2' is not a number")
                           .arg(QLatin1String(columnNames[c]), QString::fromUtf8(fields[column[c]].trimmed())));
        }
        StarkEntry entry;
        // The indices follow the order of columnNames; reordering that array means changing these
        // lines and the species test above.
        entry.wavelength = values[0];
        entry.species = fields[column[1]].trimmed();
        entry.width = values[2];
        entry.shift = values[3];
        entry.density = values[4];
        entry.temperature = values[5];
        entry.exponent = values[6];
        entry.lineNumber = reader.lineNumber();
        if (!(entry.wavelength > 0))
            refuse(QStringLiteral("the wavelength must be above zero"));
        // Zero is allowed: such an entry gives its line a shift without a width.
        if (!(entry.width >= 0))
            refuse(QStringLiteral("the width %1 nm is negative").arg(entry.width));
        if (!(entry.density > 0))
            refuse(QStringLiteral("n_ref must be above zero"));
        if (!(entry.temperature > 0))
            refuse(QStringLiteral("T_ref must be above zero"));
        entries.push_back(entry);
    }
    // The loop also ends on an overlong line or a read error. Both are tested before the header,
    // so that a file that broke off early is not reported as having none. A header without entries
    // gives an empty table.
    if (reader.tooLong())
        throw Error(reader.tooLongMessage(fileName).toStdString());
    if (reader.failed())
        throw Error(QStringLiteral("Cannot read the Stark table %1: %2").arg(name, file.errorString()).toStdString());
    if (!header)
        throw Error(QStringLiteral("The Stark table %1 has no header line naming its columns").arg(name).toStdString());
    return entries;
}

std::vector<LineTerms> lineTerms(const std::vector<Line> &lines, const std::vector<StarkEntry> &stark,
                                 const QByteArray &listName, bool vanDerWaals, std::vector<char> *matched)
{
    std::vector<LineTerms> terms(lines.size());
    // The species is not looked at: wavelength and upper level together identify the line, so
    // lists that name no species are served too. Lines that lie close together can each get the
    // fit.
    for (std::size_t j = 0; j < lines.size(); ++j)
        for (const BalmerFit &fit : balmerFits)
            if (std::fabs(lines[j].wavelength - fit.wavelength) < matchTolerance
                && std::fabs(lines[j].energy - fit.upperEnergy) < 50) {
                terms[j].starkWidth = fit.a;
                terms[j].starkDensity = 1e23;
                terms[j].starkPower = fit.b;
            }
    if (matched)
        matched->assign(stark.size(), 0);
    const QByteArray list = normalised(listName);
    for (std::size_t e = 0; e < stark.size(); ++e) {
        const StarkEntry &entry = stark[e];
        const QByteArray species = normalised(entry.species);
        // The size stands for "no line found".
        std::size_t best = lines.size();
        // Starting at the tolerance makes it an exclusive limit, and the strict comparison below
        // keeps the first of two equally near lines.
        double nearest = matchTolerance;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const double distance = std::fabs(lines[j].wavelength - entry.wavelength);
            // An entry may name the whole list in place of a species, which reaches lines whose
            // own species is empty.
            if (distance < nearest && (species == list || species == normalised(lines[j].species))) {
                nearest = distance;
                best = j;
            }
        }
        if (best == lines.size())
            continue;
        // All six Stark fields are overwritten, so nothing of a Balmer fit mixes with the entry;
        // the power of 1 makes width and shift proportional to the density. If two entries choose
        // the same line, the later one's values stand and both are marked as matched.
        LineTerms &own = terms[best];
        own.starkWidth = entry.width;
        own.starkShift = entry.shift;
        own.starkDensity = entry.density;
        own.starkPower = 1;
        own.starkTemperature = entry.temperature;
        own.starkTemperaturePower = entry.exponent;
        if (matched)
            (*matched)[e] = 1;
    }
    if (vanDerWaals)
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const Line &line = lines[j];
            const double ionization = ionizationEnergy(line.species);
            // normalised leaves a single space before the numeral, so the suffix test is enough to
            // tell "xe ii" from "xe i".
            const int charge = normalised(line.species).endsWith(" ii") ? 2 : 1;
            // A line lacking any of these data keeps a radiusDifference of 0, which means no van
            // der Waals width. Molecular lines without orbital numbers drop out here as well.
            if (!std::isfinite(ionization) || !std::isfinite(line.lowerEnergy) || line.upperL < 0 || line.lowerL < 0
                || !(line.energy < ionization) || !(line.lowerEnergy < ionization))
                continue;
            terms[j].radiusDifference = meanSquareRadius(line.energy, line.upperL, ionization, charge)
                                        - meanSquareRadius(line.lowerEnergy, line.lowerL, ionization, charge);
        }
    return terms;
}

bool LineShape::operator==(const LineShape &other) const
{
    // Has to cover every field of LineShape: one left out could change without the pixel responses
    // being recomputed. A NaN makes a shape unequal even to itself.
    return shift == other.shift && gaussian == other.gaussian && lorentzian == other.lorentzian
           && broadening == other.broadening && dopplerTemp == other.dopplerTemp && dopplerMass == other.dopplerMass
           && squareWidth == other.squareWidth && stretch == other.stretch && stretchCentre == other.stretchCentre
           && electronDensity == other.electronDensity && electronTemperature == other.electronTemperature
           && pressure == other.pressure && perturberMass == other.perturberMass
           && perturberPolarizability == other.perturberPolarizability;
}

VoigtWidths lineWidths(double lambda, const LineShape &shape)
{
    // Widths of convolved Gaussians add in quadrature, 0.03 and 0.04 nm making 0.05, while
    // Lorentzian widths simply add.
    const double fG = std::hypot(dopplerFwhm(lambda, shape), shape.gaussian);
    const double fL = fixedPressureFwhm(lambda, shape) + shape.lorentzian;
    return compose(fG, fL);
}

VoigtWidths lineWidths(double lambda, const LineTerms &terms, const LineShape &shape)
{
    // A shortcut only: with all terms zero the sum below gives the same widths.
    if (!terms.any())
        return lineWidths(lambda, shape);
    const double fG = std::hypot(dopplerFwhm(lambda, shape), shape.gaussian);
    const double fL = fixedPressureFwhm(lambda, shape) + shape.lorentzian + starkWidth(terms, shape)
                      + vanDerWaalsWidth(lambda, terms, shape);
    return compose(fG, fL);
}

double lineShift(const LineTerms &terms, const LineShape &shape)
{
    // Uses the density scaling of the width but no temperature factor. The axis shift in LineShape
    // is not included.
    return terms.starkShift == 0 ? 0.0 : terms.starkShift * densityFactor(terms, shape);
}

double starkWidth(const LineTerms &terms, const LineShape &shape)
{
    if (terms.starkWidth == 0)
        return 0;
    double width = terms.starkWidth * densityFactor(terms, shape);
    // Needs a temperature on both sides; otherwise the tabulated width stands as it is. A width of
    // 0.1 nm at 10000 K with exponent 0.5 becomes 0.141 nm at 20000 K.
    if (terms.starkTemperature > 0 && shape.electronTemperature > 0 && terms.starkTemperaturePower != 0)
        width *= std::pow(shape.electronTemperature / terms.starkTemperature, terms.starkTemperaturePower);
    return width;
}

// Lindholm-Foley impact width of an r^-6 potential, FWHM 8.08 C6^(2/5) v^(3/5) N
// in angular frequency, with Unsold's C6 = e^2 alpha (<R^2>_u - <R^2>_l) / hbar
// and v the mean relative speed of emitter and perturber at the gas temperature.
// Resonance broadening of the emitter's own ground-state atoms adds linearly in N.
double vanDerWaalsWidth(double lambda, const LineTerms &terms, const LineShape &shape)
{
    // The temperature divides in the density below, so it must be above zero. No pressure means no
    // perturbers and no width.
    if (!(shape.pressure > 0) || !(shape.dopplerTemp > 0) || (terms.radiusDifference == 0 && terms.resonance == 0))
        return 0;
    // Ideal gas law: 101325 Pa at 300 K gives 2.45e19 per cm^3. At fixed pressure the density
    // falls as 1/T while v^0.6 rises as T^0.3, so the van der Waals part shrinks as T^-0.7.
    const double N = shape.pressure * 10 / (boltzmann * shape.dopplerTemp); // cm^-3 (Pa -> dyn/cm^2)
    double fwhm = 0;
    if (terms.radiusDifference != 0) {
        const double alpha = shape.perturberPolarizability * bohrRadius * bohrRadius * bohrRadius;
        // The magnitude is taken because a negative C6 raised to 0.4 would be NaN. The two Bohr
        // radii turn a0^2 into cm^2.
        const double C6 = electronCharge * electronCharge * alpha * std::fabs(terms.radiusDifference) * bohrRadius
                          * bohrRadius / hbar;
        // Reduced mass in grams; two partners of 39.948 amu give 19.974 amu and, at 300 K, a mean
        // speed of 5.6e4 cm/s.
        const double mu = shape.dopplerMass * shape.perturberMass / (shape.dopplerMass + shape.perturberMass) * atomicMass;
        const double v = std::sqrt(8 * boltzmann * shape.dopplerTemp / (M_PI * mu));
        const double omega = 8.08 * std::pow(C6, 0.4) * std::pow(v, 0.6) * N; // rad/s
        const double lambdaCm = lambda * 1e-7;
        // Converts angular frequency to wavelength by lambda^2 / (2 pi c), in cm throughout, and
        // the last factor returns to nm.
        fwhm += lambdaCm * lambdaCm * omega / (2 * M_PI * lightSpeed) * 1e7; // nm
    }
    // resonance is per m^-3 and N per cm^3, hence the 1e6. This part stands outside the branch
    // above, so it also counts for a line without a radius difference.
    fwhm += terms.resonance * N * 1e6;
    return fwhm;
}

} // namespace Fit
