/*
 * Builds a run's objects and holds a non-owning pointer to the installed run, through which
 * services reach them.
 */
#include "services/run_context.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace modscout {
namespace {

RunContext* g_run = nullptr;

}  // namespace

RunContext::RunContext(std::string drive_root)
    : drive_(std::move(drive_root)),
      console_(terminal_),
      keyboard_(terminal_),
      channels_(drive_, work_files_) {}

RunContext::~RunContext() = default;

RunContext& TheRun() {
  if (g_run == nullptr) {
    std::fputs("modscout: a service was used before the run was set up\n", stderr);
    std::abort();
  }
  return *g_run;
}

RunContext* InstalledRun() { return g_run; }

// The old pointer is returned so that nested ScopedRuns, ending in reverse order, each restore
// their predecessor.
RunContext* InstallRun(RunContext* run) { return std::exchange(g_run, run); }

}  // namespace modscout
