// The program's entry: start-up, the command line and the exit code.
#pragma once

namespace morva {

// Runs the whole program; returns the exit code of a normal end. Other ends
// leave through exit_run().
int stub_main(int argc, char** argv);

// The one switch argument: sets the run's mode and flags, or shows a usage
// screen and ends the run.
void parse_switch(char* argument);
// The arguments after the switch: each is the output directory or a file
// name pattern. The patterns are kept in the arguments' own slots.
void classify_arguments(char** arguments, int count);
// The Ctrl-C (and termination) handler: removes an incomplete member file
// and restores the printer's mode.
void on_break();

// Puts every record of the run's state back to its start-of-run value, by
// each layer's own reset (driver/state.cpp), for a harness that runs the
// program more than once in one process. The stub itself never calls it.
void reset_run_state();

}  // namespace morva
