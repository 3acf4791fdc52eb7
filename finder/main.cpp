// The program's entry: take over the system, then run the finder.
#include <new>

#include "finder/driver.h"
#include "services/system.h"

int main(int argc, char** argv) {
  try {
    modscout::StartProgram(argc, argv);
    modscout::RunFinder();
  } catch (const std::bad_alloc&) {
    modscout::ShortReport("Out of memory");
  }
}
