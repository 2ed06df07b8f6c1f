// Text from outside (an environment variable, an argument) as it may stand in a message:
// control bytes and bytes outside ASCII written as \\xNN, so they cannot act on the terminal.
#pragma once

#include <string>
#include <string_view>

std::string Printable(std::string_view text);
