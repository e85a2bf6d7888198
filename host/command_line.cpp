#include "command_line.hpp"

#include "build_config.hpp"
#include "host.hpp"

namespace velune {

namespace {

std::string versionText() {
  std::string text = std::string("Velune ") + build::kHostVersion;
  if (*build::kBuildLabel) text += std::string(" (") + build::kBuildLabel + ")";
  return text + "\n";
}

std::string helpText() {
  return versionText() +
         "\n"
         "Utilisation : velune [--help | --version]\n"
         "\n"
         "Sans option, Velune sert ses pages sur " +
         std::string(kPageUrl) +
         " et les ouvre dans une fenêtre du navigateur ;\n"
         "il s'arrête une fois la fenêtre fermée. Si Velune tourne déjà, la fenêtre s'ouvre sur lui.\n"
         "\n"
         "  -h, --help     affiche cette aide et s'arrête\n"
         "  -V, --version  affiche la version et s'arrête\n";
}

}  // namespace

std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args.front();
  if (first == "--help" || first == "-h" || first == "/?") return CommandLineAnswer{helpText(), 0};
  if (first == "--version" || first == "-V") return CommandLineAnswer{versionText(), 0};
  return CommandLineAnswer{"Velune : option inconnue « " + first + " ». « velune --help » donne les options.\n", 2};
}

}  // namespace velune
