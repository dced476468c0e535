#include <gtest/gtest.h>

#include "BlobUrlFileDownloadUtil.h"
#include "DocumentManager.h"
#include "Utils/AppDownloadServices.h"
#include "WebView/EngineHooks.h"
#include "WebView/PageActions.h"
#include "app/Downloads/DownloadsFixture.h"

namespace twk::app::testing {
namespace {

using platform::HttpCookie;
using Kind = platform::ShareItem::Kind;

// --- cookies ----------------------------------------------------------------------

TEST(CookieHeader, NamesAndValuesInTheStoresOrder) {
    const std::vector<HttpCookie> chosen = {{"b", "2", "h", "/x/y", false, false, {}},
                                            {"a", "1", "h", "/", false, false, {}}};
    EXPECT_EQ(cookieHeader(chosen), "b=2; a=1");
    EXPECT_EQ(cookieHeader({}), std::nullopt);
}

// --- download for sharing ------------------------------------------------------------

class ShareDownloadTest : public DownloadsTest {};

TEST_F(ShareDownloadTest, CarriesMatchingCookiesStoresUnderTheSuggestedNameAndShares) {
    f.platform.cookies->cookies = {{"session", "s1", "files.example.com", "/", false, false, {}},
                                   {"other", "o", "elsewhere.com", "/", false, false, {}}};
    DocumentManager().downloadFile("https://files.example.com/get?id=3", "Look at this", "https://www.example.com");
    EXPECT_TRUE(f.platform.urlLoader->pending.empty()) << "the request waits for the cookie store";
    f.platform.runUntilIdle();
    ASSERT_EQ(f.platform.urlLoader->pending.size(), 1u);
    const auto& request = f.platform.urlLoader->pending[0].request;
    EXPECT_EQ(request.url, "https://files.example.com/get?id=3");
    ASSERT_EQ(request.cookies.size(), 1u);
    EXPECT_EQ(request.cookies[0].name, "session");

    write(documents() / "invoice.pdf", "earlier");
    f.platform.urlLoader->finish(scratch(), std::string("new"), 200, "invoice.pdf");
    f.platform.runUntilIdle();
    // The earlier file of that name stays; the new one takes the next free name.
    EXPECT_EQ(read(documents() / "invoice.pdf"), "earlier");
    EXPECT_EQ(read(documents() / "invoice_1.pdf"), "new");
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    const auto& sheet = f.platform.presenter->presentations[0].shareSheet;
    EXPECT_EQ(sheet.items, (std::vector<platform::ShareItem>{{Kind::file, (documents() / "invoice_1.pdf").string()},
                                                             {Kind::text, "Look at this"}}));
    ASSERT_TRUE(sheet.anchor);
    EXPECT_EQ(sheet.anchor->sourceOrigin.x, 195);
    // Nothing goes into the saved-download list.
    EXPECT_EQ(savedList(), nlohmann::json());
}

// The download is a request of the page that asked for it: from a page of the
// file's own site it carries the store's cookies for the file, from any other
// (another registrable domain or scheme, an opaque origin, none known) none;
// and it waits in that page's queue of the loader.
TEST_F(ShareDownloadTest, CarriesTheFilesCookiesOnlyForAPageOfItsOwnSite) {
    f.platform.cookies->cookies = {{"session", "s1", ".example.com", "/", false, false, {}}};
    struct Case {
        std::string page;
        bool cookies;
        std::string queue;
    };
    const std::vector<Case> cases = {
        {"https://www.example.com/account", true, "https://www.example.com"},
        {"https://example.com", true, "https://example.com"},
        {"https://files.example.com:8443/x", true, "https://files.example.com:8443"},
        {"https://evil.test/page", false, "https://evil.test"},
        {"https://example.com.evil.test/", false, "https://example.com.evil.test"},
        {"http://www.example.com/", false, "http://www.example.com"},
        {"null", false, "null"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        DocumentManager().downloadFile("https://files.example.com/f.pdf", std::nullopt, c.page);
        f.platform.runUntilIdle();
        ASSERT_FALSE(f.platform.urlLoader->requests.empty());
        const auto& request = f.platform.urlLoader->requests.back();
        EXPECT_EQ(request.cookies.size(), c.cookies ? 1u : 0u) << c.page;
        EXPECT_EQ(request.queue, c.queue) << c.page;
    }
}

TEST_F(ShareDownloadTest, OnlyHttp200IsStoredAndShared) {
    for (int status : {201, 204, 206, 304, 404, 500}) {
        DocumentManager().downloadFile("https://h/f.txt", std::nullopt, "https://h");
        f.platform.runUntilIdle();
        f.platform.urlLoader->finish(scratch(), std::string("body"), status, "f.txt");
        f.platform.runUntilIdle();
    }
    DocumentManager().downloadFile("https://h/f.txt", std::nullopt, "https://h");
    f.platform.runUntilIdle();
    f.platform.urlLoader->finish(scratch(), std::nullopt);
    f.platform.runUntilIdle();
    EXPECT_TRUE(f.platform.presenter->presentations.empty());
    EXPECT_TRUE(filesIn(documents()).empty());
}

TEST_F(ShareDownloadTest, ServerNamesStayInTheDocumentsFolderAndNothingIsReplaced) {
    fs::create_directories(documents() / "Downloads");
    const std::vector<std::pair<std::string, std::string>> cases = {{"../../etc/passwd", "_.._.._etc_passwd"},
                                                                    {"..", "download"},
                                                                    {"", "download"},
                                                                    {"Downloads", "_Downloads"},
                                                                    {"report\xE2\x80\xAE"
                                                                     "fdp.exe",
                                                                     "report_fdp.exe"}};
    for (const auto& [suggested, saved] : cases) {
        DocumentManager().downloadFile("https://h/x", std::string("t"), "https://h");
        f.platform.runUntilIdle();
        f.platform.urlLoader->finish(scratch(), std::string("x"), 200, suggested);
        f.platform.runUntilIdle();
        EXPECT_EQ(read(documents() / saved), "x") << suggested;
    }
    EXPECT_TRUE(fs::is_directory(documents() / "Downloads"));
    EXPECT_EQ(f.platform.presenter->presentations.size(), cases.size());
}

TEST_F(ShareDownloadTest, NothingWithoutAHostOrForTextThatIsNoUrl) {
    DocumentManager().downloadFile("not a url", std::nullopt, "https://h");
    core::TarnwickCore::viewController.reset();
    DocumentManager().downloadFile("https://h/x", std::nullopt, "https://h");
    f.platform.runUntilIdle();
    EXPECT_TRUE(f.platform.urlLoader->requests.empty());
}

TEST_F(ShareDownloadTest, AFailedMoveSharesNothing) {
    // No documents folder: the body cannot be stored, so no share sheet.
    DocumentManager().downloadFile("https://h/x", std::nullopt, "https://h");
    f.platform.runUntilIdle();
    f.platform.folders->unavailable = true;
    f.platform.urlLoader->finish(scratch(), std::string("x"), 200, "x");
    f.platform.runUntilIdle();
    EXPECT_TRUE(f.platform.presenter->presentations.empty());
}

// --- blob links, MIME types, the fetch script ----------------------------------------

TEST(BlobLinks, Splitting) {
    platform::headless::HeadlessPlatform p;
    p.clock->setNow(1700000000.75);
    auto& util = BlobUrlFileDownloadUtil::shared();
    using Parts = std::map<std::string, std::string>;
    const std::vector<std::pair<std::string, Parts>> cases = {
        {"blob:https://h/uuid?filename=report.pdf",
         {{"url", "blob:https://h/uuid"}, {"filename", "report.pdf"}, {"mimetype", "application/pdf"}}},
        {"blob:https://h/uuid",
         {{"url", "blob:https://h/uuid"},
          {"filename", "file-1700000000.bin"},
          {"mimetype", "application/octet-stream"}}},
        {"blob:https://h/filename/x",
         {{"url", "blob:https://h/filename/x"},
          {"filename", "file-1700000000.bin"},
          {"mimetype", "application/octet-stream"}}},
        {"blob:h?id=7&filename=a.pdf", {{"url", "blob:h"}, {"filename", "a.pdf"}, {"mimetype", "application/pdf"}}},
        {"blob:h?filename=a.pdf&v=2", {{"url", "blob:h"}, {"filename", "2"}, {"mimetype", "application/octet-stream"}}},
        {"blob:h?report.pdf", {{"url", "blob:h"}, {"filename", "?report.pdf"}, {"mimetype", "application/pdf"}}},
        {"blob:h?filename=", {{"url", "blob:h"}, {"filename", "?filename"}, {"mimetype", "application/octet-stream"}}},
        {"blob:h?filename=...", {{"url", "blob:h"}}},
    };
    for (const auto& [link, parts] : cases) EXPECT_EQ(util.extractFilenameAndMIMEType(link), parts) << link;
}

TEST(BlobLinks, MimeTypes) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"a.txt", "text/plain"},
        {"Report.PDF", "application/octet-stream"},
        {"txt", "text/plain"},
        {".json", "application/json"},
        {"notes.", "application/octet-stream"},
        {"a.tar.gz", "application/octet-stream"},
        {"s.pptx", "application/vnd.ms-powerpoint"},
        {"d.docx", "application/msword"},
        {"", "application/octet-stream"},
        {"...", "application/octet-stream"},
        {"x.xlsb", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
        {"i.jpeg", "image/jpeg"},
        {"p.html", "text/html"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(BlobUrlFileDownloadUtil::getMimeType(name), type) << name;
}

class BlobTest : public DownloadsTest {};

TEST_F(BlobTest, TheFetchScriptKeepsPageValuesInsideTheirStrings) {
    auto& util = BlobUrlFileDownloadUtil::shared();
    util.downloadBlobFile("blob:https://h/u'); alert(1); ('", "a\"); alert(2); (\"</script>.pdf");
    ASSERT_EQ(f.web->scripts.size(), 1u);
    const std::string& script = f.web->scripts[0];
    EXPECT_TRUE(script.starts_with("javascript: "));
    EXPECT_NE(script.find("xhr.open('GET', 'blob:https://h/u\\'); alert(1); (\\'', true);"), std::string::npos)
        << script;
    EXPECT_NE(script.find("'filename': \"a\\\"); alert(2); (\\\"<\\/script>.pdf\""), std::string::npos) << script;
    EXPECT_NE(script.find("application/pdf;charset=UTF-8"), std::string::npos);

    util.downloadBlobFile("https://h/file.pdf", "file.pdf");
    EXPECT_EQ(f.web->scripts[1], "javascript: console.log('It is not a Blob URL');");
}

TEST_F(BlobTest, DecodesIntoTheDocumentsOrDownloadsFolderAndShares) {
    auto& util = BlobUrlFileDownloadUtil::shared();
    // "hello world" with a line break and blanks inside the Base64 text.
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,aGVsbG8g\nd29y bGQ=", "a.bin");
    f.platform.runUntilIdle();
    EXPECT_EQ(read(documents() / "a.bin"), "hello world");
    EXPECT_TRUE(f.platform.console->contains("File saved as: file://" + (documents() / "a.bin").string()));
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(f.platform.presenter->presentations[0].shareSheet.items,
              (std::vector<platform::ShareItem>{{Kind::file, (documents() / "a.bin").string()}}));

    switchDownloads(true);
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,eA==", "a.bin");
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,eQ==", "a.bin");
    f.platform.runUntilIdle();
    EXPECT_EQ(read(downloadsFolder() / "a.bin"), "x");
    EXPECT_EQ(read(downloadsFolder() / "a_1.bin"), "y");  // never replaced
    EXPECT_EQ(savedList(), nlohmann::json());             // not listed
}

// The main thread only hands the data on: decoding and writing wait on the
// work queue, and the lines and the share sheet come back in the order the
// data came.
TEST_F(BlobTest, TheMainThreadHandsDecodingAndWritingToTheWorkQueue) {
    auto& util = BlobUrlFileDownloadUtil::shared();
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,aGk=", "first.bin");
    util.convertBase64StringToFileAndStoreIt("data:application/pdf;base64,aGk=", "second.bin");
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,eQ==", "third.bin");
    EXPECT_EQ(f.platform.work->posted, 3);
    EXPECT_TRUE(filesIn(documents()).empty());
    EXPECT_TRUE(f.platform.console->lines().empty());
    EXPECT_TRUE(f.platform.presenter->presentations.empty());

    f.platform.runUntilIdle();
    EXPECT_EQ(read(documents() / "first.bin"), "hi");
    EXPECT_EQ(read(documents() / "third.bin"), "y");
    EXPECT_EQ(f.platform.console->lines(),
              (std::vector<std::string>{"File saved as: file://" + (documents() / "first.bin").string(),
                                        "Failed to extract valid Base64 data.",
                                        "File saved as: file://" + (documents() / "third.bin").string()}));
    ASSERT_EQ(f.platform.presenter->presentations.size(), 2u);
    EXPECT_EQ(f.platform.presenter->presentations[1].shareSheet.items[0].value, (documents() / "third.bin").string());
}

// Base64 of `bytes`, in lines of 76 characters as some encoders write it.
std::string base64Lines(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 0; k < 4; ++k)
            out.push_back(i + k - 1 < bytes.size() || k < 2 ? alphabet[(v >> (18 - 6 * k)) & 63] : '=');
        if (out.size() % 77 == 76) out.push_back('\n');
    }
    return out;
}

// A posted blob past one of the limits (one data URL, the data still being
// saved, the free space a write leaves) is refused with one line in its
// place among the answers: nothing is written, no share sheet shows, and its
// share text is gone. Small limits here; the app's are 64 MiB, twice that and
// 100 MB.
TEST_F(BlobTest, DataPastTheLimitsIsRefusedInItsTurnAndSharesNothing) {
    auto& util = BlobUrlFileDownloadUtil::shared();
    EXPECT_EQ(util.limits.maxDataUrlBytes, 64u * 1024 * 1024);
    EXPECT_EQ(util.limits.maxBytesInFlight, 128u * 1024 * 1024);
    EXPECT_EQ(util.limits.minimumFreeBytes, 100u * 1024 * 1024);
    const std::string p = "data:application/octet-stream;base64,";
    std::uint64_t free = 1000 + 30;
    util.limits = {.maxDataUrlBytes = p.size() + 40,
                   .maxBytesInFlight = 2 * p.size() + 70,
                   .minimumFreeBytes = 1000,
                   .freeSpace = [&](const fs::path&) -> std::optional<std::uint64_t> { return free; }};
    const std::string twelve = p + base64Lines("twelve bytes");  // 16 characters of base64
    const std::string big = p + std::string(41, 'A');

    util.enableFileSharing = true;
    util.sharingText = "the text";
    util.getBase64StringFromBlobUrl("blob:https://h/u?filename=a.bin");
    util.convertBase64StringToFileAndStoreIt(twelve, "first.bin");
    util.convertBase64StringToFileAndStoreIt(big, "big.bin", std::string("1"));  // one data URL too long
    util.convertBase64StringToFileAndStoreIt(twelve, "second.bin");
    util.convertBase64StringToFileAndStoreIt(twelve, "third.bin");  // three at once are too many
    util.convertBase64StringToFileAndStoreIt(twelve, "late.bin", std::string("1"));
    f.platform.runUntilIdle();
    EXPECT_EQ(filesIn(documents()), (std::vector<std::string>{"first.bin", "second.bin"}));
    const auto lines = f.platform.console->lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Failed to save the file: the data is " + std::to_string(big.size()) + " bytes, more than " +
                            std::to_string(p.size() + 40) + " in one file");
    EXPECT_EQ(lines[3], "Failed to save the file: " + std::to_string(2 * twelve.size()) +
                            " bytes of earlier files are still being saved, and at most " +
                            std::to_string(2 * p.size() + 70) + " are taken at once");
    EXPECT_EQ(lines[4], "Failed to save the file: " + std::to_string(2 * twelve.size()) +
                            " bytes of earlier files are still being saved, and at most " +
                            std::to_string(2 * p.size() + 70) + " are taken at once");
    ASSERT_EQ(f.platform.presenter->presentations.size(), 2u);

