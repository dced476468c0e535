#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Utils/DownloadFileManager.h"
#include "ui/Ui.h"

namespace twk::app {

// One saved download on the downloads screen: a card with the file's type
// icon, its name, when it was downloaded, and delete and share icons. The row
// does no file work: it reports taps to the screen.
struct DownloadFileView : ui::View {
    struct Args {
        std::optional<DownloadFilesData> fileData{};
        std::function<void(const std::optional<std::filesystem::path>&)> onSingleTap{};
        std::function<void()> deleteBtnTap{};
        std::function<void()> shareBtnTap{};
    };
    explicit DownloadFileView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// "dd MMM, yyyy HH:mm" in the device's locale and time zone; "" without a date.
std::string getDate(std::optional<double> date);
// The same pattern in a given locale and time zone (ICU ids).
std::string formatDownloadDate(double secondsSince1970, const std::string& locale, const std::string& timeZone);

// Whether the app carries an image of that name among the row's images.
bool hasDownloadRowImage(const std::string& name);

inline constexpr const char* kRowTypeIconId = "rowTypeIcon";
inline constexpr const char* kRowNameId = "rowName";
inline constexpr const char* kRowDateId = "rowDate";
inline constexpr const char* kRowDeleteId = "rowDelete";
inline constexpr const char* kRowShareId = "rowShare";
inline constexpr const char* kRowCardId = "rowCard";

}  // namespace twk::app
