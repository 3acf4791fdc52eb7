// The run-time error report, through which every failing service ends the
// program, and the short report of the start-up and memory failures.
#pragma once

#include "services/text.h"

namespace modscout {

[[noreturn]] void RaiseError(int number, Where where = Where::current());
// A start-up or memory failure: message only, no location, no key wait.
[[noreturn]] void ShortReport(const Text& message);
// The short report "Out of memory", with its note on standard error.
[[noreturn]] void ReportOutOfMemory();

// The message of an error number, "Unprintable error" when it has none.
Text ErrorMessage(int number);
// "SSSS:OOOO" naming a call site in the finder's code.
Text ErrorLocation(Where where);

// Test seam: when set, RaiseError calls this instead of reporting and ending
// (a test hook throws, so the failing operation still does not complete).
using ErrorHook = void (*)(int number, Where where);
void SetErrorHookForTesting(ErrorHook hook);

}  // namespace modscout
