#pragma once

// The solver writes its own log lines (a rank-deficient covariance, for
// one) to standard error through its logging library. They are kept back
// unless asked for: the fit says in words what it could not determine.
namespace Fit {

// Shows or keeps back the solver's log lines from now on; a fit keeps them
// back when this was never called.
void showSolverLog(bool show);

// Keeps them back unless showSolverLog(true) came first.
void keepSolverLogBackByDefault();

} // namespace Fit
