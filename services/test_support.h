// Helpers for unit tests: observe the run-time error a service raises
// instead of ending the test program.
#pragma once

#include <cstdlib>

#include "services/system.h"

namespace modscout::testing {

struct RunTimeError {
  int number;
};

inline void ThrowRunTimeError(int number, Where) { throw RunTimeError{number}; }

// While alive, a failing service throws RunTimeError instead of ending.
class ThrowOnRunTimeError {
 public:
  ThrowOnRunTimeError() { SetErrorHookForTesting(&ThrowRunTimeError); }
  ~ThrowOnRunTimeError() { SetErrorHookForTesting(nullptr); }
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
