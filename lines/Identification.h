#pragma once

#include "ListedLines.h"
#include "Peaks.h"

#include <vector>

// Naming the peaks: which listed line explains each one.
namespace Lines {

struct IdentifyInput
{
    std::vector<Peak> peaks;
    std::vector<ListedLine> lines; // of every list loaded, any order
    Fit::LineShape shape;          // sets the tolerance, the instrument width
    double temperature = 10000;    // K, weights the candidates by expected strength
    // A second line expected to give at least this share of the chosen
    // line's signal at the peak makes the peak a blend.
    double blendRatio = 0.2;
};

enum class Status { Identified, Blend, Unidentified };

struct IdentifiedPeak
{
    Peak peak;
    Status status = Status::Unidentified;
    int line = -1;                // index into IdentifyInput::lines; -1 when unidentified
    std::vector<int> blendLines;  // the other lines of a blend
    double expectedRelative = 0;  // g A exp(-c2 E / T) of the line, relative to the strongest in range
    bool weakArea = false;        // its area is not above twice its error: no line, whatever lies there
};

// A fitted peak whose area is not above twice its error (a negative one
// included) is noise or a dip, not a line. Without an error it stands.
bool weakArea(const Peak &peak);

// Expected photon emission of a line at temperature T (K), up to a common factor.
double expectedEmission(const ListedLine &line, double temperature);

std::vector<IdentifiedPeak> identify(const IdentifyInput &input);

} // namespace Lines
