// The run-time error a service throws, caught for a test.
#pragma once

#include <optional>

#include "services/errors/run_error.h"

namespace modscout::testing {

// The error that `call` threw, or nothing when it completed.
template <class Call>
std::optional<RunError> ErrorOf(Call&& call) {
  try {
    call();
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

// The error number that `call` threw, or 0 when it completed.
template <class Call>
int RaisedBy(Call&& call) {
  const std::optional<RunError> error = ErrorOf(call);
  return error ? error->number() : 0;
}

// The note of the error that `call` threw; empty when it threw none, or one
// without a note.
template <class Call>
std::string NoteOf(Call&& call) {
  const std::optional<RunError> error = ErrorOf(call);
  return error ? error->note() : std::string();
}

}  // namespace modscout::testing
