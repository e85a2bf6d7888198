#include "ops/env_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "ops/file_access.hpp"

namespace velune::relay {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isName(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (char c : name)
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

Result<EnvEntries> readEnvFile(const std::string& path, bool required) {
  using R = Result<EnvEntries>;
  if (::access(path.c_str(), F_OK) != 0) {
    if (!required) return R::ok({});
    return R::fail("fichier de réglages introuvable : " + path + ".");
  }
  if (!mayAccess(path, R_OK))
    return R::fail(
        "les réglages " + path + " sont illisibles par l'utilisateur " + effectiveUserName() +
        " : lance la commande en tant qu'utilisateur du relais (runuser -u velune-relay -- velune-relay …).");
  std::ifstream in(path);
  if (!in) return R::fail("les réglages " + path + " n'ont pas pu être lus.");
  EnvEntries entries;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const auto equals = line.find('=');
    const std::string where = path + ", ligne " + std::to_string(number);
    if (equals == std::string_view::npos || !isName(trim(line.substr(0, equals))))
      return R::fail(where + " : une ligne s'écrit NOM=valeur, par exemple VELUNE_RELAY_LISTEN=127.0.0.1:8787.");
    std::string_view value = trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
      if (value.back() != value.front()) return R::fail(where + " : guillemet non refermé.");
      value = value.substr(1, value.size() - 2);
    }
    entries[std::string(trim(line.substr(0, equals)))] = std::string(value);
  }
  return R::ok(std::move(entries));
}

}  // namespace velune::relay
