#include "tools/common/command_line.h"

#include "tools/common/printable.h"

namespace korvo::tools {

namespace {

const OptionSpec* find(std::span<const OptionSpec> options, std::string_view name) {
    for (const OptionSpec& o : options)
        if (name == o.name || (!o.shortName.empty() && name == o.shortName))
            return &o;
    return nullptr;
}

// The option `arg` (which begins with a dash) and the values it takes.
bool readOption(CommandLine& line, std::string_view arg, Argument& out, std::string& problem) {
    // The GNU long form --name=value: the value is the rest of the argument,
    // empty included. A short option never takes one so, and "--=1" names
    // no option.
    bool attached = false;
    std::string_view value;
    if (arg.starts_with("--")) {
        const size_t equals = arg.find('=');
        if (equals != std::string_view::npos && equals > 2) {
            attached = true;
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
    }
    out.text = arg;
    out.option = find(line.options, arg);
    if (!out.option) {
        problem = "unknown option " + printable(arg);
        return false;
    }
    const int wanted = out.option->values;
    if (attached && wanted == 0) {
        problem = "option " + printable(arg) + " takes no value";
        return false;
    }
    for (int i = 0; i < wanted; ++i) {
        if (i > 0 || !attached)
            value = line.next < line.argc ? line.argv[line.next++] : std::string_view();
        // An empty value means nothing to any option: refused as missing.
        if (value.empty()) {
            problem = "option " + printable(arg) + (wanted == 2 ? " needs two values" : " needs a value");
            return false;
        }
        out.values[i] = value;
    }
    return true;
}

} // namespace

bool readArgument(CommandLine& line, Argument& out, std::string& problem) {
    problem.clear();
    out = Argument{};
    while (line.next < line.argc) {
        const std::string_view arg = line.argv[line.next++];
        if (!line.optionsEnded && arg == "--") {
            line.optionsEnded = true;
            continue;
        }
        if (line.optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            out.text = arg;
            return true;
        }
        return readOption(line, arg, out, problem);
    }
    return false;
}

} // namespace korvo::tools
