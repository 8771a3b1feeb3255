// The program's entry: start-up, the command line and the exit code.
#pragma once

namespace morva {

// Runs the whole program; returns the exit code of a normal end. Other ends
// leave through exit_run().
int stub_main(int argc, char** argv);

// Command-line pieces, exposed for tests.
void parse_switch(char* argument);
void classify_argument(char* argument);
int is_output_dir(char* argument);
void on_break();

}  // namespace morva
