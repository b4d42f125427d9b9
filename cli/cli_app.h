#pragma once

#include <chrono>
#include <iosfwd>

namespace netrel {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a bad file or an error of the model
inline constexpr int kExitUsage = 2;    // a bad command line

// The whole command-line program: parses argv (argv[0] is the program's
// name), sets up the network, runs the model and writes the report to `out`.
// The report is built in full first, so a failure leaves `out` untouched and
// writes one line "netrel-cli: MESSAGE" to `err`. A network file asked for
// is written before the report and put in place after it, so a failed command
// leaves none. Returns the exit status.
//
// The run works on a network of its own, built from the command line or the
// built-in defaults, and on a generator of its own seeded with the reported
// seed; the program's globals are not touched.
//
// With `progress.shown`, a run that lasts longer than `progress.delay` shows
// how far its trials have got on one line of `err`, rewritten in place and
// cleared when the run ends; main() asks for it when stderr is a terminal.
//
// Memory that runs out is a failure like any other: "netrel-cli: MESSAGE"
// and kExitFailure.
struct TCliProgress {
    bool shown = false;
    std::chrono::milliseconds delay{1000};
};
int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const TCliProgress& progress = {});

// For the program itself: memory that runs out where no error can be
// thrown (in a destructor) still ends the program with that line on
// standard error and kExitFailure rather than an abort.
void exit_with_message_when_out_of_memory();

}  // namespace netrel
