/*
 * Hands the arguments after the program name to runSampleCommand and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/sample/sample_command.h"

int main(int argc, char** argv) {
  return peltaro::runSampleCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                   std::cerr);
}
