/*
 * Sets up the process, then returns the exit code of the dispatched command.
 */
#include "cmd/dispatch.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::initProcess();
  return cmd::dispatch(platform::commandLine(argc, argv));
}
