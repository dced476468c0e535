// What the notice of a held address names, over the public suffixes the
// network library knows: the site stays whole, never a suffix alone. No display.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "WebView/WebViewNavigationHandler.h"
#include "platform/Services.h"
#include "platform/desktop/system/DesktopDownloadPorts.h"

using namespace twk::platform;

namespace {

TEST(HeldNotice, NamesTheSiteByThePublicSuffixesTheNetworkLibraryKnows) {
    Services ports;
    ports.cookies = std::make_shared<desktop::WebViewCookieStore>(nullptr);
    // The services are shared by the whole process, so the earlier ones are kept and put back at
    // the end for the tests that follow.
    Services previous = installServices(std::move(ports));
    // A name that has lost labels on its left starts with this mark.
    const std::string ellipsis = "\xE2\x80\xA6";
    const struct {
        const char* what;
        std::string url;
        // Labels are kept from the right while they fit. "account-verify.someone.ac.uk" has 28
        // characters and stays, while "secure-bank.someone.example.co.uk" would have 33 and loses
        // its first label. A site that is too long by itself is not cut, which could pass off a
        // part as the whole; general words take its place.
        std::optional<std::string> name;
    } cases[] = {
        {"the labels nearest a site under a suffix of two labels",
         "https://www.bank.example.com.secure-login.account-verify.someone.example.co.uk/",
         ellipsis + "someone.example.co.uk"},
        {"the labels nearest a site under another suffix of two labels",
         "https://login.www.bank.example.com.secure-login.account-verify.someone.ac.uk/",
         ellipsis + "account-verify.someone.ac.uk"},
        {"a host of 39 characters under a suffix of two labels: cut to the labels nearest its site",
         "https://login.secure-bank.someone.example.co.uk/", ellipsis + "someone.example.co.uk"},
        {"a site under a suffix of two labels, longer than the bound",
         "https://login." + std::string(60, 'x') + ".co.uk/", "a web page"},
        {"a site under another suffix of two labels, longer than the bound",
         "https://www." + std::string(60, 'x') + ".ac.uk/", "a web page"},
        {"a top-level domain the list does not know is a suffix of its own",
         "https://www.bank.example.com.secure-login.account-verify.session-check.evil.example/",
         ellipsis + "session-check.evil.example"},
        {"a public suffix itself", "https://co.uk/", "co.uk"},
        {"an address", "http://127.0.0.1:8080/", "127.0.0.1"},
    };
    // A failed expectation does not leave the test, so the remaining rows still run and the
    // services are restored.
    for (const auto& c : cases) EXPECT_EQ(twk::app::heldOpeningName(c.url), c.name) << c.what;
    installServices(std::move(previous));
}

}  // namespace
