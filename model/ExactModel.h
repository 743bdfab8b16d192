#pragma once

#include "GridModel.h"
#include "LineList.h"
#include "LineShapes.h"
#include "Population.h"

#include <atomic>
#include <vector>

// The fit's forward model: each line an area-normalised Voigt profile,
// convolved with the square box and integrated over every measured pixel.
namespace Fit {

// Where the per-line integration cuts the profile's wings, nm from the
// centre, and how far it follows a line once the box is added.
double lineWing(const VoigtWidths &widths, double squareWidth);
double lineReach(const VoigtWidths &widths, double squareWidth);

// Pixel bounds of an ascending axis: midpoints between neighbours, the outer
// half spacings at the ends. Returns x.size() + 1 values.
std::vector<double> pixelBounds(const std::vector<double> &x);

// Average over each pixel [bounds[k], bounds[k+1]) of the unit-area Voigt
// profile centred at centre, convolved with a box of width squareWidth.
// Fills response for the pixels first .. first + response.size() - 1 that the
// profile reaches (wings cut at 50 FWHM); the others receive nothing.
void pixelResponse(const std::vector<double> &bounds, double centre, const VoigtWidths &widths, double squareWidth,
                   int &first, std::vector<double> &response);

// Buffers kept between the lines of one computation.
struct ResponseWorkspace
{
    std::vector<double> points, F, H, G, q, response, slope;
};
// slope, when not null, receives d response / d centre on the same pixels:
// minus the difference of the profile at each pixel's bounds over its width.
void pixelResponse(const std::vector<double> &bounds, double centre, const VoigtWidths &widths, double squareWidth,
                   int &first, std::vector<double> &response, ResponseWorkspace &work,
                   std::vector<double> *slope = nullptr);

// The line sum S (no scale, baseline or slope) on the pixels of the axis x:
// what a fit compares with a measured spectrum.
std::vector<double> modelSpectrum(const std::vector<Line> &lines, const std::vector<double> &x, const LineShape &shape,
                                  double temperature);

// Where a population's line sums go: S[c] for each of its columns; dSdT,
// when not empty, d S[c] / d T[p] at [p * columns + c] (a null pointer
// skips one); dSdShift, when not empty, d S[c] / d shift for each column.
struct LineSums
{
    std::vector<double *> S;
    std::vector<double *> dSdT;
    std::vector<double *> dSdShift;
};

// How the lines are integrated over the pixels: Reference integrates each
// line on its own; Fast is the default and agrees with it within 1e-4 of the peak.
enum class Integration { Fast, Reference };

// The responses of all lines on a fixed set of pixels, kept until the shape changes.
class ExactModel
{
public:
    ExactModel(std::vector<Line> lines, std::vector<double> bounds, Integration integration = Integration::Fast);

    void setShape(const LineShape &shape);
    // Every evaluation to come is at the current shape: the integration is
    // chosen once, by its cost over a fit's evaluations, instead of switching
    // after the first ones. The numbers then do not depend on how many
    // evaluations came before, so a model kept from an earlier fit at this
    // shape gives what a new one would. Until the next change of shape.
    void holdShape();
    bool holdsShape() const { return held && computed && !interrupted; }
    // Two threads (the default on a machine with more than one core) or one.
    void setThreads(int threads) { twoThreads = threads > 1; }
    const std::vector<double> &pixelBoundList() const { return bounds; }
    void setIntegration(Integration integration);
    Integration integration() const { return method; }
    // Multipliers of each line's g A, in the order of the lines; empty means all 1.
    void setStrengthFactors(std::vector<double> factors);
    // Each line's own broadening terms, in the order of the lines; empty means none.
    void setLineTerms(std::vector<LineTerms> terms);
    const std::vector<LineTerms> &lineTermList() const { return terms; }

    // The line sums of a population at its temperatures (K) on every pixel,
    // with each line weighted as the population says; dS/dshift needs
    // setShiftDerivative(true) first.
    void spectrum(const Population &population, const double *temperatures, const LineSums &sums) const;
    // The one-temperature population: weights g A exp(-c2 (E - eRef) / T).
    void spectrum(double temperature, double eRef, double *S, double *dSdT = nullptr, double *dSdShift = nullptr) const;
    // Whether dS/dshift is wanted: it comes from the profile at the pixel
    // bounds, found with the responses, not from a second shape.
    void setShiftDerivative(bool wanted);

    int pixelCount() const { return int(bounds.size()) - 1; }
    int lineCount() const { return int(lines.size()); }
    // A flag that, once set, stops the computation of the line responses
    // between two lines; spectrum() then gives NaN until the next setShape.
    void watch(const std::atomic<bool> *stop) { stopFlag = stop; }
    bool stopped() const { return stopFlag && stopFlag->load(std::memory_order_relaxed); }
    // Whether spectrum() at this shape needs no new responses.
    bool holds(const LineShape &other) const { return computed && !interrupted && other == shape; }

    // Lines that reach at least one pixel with the current shape.
    int linesInRange() const;
    double lowestEnergyInRange() const;

private:
    // The responses are kept per line when the shape stays while the
    // temperature or the strengths change; otherwise the grid sums the lines.
    std::vector<Line> lines;
    std::vector<double> bounds;
    std::vector<double> trueBounds; // bounds in true wavelength when stretched
    Integration method = Integration::Fast;
    std::vector<double> strengthFactors;
    std::vector<LineTerms> terms;
    bool ownTerms = false;           // some line has terms of its own
    LineShape shape;
    bool computed = false;
    std::vector<char> reaching;      // per line: reaches a pixel with the current shape
    // Per line at the current shape, for the lines visited: centre (true nm) and widths.
    std::vector<double> centres;
    std::vector<VoigtWidths> widths;
    // Line indices by wavelength and those wavelengths; empty when a wavelength
    // is not a positive number, and then every line is visited.
    std::vector<int> byWavelength;
    std::vector<double> sortedWavelengths;
    GridModel grid;
    bool gridReady = false;
    double gridCost = 0;             // of one pass through the grid
    double responseCost = 0;         // of computing the responses once
    mutable double gridSpent = 0;
    mutable bool responsesReady = false;
    bool held = false;
    bool twoThreads = true;
    // While the shape is held, the line sums asked for without derivatives, by
    // population and temperatures: every fit's scan asks for the same temperatures.
    struct HeldSum
    {
        Population population;
        std::vector<double> temperatures;
        std::vector<double> S; // the columns one after another
    };
    mutable std::vector<HeldSum> heldSums;
    mutable bool interrupted = false;        // the responses were stopped half-way
    mutable std::vector<int> firstPixel;     // per line
    mutable std::vector<int> responseBegin;  // per line, into responses; one extra at the end
    mutable std::vector<double> responses;
    mutable ResponseWorkspace work;
    mutable ResponseWorkspace secondWork;
    mutable std::vector<double> secondHalf;
    bool shiftSlopes = false;
    mutable std::vector<double> slopes;       // d response / d shift, laid out as responses
    mutable std::vector<double> secondSlopes;
    const std::atomic<bool> *stopFlag = nullptr;

    void prepareShape();
    void findReachingLines();
    VoigtWidths widthsOf(std::size_t j) const;
    double centreOf(std::size_t j) const;
    double farthestReach() const;
    void computeResponses() const;
    void computeLines(std::size_t begin, std::size_t end, std::vector<double> &values, std::vector<double> &slopeValues,
                      ResponseWorkspace &workspace) const;
    void sum(const Population &population, const double *temperatures, const LineSums &sums) const;
};

} // namespace Fit
