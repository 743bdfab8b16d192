/*
 * Turns one set of inputs into spectra held in memory. Everything is checked first, then written
 * as text into a single Settings record, and a Simulation is run over that record once per
 * temperature. Each run leaves its spectrum in a temporary directory, from where it is read back
 * before the next run starts. The runs share one line list cache. The first failure throws, so the
 * caller gets a spectrum for every temperature or none.
 */
#include "Panels.h"

#include "NumberOptions.h"

#include "Errors.h"
#include "LineListCache.h"
#include "Settings.h"
#include "Simulation.h"
#include "SpectrumFile.h"
#include "TemperatureText.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>

using PythonErrors::BadValue;

namespace Panels {
namespace {

// The shortest text that reads back as the same double: what a user would
// type on the command line for that value.
QString text(double value)
{
    // The longest shortest form of a double takes 24 characters, as in -2.2250738585072014e-308,
    // so 32 always suffice and the error code needs no test. to_chars writes no terminating zero,
    // hence the explicit length below.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(written.ptr - buffer));
}

void requireFinite(double value, const char *name)
{
    if (!std::isfinite(value))
        throw BadValue(QStringLiteral("%1 needs a finite number, not %2").arg(QString::fromLatin1(name), text(value)).toStdString());
}

// Expects values that validate has passed. The panel temperature is left out here because run sets
// it anew for each panel.
void fillSettings(const Input &input, const QString &outFile, Settings &settings)
{
    settings.setCFalt(QString::number(input.wavenumber));
    settings.setGammali(text(input.lorentzian));
    settings.setGammagi(text(input.gaussian));
    settings.setWsa(text(input.begin));
    settings.setWsz(text(input.end));
    settings.setWsd(text(input.pixelWidth));
    settings.setSquare(text(input.square));
    settings.setFile(input.inputFile);
    settings.setScaleFactor(text(input.scaleFactor));
    settings.setOutFile(outFile);
    settings.setDopplerMass(text(input.dopplerMass));
    // The false stands where run passes electronvolt for the panel temperatures: the Doppler
    // temperature stays in kelvin even when those are in eV.
    settings.dopplerTemp = temperatureText(text(input.dopplerTemp), false);
}

void validate(const Input &input)
{
    // Without this an empty list would run no panel and come back as an empty result instead of an
    // error.
    if (input.temperatures.empty())
        throw BadValue("temperatures holds no temperature");
    for (std::size_t i = 0; i < input.temperatures.size(); ++i)
        if (!(input.temperatures[i] > 0) || !std::isfinite(input.temperatures[i]))
            throw BadValue(QStringLiteral("temperatures[%1] must be a positive number, not %2")
                               .arg(i)
                               .arg(text(input.temperatures[i]))
                               .toStdString());
    const std::pair<double, const char *> values[] = {
        {input.begin, "begin"},       {input.end, "end"},         {input.pixelWidth, "pixel_width"},
        {input.lorentzian, "lorentzian"}, {input.gaussian, "gaussian"}, {input.square, "square"},
        {input.scaleFactor, "scale_factor"}, {input.dopplerTemp, "doppler_temp"}, {input.dopplerMass, "doppler_mass"}};
    // All nine values are known to be finite before the first range is looked up, so valueProblem
    // never gets NaN or infinity from here.
    for (const auto &[value, name] : values)
        requireFinite(value, name);
    // The runner's ranges, under the keywords' names.
    const std::pair<double, const char *> ranged[] = {
        {input.begin, "begin"}, {input.end, "end"}, {input.pixelWidth, "pixel-width"},
        {input.lorentzian, "lorentzian"}, {input.gaussian, "gaussian"}, {input.square, "square"},
        {input.scaleFactor, "scale-factor"}, {input.dopplerTemp, "doppler-temp"}, {input.dopplerMass, "doppler-mass"}};
    for (const auto &[value, option] : ranged) {
        // Options are looked up with hyphens but reported with underscores: "pixel-width" is named
        // to the caller as "pixel_width".
        const QString keyword = QString::fromLatin1(option).replace(QLatin1Char('-'), QLatin1Char('_'));
        // The lookup's result is dereferenced at once, so a name added to the table must be one
        // that findNumberOption knows.
        if (const QString problem = valueProblem(*findNumberOption(QString::fromLatin1(option)), value, keyword);
            !problem.isEmpty())
            throw BadValue(problem.toStdString());
    }
}

// Which of a panel's failures are the line list's fault: those that name it
// or one of its lines, and the reader's own.
bool isAboutTheFile(const QString &message, const QString &fileName)
{
    // Only the last part of the path is searched for, so "/data/iron.txt" matches a message that
    // says just "iron.txt". The other tests compare message wording, which must stay in step with
    // the code that produces it.
    return message.contains(QFileInfo(fileName).fileName()) || message.startsWith(QLatin1String("Line "))
           || message == QLatin1String("Input file read failed!")
           || message == QLatin1String("The input file holds no spectral lines!");
}

} // namespace

std::vector<Spectrum> run(const Input &input)
{
    validate(input);
    // Removed with its contents when run returns or throws, so whatever is needed from the files
    // must be in memory by then.
    QTemporaryDir directory;
    if (!directory.isValid())
        throw PythonErrors::FileProblem(PythonErrors::FileProblem::Kind::Unreadable, directory.path(),
                                        ("Cannot make a directory for the spectrum files: "
                                         + directory.errorString()).toStdString());
    Settings settings;
    fillSettings(input, directory.filePath(QStringLiteral("panels")), settings);

    // All texts are made before the first panel because the cache is told the complete list of
    // temperatures up front.
    std::vector<std::string> temperatureTexts;
    for (double temperature : input.temperatures)
        temperatureTexts.push_back(temperatureText(text(temperature), input.electronvolt));
    // Declared outside the loop so that one cache serves all panels; each simulation holds only a
    // pointer to it.
    LineListCache lineLists;
    lineLists.voigtPass.expectTemperatures(temperatureTexts);

    std::vector<Spectrum> spectra;
    for (std::size_t i = 0; i < temperatureTexts.size(); ++i) {
        // The only setting that changes from panel to panel.
        settings.temp = temperatureTexts[i];
        // Panels count from 1 while the error messages use the index from 0: temperatures[0] is
        // panel 1.
        Simulation simulation(int(i) + 1, false);
        simulation.model = input.exactModel ? Simulation::Model::Exact : Simulation::Model::Classic;
        simulation.lineListCache = &lineLists;
        simulation.diagnosticDirectory = directory.path();
        const Simulation::RunResult result = simulation.runPipeline(&settings);
        if (result.outcome == Simulation::Outcome::TemperatureError)
            throw BadValue(QStringLiteral("temperatures[%1] gives the panel no temperature (%2)")
                               .arg(i)
                               .arg(QString::fromStdString(temperatureTexts[i]))
                               .toStdString());
        if (result.outcome == Simulation::Outcome::Failed) {
            // A failure that concerns the line list is reported against that file; the rest reach
            // the caller as a bad value.
            if (isAboutTheFile(result.message, input.inputFile))
                PythonErrors::throwFileError(input.inputFile, result.message.toStdString());
            // The files' directory is the module's affair, not the caller's.
            QString message = result.message;
            message.replace(QString::fromStdString(settings.outFile), QStringLiteral("the spectrum"));
            throw BadValue(message.toStdString());
        }
        SpectrumFile::Data data = SpectrumFile::read(simulation.spectrumFile);
        if (!data.error.isEmpty())
            throw PythonErrors::FileProblem(PythonErrors::FileProblem::Kind::Content, simulation.spectrumFile,
                                            data.error.toStdString());
        // Appended in loop order, so spectra[i] belongs to temperatures[i]. The vectors are moved
        // out, and data must not be used afterwards.
        spectra.push_back({std::move(data.x), std::move(data.y), simulation.pixelWidthNotice()});
    }
    return spectra;
}

} // namespace Panels