    // Once they are saved, more data is taken; its share text went with the refused data.
    util.convertBase64StringToFileAndStoreIt(twelve, "after.bin", std::string("1"));
    f.platform.runUntilIdle();
    EXPECT_EQ(read(documents() / "after.bin"), "twelve bytes");
    ASSERT_EQ(f.platform.presenter->presentations.size(), 3u);
    EXPECT_EQ(f.platform.presenter->presentations[2].shareSheet.items.size(), 1u) << "no text";

    // The disk keeps its margin: 12 bytes need 12 free past it.
    free = 1000 + 11;
    f.platform.console->clear();
    util.convertBase64StringToFileAndStoreIt(twelve, "full.bin");
    f.platform.runUntilIdle();
    EXPECT_EQ(f.platform.console->lines(),
              std::vector<std::string>{"Failed to save the file: not enough free space (0 MB free, 0 MB kept free)"});
    EXPECT_FALSE(fs::exists(documents() / "full.bin"));
    EXPECT_EQ(f.platform.presenter->presentations.size(), 3u);
}

// Decoded piece by piece into the file: a body far longer than one piece,
// with line breaks and repeated prefixes across the pieces, arrives whole.
TEST_F(BlobTest, ALargeBodyIsDecodedWholeAcrossPieces) {
    std::string bytes(1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    const std::string p = "data:application/octet-stream;base64,";
    const std::string text = base64Lines(bytes);
    const std::size_t cut = text.size() / 3 / 4 * 4;  // on a quantum, so the prefix splits nothing
    BlobUrlFileDownloadUtil::shared().convertBase64StringToFileAndStoreIt(
        p + text.substr(0, cut) + p + text.substr(cut), "large.bin");
    f.platform.runUntilIdle();
    EXPECT_EQ(read(documents() / "large.bin"), bytes);
}

// Every prefix is taken out in one pass, as a search that goes on after each
// one taken out; what is left is decoded.
TEST(BlobDataUrl, PrefixesAreTakenOutLeftToRight) {
    const std::string p = "data:application/octet-stream;base64,";
    const auto text = [](const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {p + "aGk=", "hi"},     {p + p + p + "aGk=", "hi"},     {p + "aG" + p + "k=", "hi"}, {p + p + p, ""},
        {"aGk=", ""},  // no prefix at the head
        {"x" + p + "aGk=", ""}, {p.substr(0, 10) + "aGk=", ""},
    };
    for (const auto& [dataUrl, bytes] : cases) EXPECT_EQ(text(decodeBase64DataUrl(dataUrl, p)), bytes) << dataUrl;
    // A prefix made by joining the text around one taken out stays, as text to decode.
    const std::string joined = p + "dat" + p + "a:application/octet-stream;base64,aGk=";
    EXPECT_EQ(decodeBase64DataUrl(joined, p), decodeBase64Lenient("data:application/octet-stream;base64,aGk="));
}

TEST_F(BlobTest, RejectsDataOfAnotherTypeAndUnsafeNames) {
    auto& util = BlobUrlFileDownloadUtil::shared();
    util.convertBase64StringToFileAndStoreIt("data:application/pdf;base64,eA==", "a.bin");
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,!!!", "b.bin");
    f.platform.runUntilIdle();
    EXPECT_EQ(f.platform.console->lines(), (std::vector<std::string>{"Failed to extract valid Base64 data.",
                                                                     "Failed to extract valid Base64 data."}));
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,eA==", "../../outside.bin");
    util.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,eA==", "sub/inner.bin");
    f.platform.runUntilIdle();
    EXPECT_EQ(filesIn(documents()), (std::vector<std::string>{"_.._.._outside.bin", "sub_inner.bin"}));
}

TEST_F(BlobTest, AFileInPlaceOfTheDownloadsFolderWritesNothing) {
    switchDownloads(true);
    write(documents() / "Downloads", "in the way");
    BlobUrlFileDownloadUtil::shared().convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64,eA==",
                                                                          "a");
    f.platform.runUntilIdle();
    ASSERT_FALSE(f.platform.console->lines().empty());
    EXPECT_TRUE(f.platform.console->lines()[0].starts_with("Error creating folder: "));
    EXPECT_TRUE(f.platform.presenter->presentations.empty());
}

