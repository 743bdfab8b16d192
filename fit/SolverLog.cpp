#include "SolverLog.h"

#include <glog/logging.h>

#include <mutex>

namespace Fit {
namespace {

std::once_flag defaultChosen;

void setShown(bool show)
{
    // Below the fatal level nothing is written, and so neither is the line
    // about logging before initialisation.
    FLAGS_minloglevel = show ? google::GLOG_INFO : google::GLOG_FATAL;
    // Set up once shown, so that its first line is the solver's own and not
    // the library's warning about logging before it was set up.
    if (show && !google::IsGoogleLoggingInitialized()) {
        FLAGS_logtostderr = true;
        google::InitGoogleLogging("glimmerline");
    }
}

} // namespace

void showSolverLog(bool show)
{
    std::call_once(defaultChosen, [] {});
    setShown(show);
}

void keepSolverLogBackByDefault()
{
    std::call_once(defaultChosen, [] { setShown(false); });
}

} // namespace Fit
