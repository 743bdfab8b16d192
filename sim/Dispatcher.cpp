#include "Dispatcher.h"

#include "Shifts.h"
#include "SpectrumFile.h"
#include "TemperatureText.h"

#include <QFileDevice>

#include <array>
#include <cstdlib>

namespace {
constexpr int panelCount = 4;
}

Dispatcher::Dispatcher(const RunOptions &options, QTextStream &out, QTextStream &err)
    : options(options), out(out), err(err)
{
    fillSettings();
}

void Dispatcher::fillSettings()
{
    const FormInputs &inputs = options.inputs;
    settings.setCFalt(inputs.wavenumber);
    settings.setGammali(inputs.lorentzian);
    settings.setGammagi(inputs.gaussian);
    settings.setWsa(inputs.begin);
    settings.setWsz(inputs.end);
    settings.setWsd(inputs.pixelWidth);
    settings.setSquare(inputs.square);
    settings.setFile(inputs.inputFile);
    settings.setScaleFactor(inputs.scaleFactor);
    settings.setOutFile(inputs.runName);
    settings.setDopplerMass(inputs.dopplerMass);
}

// The temperatures as the form hands them over for one panel: a panel
// without a --temperature behaves as an empty field.
void Dispatcher::prepareSettingsForPanel(int panelNumber)
{
    const FormInputs &inputs = options.inputs;
    settings.temp = panelTemperature(panelNumber);
    settings.dopplerTemp = temperatureText(inputs.dopplerTemp, false);
}

std::string Dispatcher::panelTemperature(int panelNumber) const
{
    return temperatureText(options.inputs.temperatures.value(panelNumber - 1), options.inputs.electronvolt);
}

int Dispatcher::run()
{
    std::vector<std::string> temperatures;
    for (int panelNumber = 1; panelNumber <= panelCount; ++panelNumber)
        temperatures.push_back(panelTemperature(panelNumber));
    lineLists.voigtPass.expectTemperatures(std::move(temperatures));

    std::array<Simulation::Outcome, panelCount> outcomes{};
    for (int panelNumber = 1; panelNumber <= panelCount; ++panelNumber) {
        prepareSettingsForPanel(panelNumber);
        outcomes[panelNumber - 1] = runPanel(panelNumber, false);
        flushLog();
    }

    if (options.shiftsPanel) {
        const int panelNumber = *options.shiftsPanel;
        if (outcomes[panelNumber - 1] == Simulation::Outcome::Completed) {
            runShiftComparison(panelNumber);
        } else {
            writeError(QStringLiteral("No spectrum in panel %1 to compare shifts with.").arg(panelNumber));
            errorMet = true;
        }
    }
    flushLog();
    return errorMet ? ExitRunFailed : ExitSuccess;
}

Simulation::Outcome Dispatcher::runPanel(int panelNumber, bool shiftPanel)
{
    Simulation simulation(panelNumber, shiftPanel);
    simulation.lineListCache = &lineLists;
    simulation.model = options.exactModel ? Simulation::Model::Exact : Simulation::Model::Classic;
    QObject::connect(&simulation, &Simulation::debugPanel, &simulation,
                     [this](const QString &line) { writeLog(line); });
    QObject::connect(&simulation, &Simulation::debugPanelLines, &simulation,
                     [this](const LogBlock &lines) { writeLogLines(lines); });

    const Simulation::RunResult result = simulation.runPipeline(&settings);
    if (result.outcome == Simulation::Outcome::Completed) {
        reportSpectrumRange(simulation.spectrumFile);
        // Once per run on standard error; standard output keeps the log.
        if (const QString notice = simulation.pixelWidthNotice(); !notice.isEmpty() && !pixelNoticesGiven.contains(notice)) {
            pixelNoticesGiven << notice;
            writeError(notice);
        }
    }
    if (result.outcome == Simulation::Outcome::Failed) {
        // The panel logs this line after the user has seen the message.
        writeError(result.message);
        writeLog(QStringLiteral("CalculationPanel::runSimulation() -> Error encountered."));
        errorMet = true;
    }
    return result.outcome;
}

void Dispatcher::runShiftComparison(int panelNumber)
{
    // The shifted panels share one temperature.
    lineLists.voigtPass.expectTemperatures({});
    prepareSettingsForPanel(panelNumber);
    runShifted(settings, [this](const ShiftEntry &shift) { runPanel(shift.panelNumber, true); });
}

// The panel's graph logs the intensity range of the file it has just loaded;
// a fresh graph shows 0 to 0 until a file holds a pair.
void Dispatcher::reportSpectrumRange(const QString &spectrumFile)
{
    const SpectrumFile::Data data = SpectrumFile::read(spectrumFile);
    if (!data.error.isEmpty())
        writeLog(data.error);
    if (data.x.empty()) {
        writeLog(SpectrumFile::limitsLine(0.0, 0.0));
        return;
    }
    const SpectrumFile::Extent range = SpectrumFile::extent(data);
    writeLog(SpectrumFile::limitsLine(range.yMax, range.yMin));
}

void Dispatcher::writeLog(const QString &line)
{
    // Collected as UTF-8 and written in blocks: a panel logs one line per
    // spectral line, and a write, or a text stream's work, per line costs
    // more than the panel's own work.
    if (options.quiet)
        return;
    pendingLog += line.toUtf8();
    pendingLog += '\n';
    flushFullBlock();
}

void Dispatcher::writeLogLines(const LogBlock &lines)
{
    if (options.quiet)
        return;
    pendingLog += lines.text();
    flushFullBlock();
}

void Dispatcher::flushFullBlock()
{
    if (pendingLog.size() >= logBlockBytes)
        flushLog();
}

void Dispatcher::flushLog()
{
    if (pendingLog.isEmpty())
        return;
    out.flush();
    if (QIODevice *device = out.device()) {
        device->write(pendingLog);
        if (auto *file = qobject_cast<QFileDevice *>(device))
            file->flush();
    } else {
        out << QString::fromUtf8(pendingLog); // a stream on a string
        out.flush();
    }
    pendingLog.clear();
}

void Dispatcher::writeError(const QString &message)
{
    // The log so far first, so that a terminal or a shared file shows both
    // streams in the order they were written.
    flushLog();
    err << message << Qt::endl;
}
