/*
 * Builds the card for one saved download and formats the dates it shows. Both date functions go
 * through formatWith, which turns seconds since 1970 into text with ICU. The body works out from
 * the optional record what can be shown, puts an empty node where something is missing, and hands
 * taps to the callbacks in args. Icons depend on a fixed table of names: a name outside it draws
 * nothing.
 */
#include "TarnwickScreens/FileDownloadManagerScreen/Components/DownloadFileView.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>

#include "CommonUIComponents/CustomTextView.h"
#include "Utils/Colors.h"
#include "platform/values/Characters.h"

namespace twk::app {

namespace {

// A null timeZone leaves the formatter in ICU's default zone, which is how getDate gets the
// device's time.
std::string formatWith(double secondsSince1970, const icu::Locale& locale, const icu::TimeZone* timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8("dd MMM, yyyy HH:mm"), locale, status);
    // A pattern or locale ICU cannot set up gives empty text rather than an exception.
    if (U_FAILURE(status)) return "";
    if (timeZone) format.setTimeZone(*timeZone);
    icu::UnicodeString out;
    // UDate counts milliseconds, so 1.5 seconds goes in as 1500.0.
    format.format(static_cast<UDate>(secondsSince1970 * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

ui::Node icon(const std::string& name, double size, const char* id) {
    if (!hasDownloadRowImage(name)) return ui::Empty();
    return ui::NamedImage(name)
        .resizable()
        .aspectRatio(ui::ContentMode::fit)
        .frame({.width = size, .height = size})
        .padding(ui::Edge::top, 3)
        .accessibilityId(id);
}

}  // namespace

std::string getDate(std::optional<double> date) {
    if (!date) return "";
    return formatWith(*date, icu::Locale::getDefault(), nullptr);
}

std::string formatDownloadDate(double secondsSince1970, const std::string& locale, const std::string& timeZone) {
    // createTimeZone hands over ownership, hence the unique_ptr, and ICU answers an unknown id
    // with a GMT zone, not null. The zone must live until formatWith returns.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    return formatWith(secondsSince1970, icu::Locale(locale.c_str()), zone.get());
}

bool hasDownloadRowImage(const std::string& name) {
    static constexpr std::array<const char*, 8> names = {"pdf", "image",    "video",  "audio",
                                                         "zip", "document", "delete", "share"};
    // The comparison is exact, so case matters: "PDF" is not found.
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

ui::Node DownloadFileView::body(ui::Context&) const {
    const auto& data = args.fileData;
    // A missing record and a record without a type both fall back to the document icon.
    const std::string type = data && data->type ? *data->type : "document";
    // The views below dereference data without a test of their own; showName and showTime are what
    // guard them.
    const bool showName = data && data->fileName && !data->fileName->empty();
    const bool showTime = data && data->time;

    auto textColumn =
        ui::VStack(showName ? ui::Node(CustomTextView({.textColor = "#111111",
                                                       .text = platform::isolatedForDisplay(*data->fileName),
                                                       .fontWeight = 400,
                                                       .fontSize = 16,
                                                       .textColorOpacity = 1.0,
                                                       .multilineTextAlignment = ui::TextAlignment::leading}))
                                  .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading})
                                  .accessibilityId(kRowNameId)
                            : ui::Empty(),
                   showTime ? ui::Spacer() : ui::Empty(),
                   showTime ? ui::Node(CustomTextView({.textColor = "#111111",
                                                       .text = getDate(data->time),
                                                       .fontWeight = 400,
                                                       .fontSize = 12,
                                                       .textColorOpacity = 0.5,
                                                       .multilineTextAlignment = ui::TextAlignment::center}))
                                  .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading})
                                  .accessibilityId(kRowDateId)
                            : ui::Empty());

    // The callbacks are copied out so that the tap closures do not depend on this view still
    // existing when a tap comes.
    auto deleteTap = args.deleteBtnTap;
    auto shareTap = args.shareBtnTap;
    // The table test that icon() makes is repeated for delete and share, so that onTap is not
    // attached to an empty node.
    auto contentLine = ui::HStack({.alignment = ui::VerticalAlignment::top, .spacing = 10},
                                  icon(type, 30, kRowTypeIconId), std::move(textColumn),
                                  hasDownloadRowImage("delete") ? icon("delete", 20, kRowDeleteId).onTap([deleteTap] {
                                      // Calling an empty std::function throws
                                      // std::bad_function_call, so a callback the screen left
                                      // unset has to be tested for.
                                      if (deleteTap) deleteTap();
                                  })
                                                                : ui::Empty(),
                                  hasDownloadRowImage("share") ? icon("share", 20, kRowShareId).onTap([shareTap] {
                                      if (shareTap) shareTap();
                                  })
                                                               : ui::Empty())
                           .padding(ui::horizontalEdges)
                           .padding(ui::verticalEdges);

    auto onSingleTap = args.onSingleTap;
    // Without a record the url is none, and a tap on the card still reports it; the receiver
    // decides what none means.
    std::optional<std::filesystem::path> url = data ? data->fileURL : std::nullopt;
    return ui::ZStack({.alignment = ui::Alignment::leading}, ui::VStack(std::move(contentLine)))
        .onTap([onSingleTap, url] {
            if (onSingleTap) onSingleTap(url);
        })
        .background(colorFromHexString("#FFF7F5", 1.0))
        .clipShape({.kind = ui::ShapeKind::roundedRectangle, .cornerRadius = 12})
        .overlay(ui::RoundedRectangle(12, ui::CornerStyle::continuous).stroke(colorFromHexString("#EFE6E5", 1.0), 1))
        .padding(5)
        .accessibilityId(kRowCardId);
}

}  // namespace twk::app
