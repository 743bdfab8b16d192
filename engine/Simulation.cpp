#include "Simulation.h"

#include "Boltzmann.h"
#include "EngineText.h"
#include "NumberText.h"
#include "ParallelRows.h"
#include "SameBits.h"
#include "Settings.h"
#include "TextFile.h"
#include "VoigtGrid.h"

#include <QMetaMethod>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

const QString temperatureError = QStringLiteral("Temperature error");

QString invalidLineMessage(int textLineNumber)
{
    return QStringLiteral("Line %1 of the input file is not a valid line: expected wavelength, "
                          "energy, index, weight and strength.")
        .arg(textLineNumber);
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isBlank(std::string_view line)
{
    const std::string_view rest = NumberText::trimmed(line);
    if (rest.empty())
        return true;
    // Unicode spaces count as blank too.
    if (static_cast<unsigned char>(rest.front()) < 0x80 && static_cast<unsigned char>(rest.back()) < 0x80)
        return false;
    return fromUtf8(rest).trimmed().isEmpty();
}

// The first `limit` comma-separated fields of a line, empty ones included;
// the last of them ends at its comma.
void splitFields(std::string_view line, std::vector<std::string_view> &fields,
                 std::size_t limit = std::string_view::npos)
{
    fields.clear();
    std::size_t start = 0;
    while (fields.size() < limit) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// The five columns the table takes, with the wavelength read: a line
// whose wavelength is not a positive number is no data line.
bool readDataLine(std::string_view line, std::vector<std::string_view> &fields, double &wavelength)
{
    splitFields(line, fields, 5);
    if (fields.size() < 5)
        return false;
    bool ok = false;
    wavelength = NumberText::parseDouble(fields[0], &ok);
    return ok && std::isfinite(wavelength) && wavelength > 0.0;
}

// The weight column as an integer field reads it; a field that is not a
// number, or a whole number written with a decimal point, counts as 0. A
// negative weight, or a number that is not whole or does not fit an int,
// would silently turn the line into nonsense or make it vanish: an error.
int readWeight(std::string_view field, int textLineNumber)
{
    bool isNumber = false;
    const double value = NumberText::parseDouble(field, &isNumber);
    if (isNumber && !(value >= 0 && value <= INT_MAX && std::floor(value) == value))
        throw QStringLiteral("Line %1 of the input file: the weight must be a positive whole number.")
            .arg(textLineNumber);
    return NumberText::parseInt(field);
}

QString trimmedField(std::string_view field)
{
    return fromUtf8(field).trimmed();
}

} // namespace

Simulation::Simulation(int panelNumber, bool shiftPanel, QObject *parent)
    : QObject(parent), panelNumber(panelNumber), shiftPanel(shiftPanel)
{
}

Simulation::~Simulation() = default;

QString Simulation::diagnosticPath(const QString &fileName) const
{
    return diagnosticDirectory.isEmpty() ? fileName : diagnosticDirectory + QLatin1Char('/') + fileName;
}

Simulation::RunResult Simulation::runPipeline(Settings *runSettings,
                                              const std::function<void(const QString &)> &onStatus)
{
    clearLineTable();
    log(QStringLiteral("CalculationPanel::runSimulation -> Running simulation"));

    const auto status = [&onStatus](const QString &text) {
        if (onStatus)
            onStatus(text);
    };

    try {
        settings = runSettings;
        if (settings->outFile.empty())
            throw QStringLiteral("No output file selected!");

        status(QStringLiteral("Reading file..."));
        simulation_readFile();
        status(QStringLiteral("Boltzmann..."));
        simulation_boltzmann();
        if (model == Model::Exact) {
            status(QStringLiteral("Exact line shapes..."));
            simulation_exact();
        } else {
            status(QStringLiteral("Wanposl..."));
            simulation_wanposl();
            status(QStringLiteral("Convolil..."));
            simulation_convolil();
        }
        // The work arrays stay for the panel's next run.
        return {Outcome::Completed, QString()};
    } catch (const QString &message) {
        if (message == temperatureError)
            return {Outcome::TemperatureError, message};
        return {Outcome::Failed, message};
    } catch (const std::bad_alloc &) {
        return {Outcome::Failed, QStringLiteral("Cannot allocate enough memory!")};
    } catch (const std::exception &error) {
        return {Outcome::Failed, QString::fromLocal8Bit(error.what())};
    }
}

void Simulation::clearLineTable()
{
    lineWavenumber.clear();
    lineEnergy.clear();
    lineWeight.clear();
    lineStrength.clear();
    lineIntensity.clear();
    lineTextNumber.clear();
}

void Simulation::releaseWorkArrays()
{
    gridPosition.reset();
    gridIntensity.reset();
    spectrum.reset();
}

void Simulation::simulation_readFile()
{
    log(QStringLiteral("CalculationPanel::simulation_readFile() -> Entering readfile function"));

    const QString fileName = QString::fromStdString(settings->file);
    log(QStringLiteral("CalculationPanel::simulation_readFile() -> Reading in ") + fileName);

    if (lineListCache) {
        if (const LineListCache::Table *table = lineListCache->find(fileName)) {
            takeTable(*table);
            return;
        }
    }
    // Taken before reading: a file changed while it is read is read again.
    const std::optional<LineListCache::Stamp> stamp =
        lineListCache ? LineListCache::stampOf(fileName) : std::nullopt;
    // Logged together when the reading ends, or before its error.
    LogBlock notes;
    try {
        readLineTable(fileName, notes);
    } catch (...) {
        logLines(notes);
        throw;
    }
    logLines(notes);
    if (stamp)
        lineListCache->store(fileName, *stamp,
                             {lineWavenumber, lineEnergy, lineStrength, lineWeight, lineTextNumber, std::move(notes)});
}

// The reading itself, its log lines from the first data line on into notes.
void Simulation::readLineTable(const QString &fileName, LogBlock &notes)
{
    const auto note = [&notes](const QString &line) { notes.add(line); };

    int textLineNumber = 0;
    std::vector<double> wavelengths, energies, strengths;
    std::vector<int> weights, textNumbers;
    int counter = 0;
    std::string lastLine;
    std::vector<std::string_view> fields;

    const auto takeLine = [&](std::string_view line) {
        // The first two lines are the file's header.
        if (++textLineNumber <= 2)
            return;
        lastLine.assign(line);
        if (isBlank(line)) {
            ++counter;
            return;
        }
        if (counter == 0)
            note(QStringLiteral("CalculationPanel::simulation_readFile() -> First line = ") + fromUtf8(line));

        double wavelength = 0;
        if (!readDataLine(line, fields, wavelength))
            throw invalidLineMessage(textLineNumber);

        wavelengths.push_back(wavelength);
        energies.push_back(NumberText::parseDouble(fields[1]));
        weights.push_back(readWeight(fields[3], textLineNumber));
        const double strength = NumberText::parseDouble(fields[4]);
        // A negative strength would be printed as a zero intensity.
        if (strength < 0)
            throw QStringLiteral("Line %1 of the input file: the strength must not be negative.").arg(textLineNumber);
        strengths.push_back(strength);
        notes.addNumber(strength);

        if (counter == 2) {
            splitFields(line, fields);
            QString sample;
            for (const std::string_view field : fields)
                sample += trimmedField(field) + QStringLiteral(" | ");
            note(QStringLiteral("CalculationPanel::simulation_readFile() -> Split Sample: ") + sample);
        }
        textNumbers.push_back(textLineNumber);
        ++counter;
    };
    QString readError;
    if (fileName.isEmpty() || !TextFile::forEachLine(fileName, takeLine, &readError))
        throw readError.isEmpty() ? QStringLiteral("Input file read failed!") : readError;

    // The file lists ascending wavelengths; the table runs by ascending
    // wavenumber, so the lines are stored last to first.
    lineWavenumber.push_back(0.0);
    lineEnergy.push_back(0.0);
    lineWeight.push_back(0);
    lineStrength.push_back(0.0);
    lineIntensity.push_back(0.0);
    lineTextNumber.push_back(0);
    for (std::size_t i = wavelengths.size(); i-- > 0;) {
        lineWavenumber.push_back(wavelengths[i]);
        lineEnergy.push_back(energies[i]);
        lineWeight.push_back(weights[i]);
        lineStrength.push_back(strengths[i]);
        lineTextNumber.push_back(textNumbers[i]);
    }
    lineCount = static_cast<int>(lineWavenumber.size()) - 1;

    note(QStringLiteral("CalculationPanel::simulation_readFile() -> Last line = ") + fromUtf8(lastLine));
    note(QStringLiteral("CalculationPanel::simulation_readFile() -> Vector Size = ") + QString::number(lineCount));
    note(QStringLiteral("CalculationPanel::simulation_readFile() -> Finished reading ") + fileName);

    for (int j = 1; j <= lineCount; ++j)
        lineWavenumber[j] = EngineText::K / lineWavenumber[j];

    if (sortLineTableIfNeeded())
        note(QStringLiteral("CalculationPanel::simulation_readFile() -> Lines sorted by wavelength"));

    note(QStringLiteral("CalculationPanel::simulation_readFile() -> Leaving readfile function"));

    if (lineCount == 0)
        throw QStringLiteral("The input file holds no spectral lines!");
}

void Simulation::logLines(const LogBlock &lines)
{
    if (lines.isEmpty())
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&Simulation::debugPanelLines))) {
        emit debugPanelLines(lines);
        return;
    }
    for (int i = 0; i < lines.count(); ++i)
        log(lines.line(i));
}

