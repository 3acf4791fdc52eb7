// Run-time errors observed instead of ending the process: while the hook is
// set, a service that raises one throws RunTimeError.
#pragma once

#include "services/error_report.h"

namespace modscout::testing {

struct RunTimeError {
  int number;
};

inline void ThrowRunTimeError(int number, Where) { throw RunTimeError{number}; }

// While alive, a failing service throws RunTimeError instead of ending.
// Nested, the hook stays set until the outermost one goes, so a guard held
// for the whole process outlives every RaisedBy inside it.
class ThrowOnRunTimeError {
 public:
  ThrowOnRunTimeError() {
    if (Held()++ == 0) SetErrorHookForTesting(&ThrowRunTimeError);
  }
  ~ThrowOnRunTimeError() {
    if (--Held() == 0) SetErrorHookForTesting(nullptr);
  }
  ThrowOnRunTimeError(const ThrowOnRunTimeError&) = delete;
  ThrowOnRunTimeError& operator=(const ThrowOnRunTimeError&) = delete;

 private:
  static int& Held() {
    static int held = 0;
    return held;
  }
};

// The error number that `call` raised, or 0 when it completed.
template <class Call>
int RaisedBy(Call&& call) {
  ThrowOnRunTimeError guard;
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace modscout::testing
