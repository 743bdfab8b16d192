#pragma once

#include "LineList.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What widens and moves each line: the apparatus, Doppler, a fixed pressure
// width, Stark broadening by the electrons and van der Waals broadening by
// the neutral gas. The plasma's state is shared by every line; what belongs
// to one line is computed once, when the line list and tables are read.
namespace Fit {

// What shapes the lines; a change of any of these recomputes the pixel responses.
struct LineShape
{
    double shift = 0;       // nm, measured axis minus true wavelength
    double gaussian = 0;    // apparatus Gaussian FWHM, nm
    double lorentzian = 0;  // apparatus Lorentzian FWHM, nm
    double broadening = 0;  // pressure broadening scale factor
    double dopplerTemp = 0; // K; also the gas temperature of the van der Waals width
    double dopplerMass = 14; // amu
    double squareWidth = 0; // nm
    // Measured x = lambda + shift + stretch (lambda - stretchCentre): a
    // dispersion error linear in wavelength.
    double stretch = 0;       // nm per nm
    double stretchCentre = 0; // nm
    // The plasma.
    double electronDensity = 0;     // m^-3
    double electronTemperature = 0; // K, for Stark widths tabulated with a temperature; 0: at their own
    double pressure = 0;            // Pa, of the neutral perturbers
    double perturberMass = 39.948;  // amu
    double perturberPolarizability = 11.08; // a0^3

    bool operator==(const LineShape &other) const;
};

// One line's own broadening data; zero terms leave the line as the shape alone makes it.
struct LineTerms
{
    // Stark FWHM w = starkWidth (n_e / starkDensity)^starkPower (T_e / starkTemperature)^starkTemperaturePower,
    // and centre shift d = starkShift (n_e / starkDensity)^starkPower.
    double starkWidth = 0;       // nm at starkDensity
    double starkShift = 0;       // nm at starkDensity, positive to the red
    double starkDensity = 1e23;  // m^-3
    double starkPower = 1;
    double starkTemperature = 0; // K; 0: no temperature dependence
    double starkTemperaturePower = 0;
    // van der Waals: <R^2> of the upper minus that of the lower level, in a0^2; 0: none.
    double radiusDifference = 0;
    // Resonance broadening: FWHM in nm per perturber of the emitter's own
    // ground state per m^3; 0 where the lower level is not linked to the ground state.
    double resonance = 0;

    bool any() const { return starkWidth != 0 || starkShift != 0 || radiusDifference != 0 || resonance != 0; }
};

struct VoigtWidths
{
    double sigma = 0; // Gaussian standard deviation, nm
    double gamma = 0; // Lorentzian half width, nm
    double fwhm = 0;  // of the Voigt profile, nm
};

// The instrument's and Doppler's widths at wavelength lambda (nm), with the
// fixed pressure width: a line without terms of its own.
VoigtWidths lineWidths(double lambda, const LineShape &shape);
// One line's widths with its own terms at the plasma's state.
VoigtWidths lineWidths(double lambda, const LineTerms &terms, const LineShape &shape);
// How far the line's own terms move its centre, nm (the Stark shift).
double lineShift(const LineTerms &terms, const LineShape &shape);

// Lorentzian FWHM contributions, nm.
double starkWidth(const LineTerms &terms, const LineShape &shape);
double vanDerWaalsWidth(double lambda, const LineTerms &terms, const LineShape &shape);

// One line of a Stark table: FWHM and shift at a reference density and
// temperature, and the width's temperature exponent.
struct StarkEntry
{
    double wavelength = 0;  // nm, air
    QByteArray species;     // as a line list names it ("Ar I") or as the fit names the list
    double width = 0;       // nm FWHM at density, temperature
    double shift = 0;       // nm, positive to the red
    double density = 1e23;  // m^-3
    double temperature = 0; // K
    double exponent = 0;    // width ~ (T_e / temperature)^exponent
    int lineNumber = 0;     // in its file
};

// Reads a comma-separated Stark table: lines starting with # are comments,
// the first other line names the columns (wavelength, species, width, shift,
// n_ref, T_ref, exponent, in any order); then one line per entry. Throws
// Fit::Error naming the file and the line or column that is wrong.
std::vector<StarkEntry> readStarkTable(const QString &fileName);

// Each line's own terms. Balmer lines of hydrogen get the published Stark
// widths; an entry of the table takes the line of its species nearest its
// wavelength within 0.05 nm (and replaces a Balmer width); with vanDerWaals,
// atomic lines whose levels and species' ionization energy are known get
// their mean-square radii. matched, when not null, receives per entry
// whether it found a line. listName is the fit's name for the list.
std::vector<LineTerms> lineTerms(const std::vector<Line> &lines, const std::vector<StarkEntry> &stark,
                                 const QByteArray &listName, bool vanDerWaals, std::vector<char> *matched = nullptr);

// The first ionization energy of a species ("Ar I", "Xe II"), cm-1; NaN when not in the table.
double ionizationEnergy(const QByteArray &species);
// <R^2> of the outer electron of a level E (cm-1) with orbital l, in a0^2,
// for an ion of core charge Z and ionization energy Eion (cm-1): from the
// effective quantum number n*^2 = Z^2 Ry / (Eion - E).
double meanSquareRadius(double energy, int l, double ionization, int coreCharge);

} // namespace Fit
