// Text from outside (a command line, a file name) as a one-line message
// shows it.
#pragma once
#include <string>
#include <string_view>

namespace korvo::tools {

// text with its control characters escaped (\n, \t, \xNN for the others and
// DEL), so that a message that quotes it stays one line and cannot steer a
// terminal. Everything else is kept as it is.
std::string printable(std::string_view text);

} // namespace korvo::tools
