// The command line of the programs, read against a table of the options a
// program takes, so that every program treats the same edge cases the same
// way. The program gives meaning to what is read; the reader only splits.
//
// How a line is read, argument by argument:
// - An argument that does not begin with '-', a lone "-" and an empty
//   argument are operands (file names); "--" ends the options, and every
//   argument after it is an operand, one that begins with a dash too.
// - A long option (--frames) takes its value as the next argument, whatever
//   it begins with, or after '=' in the same argument (--frames=10). An
//   option with two values (--cycles-between A B) takes the first either way
//   and the second as the argument after.
// - A short option (-f) is written alone and takes its value as the next
//   argument: -f=10, -f10 and -fd are unknown options.
// - Problems, each ending the reading, in these words (X the option as it
//   was written, its control characters escaped):
//     "unknown option X"
//     "option X takes no value"      a flag given one after '='
//     "option X needs a value"       none follows, or the value is empty
//     "option X needs two values"    (likewise, for an option with two)
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace korvo::tools {

// An option a program takes.
struct OptionSpec {
    std::string_view name;      // the long form with its dashes, "--frames"
    std::string_view shortName; // the short form, "-f", or empty for none
    int values = 0;             // 0: a flag; 1 or 2: the values it takes
    int id = 0;                 // the program's own tag, to tell its options apart
};

// One argument read: an option with its values, or an operand.
struct Argument {
    const OptionSpec* option = nullptr; // the option; null for an operand
    std::string text;                   // the operand, or the option as written ("-f", "--frames")
    std::string values[2];              // the option's values, option->values of them, none empty
};

// Where the reading of a command line stands: argv[next] is read next.
struct CommandLine {
    CommandLine(int argc, const char* const* argv, std::span<const OptionSpec> options)
        : argc(argc), argv(argv), options(options) {}

    int argc;
    const char* const* argv; // argv[0], the program's name, is not read
    std::span<const OptionSpec> options;
    int next = 1;
    bool optionsEnded = false; // "--" was read
};

// Reads the next argument into `out`. Returns false at the end of the line,
// with `problem` empty, or at a problem, with `problem` saying what is wrong
// in one line (see the head of this file); `out` is then undefined.
bool readArgument(CommandLine& line, Argument& out, std::string& problem);

} // namespace korvo::tools
