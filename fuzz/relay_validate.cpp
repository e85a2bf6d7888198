// The relay's checks on what callers send: ids, digests, profiles, variants, cursors, bearer
// values, query parameters, ISO times, the shape bound of bodies and envelopes, each given the same
// arbitrary text.
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "http/validate.hpp"
#include "ops/iso_time.hpp"
#include "percent.hpp"

using namespace velune;
using namespace velune::relay;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Levels of arrays and objects; stops counting past the bound.
int depth(const nlohmann::ordered_json& value, int above) {
  if (!value.is_structured()) return above;
  if (above >= kMaxJsonDepth) return above + 1;
  int most = above + 1;
  for (const auto& item : value) most = std::max(most, depth(item, above + 1));
  return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (isSafeId(text)) require(!text.empty() && text.size() <= 128 && text.find_first_of("/.%") == text.npos);
  if (isDigest(text)) require(text.size() == 43);
  if (isProfile(text)) require(text == "tavrin" || text == "quenda");
  if (isVariant(text)) require(text == "display" || text == "thumb");

  if (auto cursor = parseCursor(text)) require(*cursor >= 0 && *cursor <= (std::int64_t{1} << 53) - 1);
  // The token is a piece of the value, spaces around it left out.
  if (auto token = bearerToken(text)) require(!token->empty() && text.find(*token) != text.npos);
  if (auto since = queryParam(text, "since")) {
    // A value is a piece of the query itself ("since" alone is the empty value).
    if (!since->empty())
      require(since->data() >= text.data() && since->data() + since->size() <= text.data() + text.size());
    if (auto decoded = percentDecode(*since)) parseCursor(*decoded);
  }

  // A time read back from its own text is the same instant.
  if (auto t = parseIso(text)) {
    auto again = parseIso(isoMillis(*t));
    require(again && *again == *t);
  }

  // Text that passes the shape check parses, if at all, into a tree no deeper than the bound; only
  // such text is parsed here, as the relay does.
  if (!jsonShapeWithin(text)) return 0;
  auto json = nlohmann::ordered_json::parse(text, nullptr, false);
  if (json.is_discarded()) return 0;
  require(depth(json, 0) <= kMaxJsonDepth);
  // An envelope is stored as rebuilt text, which reads back as the same envelope.
  if (auto envelope = envelopeText(json)) {
    auto stored = nlohmann::ordered_json::parse(*envelope, nullptr, false);
    require(!stored.is_discarded() && envelopeText(stored) == envelope);
  }
  return 0;
}