// The id a fetch script posts back under `key`; empty when it posts none.
std::string postedId(const std::string& script, const std::string& key) {
    const std::string head = "'" + key + "': '";
    const auto at = script.find(head);
    if (at == std::string::npos) return {};
    const auto from = at + head.size();
    return script.substr(from, script.find('\'', from) - from);
}

// Fetches overlap in the page and answer in any order: each answer is held to
// the type its own fetch was started for. An answer that names no fetch of
// ours (posted by hand, an id unknown or already used) is held to the type of
// its own file name.
TEST_F(BlobTest, EachAnswerIsHeldToTheTypeOfItsOwnFetch) {
    installDownloads();
    auto& util = BlobUrlFileDownloadUtil::shared();
    const std::string pdf = "data:application/pdf;base64,YQ==";
    const std::string png = "data:image/png;base64,Yg==";
    struct Post {
        std::string data;
        std::string filename;
        // "#n": the id of the n-th fetch of the case; "~n": that id spoiled;
        // any other text: sent as it is; none: no id key.
        std::optional<std::string> id;
        bool saved;
    };
    struct Case {
        const char* what;
        std::vector<std::string> fetches;
        std::vector<Post> posts;
    };
    const std::vector<std::string> pdfThenPng = {"blob:https://h/1?filename=a.pdf", "blob:https://h/2?filename=b.png"};
    const std::vector<Case> cases = {
        {"answers in the order of the fetches", pdfThenPng, {{pdf, "a.pdf", "#0", true}, {png, "b.png", "#1", true}}},
        {"answers the other way round", pdfThenPng, {{png, "b.png", "#1", true}, {pdf, "a.pdf", "#0", true}}},
        {"data of the other fetch's type", pdfThenPng, {{png, "b.png", "#0", false}, {pdf, "a.pdf", "#1", false}}},
        {"the fetch decides, not the posted name", pdfThenPng, {{pdf, "renamed.png", "#0", true}}},
        {"an id is claimed once", pdfThenPng, {{pdf, "a.pdf", "#0", true}, {pdf, "again.png", "#0", false}}},
        {"an unknown id", pdfThenPng, {{pdf, "c.pdf", "999999", true}, {pdf, "c.bin", "999999", false}}},
        {"posted by hand", pdfThenPng, {{pdf, "hand.pdf", std::nullopt, true}, {png, "hand.txt", std::nullopt, false}}},
        {"a spoiled id claims nothing",
         {"blob:https://h/1?filename=a.pdf"},
         {{pdf, "x.png", "~0", false}, {pdf, "x.png", "#0", true}}},
        {"a fetch by name", {}, {{png, "d.png", "#0", true}}},
    };
    for (const auto& k : cases) {
        std::vector<std::string> ids;
        for (const auto& link : k.fetches) ids.push_back(postedId(util.getBase64StringFromBlobUrl(link), "fetchId"));
        if (k.fetches.empty()) {
            util.downloadBlobFile("blob:https://h/3", "d.png");
            ids.push_back(postedId(f.web->scripts.back(), "fetchId"));
        }
        for (const auto& id : ids) ASSERT_FALSE(id.empty()) << k.what << ": every fetch posts an id";
        f.platform.console->clear();
        std::vector<std::string> expected;
        for (const auto& post : k.posts) {
            nlohmann::json body = {{"action", "downloadBlob"}, {"data", post.data}, {"filename", post.filename}};
            if (post.id) {
                const auto& id = *post.id;
                const auto n = [&] { return ids.at(static_cast<std::size_t>(id[1] - '0')); };
                if (id[0] == '#') body["fetchId"] = n();
                else if (id[0] == '~') {
                    for (const auto& spoiled : {" " + n(), "0" + n(), "+" + n(), n() + "x", n() + ".0"}) {
                        body["fetchId"] = spoiled;
                        isJSEventHandled(JSInterfaceEvents::downloadBlob, body);
                        expected.push_back("refused");
                    }
                    continue;
                } else body["fetchId"] = id;
            }
            isJSEventHandled(JSInterfaceEvents::downloadBlob, body);
            expected.push_back(post.saved ? "saved" : "refused");
        }
        f.platform.runUntilIdle();
        std::vector<std::string> got;
        for (const auto& line : f.platform.console->lines())
            got.push_back(line.starts_with("File saved as: ")              ? "saved"
                          : line == "Failed to extract valid Base64 data." ? "refused"
                                                                           : line);
        EXPECT_EQ(got, expected) << k.what;
    }
}