// The table another panel of this run read from the same, unchanged file,
// with the log lines reading it gave.
void Simulation::takeTable(const LineListCache::Table &table)
{
    logLines(table.log);
    lineWavenumber = table.wavenumber;
    lineEnergy = table.energy;
    lineStrength = table.strength;
    lineIntensity.assign(1, 0.0); // filled by the Boltzmann stage
    lineWeight = table.weight;
    lineTextNumber = table.textNumber;
    lineCount = static_cast<int>(lineWavenumber.size()) - 1;
}

// Every later scan walks the table with a forward-only cursor, so a file
// that is not in wavelength order would silently lose lines.
bool Simulation::sortLineTableIfNeeded()
{
    const auto first = lineWavenumber.begin() + 1;
    if (lineCount < 2 || std::is_sorted(first, lineWavenumber.end()))
        return false;

    std::vector<int> order(lineCount);
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return lineWavenumber[a] < lineWavenumber[b]; });

    const auto permuted = [&order](const auto &column) {
        auto result = column;
        for (std::size_t k = 0; k < order.size(); ++k)
            result[k + 1] = column[order[k]];
        return result;
    };
    lineWavenumber = permuted(lineWavenumber);
    lineEnergy = permuted(lineEnergy);
    lineWeight = permuted(lineWeight);
    lineStrength = permuted(lineStrength);
    lineTextNumber = permuted(lineTextNumber);
    return true;
}

