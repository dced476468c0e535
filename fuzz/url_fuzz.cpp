// Parses arbitrary bytes as a URL. Whatever parses must be printable ASCII,
// come back unchanged from its own components, keep that through every setter
// that accepts a value, and survive the comparison normalisation. Nothing may
// crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Utils/UrlComparison.h"
#include "platform/values/Url.h"

using twk::platform::Url;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A URL after a change must be exactly what parsing its text gives.
void checkConsistent(const Url& url) {
    const auto reparsed = Url::parse(url.absoluteString());
    check(reparsed && *reparsed == url && reparsed->components() == url.components());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)twk::platform::percentDecode(text);

    const auto url = Url::parse(text);
    if (!url) {
        check(!twk::app::normalizeUrl(text));
        return 0;
    }
    check(url->absoluteString() == text);
    for (char c : text) check(c > 0x20 && c < 0x7F);

    const auto rebuilt = Url::fromComponents(url->components());
    check(rebuilt && *rebuilt == *url && rebuilt->components() == url->components());
    (void)url->port();
    for (const auto& item : url->queryItems()) (void)item;
    (void)url->queryItem("title");

    // Move every component into every other place; accepted values must give
    // a consistent URL, refused ones must leave it untouched.
    const auto& c = url->components();
    const std::optional<std::string> pieces[] = {c.scheme, c.user,  c.password, c.host,       c.port,
                                                 c.path,   c.query, c.fragment, std::nullopt, std::string()};
    for (const auto& piece : pieces) {
        for (int setter = 0; setter < 5; ++setter) {
            Url changed = *url;
            bool accepted = false;
            switch (setter) {
                case 0: accepted = changed.setScheme(piece); break;
                case 1: accepted = changed.setHost(piece); break;
                case 2: accepted = changed.setPath(piece.value_or("")); break;
                case 3: accepted = changed.setQuery(piece); break;
                case 4: accepted = changed.setFragment(piece); break;
            }
            if (accepted) checkConsistent(changed);
            else check(changed == *url && changed.components() == url->components());
        }
    }

    if (const auto normalized = twk::app::normalizeUrl(text)) {
        checkConsistent(*normalized);
        check(normalized->absoluteString().size() <= text.size());
        check(twk::app::areUrlsEqual(std::string(text), std::string(text)));
    }
    return 0;
}
