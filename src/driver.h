// The ovsift program: command line, defaults, checks, and the fixed sequence of
// loading and filtering stages.
#ifndef OVSIFT_DRIVER_H
#define OVSIFT_DRIVER_H

// Runs the program; returns the exit status of a finished run (stages end the
// process themselves on failure).
int OvsiftMain(int argc, char **argv);

#endif
