// What the host answers on its command line before it starts anything: its help, its version, or a
// refusal of what it does not know.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velune {

struct CommandLineAnswer {
  std::string text;
  int exitCode = 0;
};

// Nothing when the host is to start (no arguments); else the text to print and the exit code.
std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& args);

}  // namespace velune
