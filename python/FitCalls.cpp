// Python's headers before Qt's: Qt's `slots` macro breaks them.
#include <pybind11/pybind11.h>

#include "FitCalls.h"

#include "Errors.h"
#include "LineList.h"
#include "MeasuredSpectrum.h"
#include "ModelStore.h"
#include "ProblemText.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace py = pybind11;
using PythonErrors::BadValue;

namespace FitCalls {
namespace {

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

void requireFinite(double value, const char *name)
{
    if (!std::isfinite(value))
        throw BadValue(QStringLiteral("%1 needs a finite number, not %2").arg(QString::fromLatin1(name), number(value)).toStdString());
}

// A number as text that reads back to the same double.
QString exact(double value)
{
    return QString::number(value, 'g', 17);
}

// The fit reads the list itself; read here first, a list it cannot use is
// reported as a file error rather than as a bad value.
void checkLineList(const QString &fileName)
{
    try {
        py::gil_scoped_release unlocked;
        Fit::readLineList(fileName);
    } catch (const Fit::Error &error) {
        PythonErrors::throwFileError(fileName, error.what());
    }
}

// The response is read with the measured reader; one it cannot read is a file error.
void checkResponse(const QString &fileName)
{
    try {
        py::gil_scoped_release unlocked;
        MeasuredSpectrum::read(fileName, 2, 2);
    } catch (const MeasuredSpectrum::ReadError &error) {
        PythonErrors::throwFileError(fileName, error.what());
    }
}

Fit::ProblemText problemText(const Options &options)
{
    Fit::ProblemText text;
    text.inputFile = options.inputFile;
    text.temperature = options.temperature;
    text.gaussian = exact(options.gaussian);
    text.lorentzian = exact(options.lorentzian);
    text.square = exact(options.square);
    text.scaleFactor = exact(options.broadening);
    text.dopplerTemp = exact(options.dopplerTemp);
    text.dopplerMass = exact(options.dopplerMass);
    if (!std::isnan(options.begin))
        text.begin = exact(options.begin);
    if (!std::isnan(options.end))
        text.end = exact(options.end);
    text.vary = options.vary;
    text.robust = options.robust;
    text.species = options.species;
    text.response = options.response;
    text.weights = options.weights;
    text.gain = options.gain;
    text.readNoise = options.readNoise;
    text.exclusions = options.exclusions;
    text.saturation = options.saturation;
    text.lineDataRuns = options.lineDataRuns;
    text.defaultLineUncertainty = options.defaultLineUncertainty;
    text.seed = options.seed;
    text.integration = options.integration;
    text.rotationalTemperature = options.rotationalTemperature;
    text.vibrationalTemperature = options.vibrationalTemperature;
    text.electronDensity = options.electronDensity;
    text.pressure = options.pressure;
    text.starkTable = options.starkTable;
    text.vibrationalPopulations = options.vibrationalPopulations;
    return text;
}

// The fit names the measured file in one message; an array has no name.
Fit::Error named(const Fit::Error &error)
{
    QString message = QString::fromUtf8(error.what());
    message.replace(QStringLiteral("The fitted range of  holds"), QStringLiteral("The fitted range of y holds"));
    return Fit::Error(message.toStdString());
}

// A pending exception raised in Python, kept until the lock is held again.
std::exception_ptr pendingSignal()
{
    if (PyErr_CheckSignals() == 0)
        return nullptr;
    try {
        throw py::error_already_set();
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

std::string parameterName(const std::string &name)
{
    // A species' name before the dot is its own: only the parameter is respelled.
    std::string result = name;
    const std::size_t dot = result.rfind('.');
    std::replace(result.begin() + std::ptrdiff_t(dot == std::string::npos ? 0 : dot + 1), result.end(), '_', '-');
    return result;
}

Fit::Problem problemFor(const Options &options, std::vector<double> x, std::vector<double> y)
{
    const std::pair<double, const char *> values[] = {
        {options.temperature, "temperature"}, {options.gaussian, "gaussian"},   {options.lorentzian, "lorentzian"},
        {options.square, "square"},           {options.broadening, "broadening"}, {options.dopplerTemp, "doppler_temp"},
        {options.dopplerMass, "doppler_mass"}, {options.shift, "shift"}};
    for (const auto &[value, name] : values)
        requireFinite(value, name);
    if (options.inputFile.isEmpty() && options.species.isEmpty())
        throw BadValue("input needs a line-list file unless species are given");
    Fit::Problem problem = Fit::problemFromText(problemText(options));
    // No file: the report's "measured" stays empty.
    problem.measured.fileName = QString();
    problem.measured.x = std::move(x);
    problem.measured.y = std::move(y);
    for (Fit::Parameter &parameter : problem.parameters)
        if (parameter.name == "shift")
            parameter.start = options.shift;
    for (const auto &[name, bound] : options.bounds) {
        const auto found = std::find_if(problem.parameters.begin(), problem.parameters.end(),
                                        [&](const Fit::Parameter &parameter) { return parameter.name == name; });
        if (found == problem.parameters.end()) {
            QStringList known;
            for (const Fit::Parameter &parameter : problem.parameters)
                known << QString::fromStdString(parameter.name);
            throw BadValue(QStringLiteral("bounds names an unknown fit parameter \"%1\"; the parameters are %2")
                               .arg(QString::fromStdString(name), known.join(QStringLiteral(", ")))
                               .toStdString());
        }
        found->lower = bound.first;
        found->upper = bound.second;
    }
    const auto check = [&](const QString &file) {
        if (options.handed.count(file) == 0)
            checkLineList(file);
    };
    if (problem.species.empty())
        check(options.inputFile);
    for (const Fit::Species &species : problem.species)
        check(species.lineListFile);
    if (!problem.responseFile.isEmpty())
        checkResponse(problem.responseFile);
    return problem;
}

FinishedFit fitOne(const Fit::Problem &problem, const py::object &progress, const LineLists::Handed &handed)
{
    Fit::ModelStore store;
    for (const auto &[file, list] : handed)
        store.addLineList(file, list->lines);
    std::atomic<bool> cancel{false};
    std::exception_ptr raised; // from progress, or a Ctrl-C
    // The fit runs beside this thread, which alone sees a Ctrl-C: it looks
    // after each iteration, while the fit waits, and every 100 ms, for the
    // line-data refits report no progress for a long time.
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool stepToCheck = false;
    const auto onProgress = [&](const Fit::Progress &step) {
        if (cancel)
            return;
        if (!progress.is_none()) {
            py::gil_scoped_acquire lock;
            try {
                progress(step.iteration, step.chi2);
            } catch (...) {
                raised = std::current_exception();
                cancel = true;
                return;
            }
        }
        std::unique_lock<std::mutex> lock(mutex);
        stepToCheck = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !stepToCheck; });
    };
    FinishedFit result;
    std::exception_ptr failure;
    {
        py::gil_scoped_release unlocked;
        std::thread worker([&] {
            try {
                result = withReports(Fit::run(problem, onProgress, &cancel, handed.empty() ? nullptr : &store));
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> guard(mutex);
            finished = true;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished) {
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished || stepToCheck; });
            if (finished)
                break;
            lock.unlock();
            {
                py::gil_scoped_acquire locked;
                if (!cancel) {
                    std::exception_ptr interrupt = pendingSignal();
                    if (interrupt) {
                        raised = interrupt;
                        cancel = true;
                    }
                }
            }
            lock.lock();
            stepToCheck = false;
            changed.notify_all();
        }
        lock.unlock();
        worker.join();
    }
    // What stopped the fit comes first: the solver's complaint may be its consequence.
    if (raised)
        std::rethrow_exception(raised);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Fit::Error &error) {
            throw named(error);
        }
    }
    return result;
}

