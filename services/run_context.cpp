/*
 * One pointer holds the installed run, and services reach its drive, console and channels through
 * it; InstallRun has to come before TheRun, which aborts on a null pointer.
 */
#include "services/run_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "services/file_read_ahead.h"
#include "services/list_read_ahead.h"

namespace modscout {
namespace {

RunContext* g_run = nullptr;

}  // namespace

RunContext::RunContext(std::string drive_root)
    : drive_(std::move(drive_root)), service_drive_(drive_), console_(terminal_) {
  // A file a command changes must not be taken from what was read of it before.
  drive_.SetChangeListener(
      [](const std::string& host_path) { host::ReadAhead::ForgetIfStarted(host_path); });
}

// Defined here because the unique_ptr members need ReadAhead and ListedNames complete to delete
// them.
RunContext::~RunContext() = default;

host::ReadAhead& RunContext::read_ahead() {
  if (!read_ahead_) {
    // Cast before subtracting: an unknown count of 0 gives -1, clamped to 0, not a wrapped huge
    // number; 8 processors give 3.
    const int spare = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    read_ahead_ = std::make_unique<host::ReadAhead>(std::clamp(spare, 0, 3));
  }
  return *read_ahead_;
}

RunContext& TheRun() {
  if (g_run == nullptr) {
    std::fputs("modscout: a service was used before the run was set up\n", stderr);
    std::abort();
  }
  return *g_run;
}

RunContext* InstalledRun() { return g_run; }

RunContext* InstallRun(RunContext* run) {
  // Switched together with g_run, so inline reads don't keep using the replaced run's cursors.
  channel_lines::in_hand = run != nullptr ? run->lines_in_hand() : nullptr;
  return std::exchange(g_run, run);
}

namespace host {

Drive& RunDrive() { return TheRun().drive(); }

}  // namespace host
}  // namespace modscout