void Simulation::simulation_boltzmann()
{
    log(QStringLiteral("CalculationPanel::simulation_boltzmann() -> Entering boltzmann function"));

    const double tk = std::atof(settings->temp.c_str());
    if (tk <= 0)
        throw temperatureError;

    log(QStringLiteral("CalculationPanel::simulation_boltzmann() -> Starting Boltzmann Factor (tk = ")
        + QString::number(tk, 'g', 6) + QStringLiteral(")"));

    // Each line's Boltzmann factor once; the three sums below take it in
    // their own order.
    const std::vector<double> factor = Boltzmann::factors(lineEnergy, lineCount, tk);

    for (int i = 1; i <= lineCount; ++i)
        lineIntensity.push_back(Boltzmann::unnormalised(factor[i], lineStrength[i], lineWeight[i]));

    const double wnorm = Boltzmann::populationSum(lineWeight, factor, lineCount);

    checkPopulation(wnorm, tk);

    for (int k = 1; k <= lineCount; ++k)
        lineIntensity[k] = lineIntensity[k] / wnorm;
    checkIntensities();

    if (model == Model::Classic)
        TextFile::writeDiagnostic(diagnosticPath(QStringLiteral("faltno111.dat")), lineRowsText(lineCount));

    log(QStringLiteral("CalculationPanel::simulation_boltzmann() -> Boltzmann Distribution: wnorm = ")
        + QString::number(wnorm, 'g', 6));

    double s_sum = 0;
    for (int i = 1; i <= lineCount; ++i)
        s_sum = s_sum + factor[i];

    log(QStringLiteral("CalculationPanel::simulation_boltzmann() -> Boltzmann Distribution: wnorm/s_sum = ")
        + QString::number(wnorm / s_sum, 'g', 6));
    log(QStringLiteral("CalculationPanel::simulation_boltzmann() -> Leaving boltzmann function"));
}

