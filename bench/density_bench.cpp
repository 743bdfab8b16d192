// Times a fit of the electron density from the Stark widths of H-alpha and
// H-beta on a 4,000-pixel spectrum that the fit's model makes at 5e21 m^-3
// and 11,000 K, with seeded noise. Run by hand:
//   glimmerline-density-bench [examples directory]
#include "ExactModel.h"
#include "Fit.h"
#include "LineShapes.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

// Makes one noisy hydrogen spectrum with the fit's own model, fits it seven times and prints the
// median and fastest time with the fitted density. The known density of 5e21 m^-3 lets the reader
// judge the result, but the exit status depends only on whether the last run converged.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString examples = arguments.size() > 1 ? arguments[1] : QStringLiteral(GLIMMERLINE_EXAMPLES_DIR);
    const QString list = examples + QStringLiteral("/hydrogen-I.csv");

    Fit::Problem problem;
    problem.lineListFile = list;
    problem.dopplerMass = 1.008;
    // 3999 steps for 4000 pixels put the last pixel exactly at 665 nm, a spacing of about 0.046
    // nm.
    for (int i = 0; i < 4000; ++i)
        problem.measured.x.push_back(480 + 185.0 * i / 3999);
    const std::vector<Fit::Line> lines = Fit::readLineList(list);
    Fit::ExactModel model(lines, Fit::pixelBounds(problem.measured.x));
    model.setLineTerms(Fit::lineTerms(lines, {}, QByteArray(), false));
    Fit::LineShape shape;
    shape.gaussian = 0.05;
    shape.dopplerTemp = 3000;
    // Has to equal problem.dopplerMass above, or the data would come from another model than the
    // one fitted.
    shape.dopplerMass = 1.008;
    shape.electronDensity = 5e21;
    model.setShape(shape);
    std::vector<double> S(problem.measured.x.size());
    model.spectrum(11000, 0, S.data());
    const double top = *std::max_element(S.begin(), S.end());
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 2);
    // The strongest pixel becomes 1000 counts, plus a baseline of 5 and noise with a standard
    // deviation of 2.
    for (double value : S)
        problem.measured.y.push_back(1000 * value / top + 5 + noise(random));
    // The temperature starts 3000 K below the true one, while the Gaussian width and Doppler
    // temperature start at their true values and are not varied.
    problem.parameters = Fit::defaultParameters(8000, 0.05, 0, 0, 3000);
    Fit::setVaried(problem.parameters, QStringLiteral("temperature,scale,baseline,electron-density"));

    std::vector<double> seconds;
    Fit::Result result;
    // The problem is the same each time, so the spread is timing alone. An odd number of runs
    // gives a true median, element 3 after sorting.
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        result = Fit::run(problem);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    // Looked up by name, so the order of the parameters does not matter; it stays 0 if the name is
    // absent.
    double density = 0;
    for (const Fit::ParameterResult &parameter : result.parameters)
        if (parameter.name == "electron-density")
            density = parameter.value;
    std::printf("H-alpha + H-beta, 4000 pixels, n_e varied: median %.3f s (fastest %.3f s) over %zu fits; "
                "n_e = %.4g m^-3, %d evaluations, %s\n",
                seconds[seconds.size() / 2], seconds.front(), seconds.size(), density, result.evaluations,
                result.converged ? "converged" : "not converged");
    return result.converged ? 0 : 1;
}