// Only the most recent fetches keep their type: a page that starts fetches
// that never answer cannot grow the table. The oldest's own answer is still
// held to the type of its name.
TEST_F(BlobTest, OnlyTheMostRecentFetchesKeepTheirType) {
    installDownloads();
    auto& util = BlobUrlFileDownloadUtil::shared();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i <= BlobUrlFileDownloadUtil::kMaxPendingFetches; ++i)
        ids.push_back(postedId(
            util.getBase64StringFromBlobUrl("blob:https://h/" + std::to_string(i) + "?filename=a.pdf"), "fetchId"));
    const auto post = [&](const std::string& filename, const std::string& id) {
        isJSEventHandled(JSInterfaceEvents::downloadBlob, {{"action", "downloadBlob"},
                                                           {"data", "data:application/pdf;base64,YQ=="},
                                                           {"filename", filename},
                                                           {"fetchId", id}});
    };
    post("oldest.png", ids[0]);  // dropped: held to its name's type
    post("second.png", ids[1]);  // kept: held to its fetch's type
    post("a.pdf", ids[0]);       // the oldest fetch's own answer
    f.platform.runUntilIdle();
    EXPECT_EQ(f.platform.console->lines(),
              (std::vector<std::string>{"Failed to extract valid Base64 data.",
                                        "File saved as: file://" + (documents() / "second.png").string(),
                                        "File saved as: file://" + (documents() / "a.pdf").string()}));
}

