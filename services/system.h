// The services of the screen, the command interpreter, the program's start
// and end and the run-time error report, as the finder includes them: one
// include for the finder's sources.
#pragma once

#include "services/command.h"
#include "services/error_report.h"
#include "services/program.h"
#include "services/screen.h"