std::vector<FinishedFit> fitMany(const Fit::Problem &problem, const std::vector<double> &rowMajor, std::size_t rows,
                                 int threads, const LineLists::Handed &handed)
{
    if (rows == 0)
        return {};
    const std::size_t n = problem.measured.x.size();
    std::vector<FinishedFit> results(rows);
    std::vector<std::exception_ptr> errors(rows);
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finishedOne;
    int finished = 0;
    const int workerCount = int(std::min<std::size_t>(std::size_t(std::max(threads, 1)), std::max<std::size_t>(rows, 1)));
    std::exception_ptr interrupt;

    // As in the batch: the line lists read once, each fit on its share of
    // the cores, and each worker keeping its models from one row to the next.
    Fit::ModelStore lineLists;
    for (const auto &[file, list] : handed)
        lineLists.addLineList(file, list->lines);
    lineLists.readLineListsOf(problem);
    const int threadsPerFit = std::max(1, int(std::thread::hardware_concurrency()) / workerCount);
    const auto work = [&] {
        Fit::ModelStore store = Fit::ModelStore::withLineListsOf(lineLists);
        for (std::size_t row = next++; row < rows && !cancel; row = next++) {
            try {
                Fit::Problem own = problem;
                own.threads = threadsPerFit;
                own.measured.y.assign(rowMajor.begin() + std::ptrdiff_t(row * n),
                                      rowMajor.begin() + std::ptrdiff_t((row + 1) * n));
                // A fit stopped in its temperature scan can meet non-finite
                // values afterwards; stopped from its progress it ends cleanly.
                std::atomic<bool> stopRow{false};
                const auto onProgress = [&](const Fit::Progress &) {
                    if (cancel)
                        stopRow = true;
                };
                results[row] = withReports(Fit::run(own, onProgress, &stopRow, &store));
            } catch (...) {
                errors[row] = std::current_exception();
                cancel = true;
            }
        }
        const std::lock_guard<std::mutex> guard(mutex);
        ++finished;
        finishedOne.notify_one();
    };
    {
        py::gil_scoped_release unlocked;
        std::vector<std::thread> workers;
        try {
            for (int k = 0; k < workerCount; ++k)
                workers.emplace_back(work);
        } catch (...) {
            cancel = true; // no thread: stop those that started, then report
            errors.front() = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < int(workers.size())) {
            // A Ctrl-C is only seen by the main thread, holding the lock.
            finishedOne.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            {
                py::gil_scoped_acquire locked;
                if (!interrupt && (interrupt = pendingSignal()))
                    cancel = true;
            }
            lock.lock();
        }
        lock.unlock();
        for (std::thread &worker : workers)
            worker.join();
    }
    if (interrupt)
        std::rethrow_exception(interrupt);
    for (std::size_t row = 0; row < rows; ++row)
        if (errors[row]) {
            try {
                std::rethrow_exception(errors[row]);
            } catch (const Fit::Error &error) {
                throw BadValue(QStringLiteral("Row %1: %2").arg(row).arg(QString::fromUtf8(named(error).what())).toStdString());
            }
        }
    return results;
}

} // namespace FitCalls