// The share text goes only with the file its own fetch posts back.
TEST_F(BlobTest, AShareTextStaysWithItsOwnFetch) {
    installDownloads();
    auto& util = BlobUrlFileDownloadUtil::shared();
    util.enableFileSharing = true;
    util.sharingText = "Shared text";
    const std::string script = util.getBase64StringFromBlobUrl("blob:https://h/1?filename=a.txt");
    EXPECT_FALSE(util.enableFileSharing);
    const auto idAt = script.find("'shareId': '");
    ASSERT_NE(idAt, std::string::npos) << script;
    const std::string shareId = script.substr(idAt + 12, script.find('\'', idAt + 12) - idAt - 12);

    // That fetch failed in the page; a later blob link of another file comes back first.
    util.getBase64StringFromBlobUrl("blob:https://h/2?filename=b.txt");
    isJSEventHandled(JSInterfaceEvents::downloadBlob,
                     {{"action", "downloadBlob"}, {"data", "data:text/plain;base64,Yg=="}, {"filename", "b.txt"}});
    f.platform.runUntilIdle();
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(f.platform.presenter->presentations[0].shareSheet.items.size(), 1u);

    util.getBase64StringFromBlobUrl("blob:https://h/1?filename=a.txt");
    isJSEventHandled(JSInterfaceEvents::downloadBlob, {{"action", "downloadBlob"},
                                                       {"data", "data:text/plain;base64,YQ=="},
                                                       {"filename", "a.txt"},
                                                       {"shareId", shareId}});
    f.platform.runUntilIdle();
    ASSERT_EQ(f.platform.presenter->presentations.size(), 2u);
    EXPECT_EQ(f.platform.presenter->presentations[1].shareSheet.items,
              (std::vector<platform::ShareItem>{{Kind::file, (documents() / "a.txt").string()},
                                                {Kind::text, "Shared text"}}));
    // Claimed once: the same id again shares the file alone.
    isJSEventHandled(JSInterfaceEvents::downloadBlob, {{"action", "downloadBlob"},
                                                       {"data", "data:text/plain;base64,YQ=="},
                                                       {"filename", "a.txt"},
                                                       {"shareId", shareId}});
    f.platform.runUntilIdle();
    EXPECT_EQ(f.platform.presenter->presentations[2].shareSheet.items.size(), 1u);
    // The engine's blob-link hook is the utility's script.
    EXPECT_TRUE(engineHooks().getBase64StringFromBlobUrl("blob:x?filename=q.pdf").starts_with("javascript: var xhr"));
}

}  // namespace
}  // namespace twk::app::testing