// Wavelength and intensity of lines 1..n, a row each: formatted again only
// when the table has changed since the last time.
const std::string &Simulation::lineRowsText(int n)
{
    if (n == lineRows.n && sameBits(lineWavenumber, lineRows.wavenumber) && sameBits(lineIntensity, lineRows.intensity))
        return lineRows.text;
    lineRows.n = -1; // nothing valid while it is made
    lineRows.text = ParallelRows::build(1, n, VoigtGrid::threadCount(), 32, [this](std::string &text, int i) {
        NumberText::appendPairLine(text, EngineText::K / lineWavenumber[i], lineIntensity[i]);
    });
    lineRows.wavenumber = lineWavenumber;
    lineRows.intensity = lineIntensity;
    lineRows.n = n;
    return lineRows.text;
}

// Table element i as a line number of the input file; a table filled by
// other means than the reader numbers its lines itself.
int Simulation::textNumberOfLine(int i) const
{
    return i < static_cast<int>(lineTextNumber.size()) ? lineTextNumber[i] : i;
}

// With no population the intensities would be 0/0; stop before any
// non-finite value reaches the spectrum. Where one line's own term is not
// finite (an energy of nan, or so negative that exp overflows), that line
// is the cause, so name it.
void Simulation::checkPopulation(double wnorm, double tk) const
{
    if (std::isfinite(wnorm) && wnorm > 0)
        return;
    QString message = QStringLiteral("The line weights give no population at this temperature!");
    int cause = 0;
    for (int j = 1; j <= lineCount; ++j) {
        if (!std::isfinite(lineWeight[j] * std::exp((-1.44 * lineEnergy[j]) / tk))
            && (cause == 0 || textNumberOfLine(j) < textNumberOfLine(cause)))
            cause = j;
    }
    if (cause > 0)
        message += QStringLiteral("\nLine %1 of the input file has the energy %2.")
                       .arg(textNumberOfLine(cause))
                       .arg(EngineText::number(lineEnergy[cause]));
    throw message;
}

// One line of overflowing strength turns hundreds of spectrum rows into nan
// or inf; stop before anything is written. The first such line in the file
// is named.
void Simulation::checkIntensities() const
{
    int cause = 0;
    for (int k = 1; k <= lineCount; ++k) {
        if (!std::isfinite(lineIntensity[k]) && (cause == 0 || textNumberOfLine(k) < textNumberOfLine(cause)))
            cause = k;
    }
    if (cause > 0)
        throw QStringLiteral("Line %1 of the input file gives a non-finite intensity (strength %2, energy %3).")
            .arg(textNumberOfLine(cause))
            .arg(EngineText::number(lineStrength[cause]), EngineText::number(lineEnergy[cause]));
}
