/*
 * Hands the command line to runEntry and returns its result as the exit status.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return peltaro::runEntry(argc, argv); }
