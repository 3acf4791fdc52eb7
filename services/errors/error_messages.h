// The texts of the run-time error report: an error's message and the call
// site it names.
#pragma once

#include <string>

#include "services/errors/where.h"

namespace modscout {

// The message of an error number, "Unprintable error" when it has none.
std::string ErrorMessage(int number);
// "SSSS:OOOO" naming a call site.
std::string ErrorLocation(Where where);

}  // namespace modscout
