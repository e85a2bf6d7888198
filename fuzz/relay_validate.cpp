// The relay's checks on what callers send: ids, digests, profiles, variants, cursors, bearer
// values, query parameters, ISO times and envelopes, each given the same arbitrary text.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "iso_time.hpp"
#include "percent.hpp"
#include "validate.hpp"

using namespace velune;
using namespace velune::relay;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (isSafeId(text)) require(!text.empty() && text.size() <= 128 && text.find_first_of("/.%") == text.npos);
  if (isDigest(text)) require(text.size() == 43);
  if (isProfile(text)) require(text == "tavrin" || text == "quenda");
  if (isVariant(text)) require(text == "display" || text == "thumb");

  if (auto cursor = parseCursor(text)) require(*cursor >= 0 && *cursor <= (std::int64_t{1} << 53) - 1);
  if (auto token = bearerToken(text)) require(!token->empty() && text.ends_with(*token));
  if (auto since = queryParam(text, "since")) {
    require(since->data() >= text.data() && since->data() + since->size() <= text.data() + text.size());
    if (auto decoded = percentDecode(*since)) parseCursor(*decoded);
  }

  // A time read back from its own text is the same instant.
  if (auto t = parseIso(text)) {
    auto again = parseIso(isoMillis(*t));
    require(again && *again == *t);
  }

  auto json = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!json.is_discarded() && isEnvelope(json)) require(json.is_object());
  return 0;
}
