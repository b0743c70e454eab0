#pragma once
// The program-wide values every front-end of the check run shares (TextFalse, AccountCookie,
// ActivityJson), created and released in one place, in one order.

namespace qelvo::app {

/// Constructs ActivityJson (whether its engine could be set up is the front-end's to ask);
/// the destructor is the exit clean-up: releases AccountCookie, destroys ActivityJson,
/// releases TextFalse, in that order. TextFalse is set by the front-end when its window is
/// created, or at once by a run without a window. One at a time.
class ProgramValues {
  public:
    ProgramValues();
    ~ProgramValues();
    ProgramValues(const ProgramValues&) = delete;
    ProgramValues& operator=(const ProgramValues&) = delete;
};

}  // namespace qelvo::app
