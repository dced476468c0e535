#include "platform/desktop/system/SecretEntry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace twk::platform::desktop {

namespace {

constexpr const char* kSecretKey = "twk-secret-entry";
// What a reader reads and hears for each character typed; the screen shows
// the field's own invisible character over it, as for any password.
constexpr const char* kBullet = "\u25CF";
// More than any password a person types, and more than the stack takes:
// the typed text lives in one block of this size from the start, so that it
// is never moved and leaves no copy behind in freed memory.
constexpr std::size_t kMostBytes = 4096;

struct Secret {
    std::string text;
    bool bulleting = false;  // the field's own insertion of bullets is under way

    Secret() { text.reserve(kMostBytes); }
    ~Secret() { explicit_bzero(text.data(), text.capacity()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    std::size_t byteAt(long offset) const {
        return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), offset) - text.c_str());
    }
    long characters() const { return g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())); }
};

Secret* secretOf(gpointer entry) { return static_cast<Secret*>(g_object_get_data(G_OBJECT(entry), kSecretKey)); }

// Every insertion into the field (a key, an input method's text, a paste,
// the text set by the app) comes here before the field takes it: the
// characters go to the secret, and the field gets as many bullets instead.
// The toolkit's readers listen after the insertion, so they only ever see
// the bullets.
void onInsert(GtkEditable* text, const char* chars, int length, int* position, gpointer entry) {
    Secret* secret = secretOf(entry);
    if (!secret || secret->bulleting) return;
    g_signal_stop_emission_by_name(text, "insert-text");
    if (!chars || !position) return;
    const std::size_t bytes = length < 0 ? std::strlen(chars) : static_cast<std::size_t>(length);
    if (bytes == 0) return;
    if (!g_utf8_validate(chars, static_cast<gssize>(bytes), nullptr) ||
        secret->text.size() + bytes > secret->text.capacity()) {
        gtk_widget_error_bell(GTK_WIDGET(text));
        return;
    }
    const long have = secret->characters();
    const long at = *position < 0 || *position > have ? have : *position;
    secret->text.insert(secret->byteAt(at), chars, bytes);
    std::string bullets;
    for (long n = g_utf8_strlen(chars, static_cast<gssize>(bytes)); n > 0; --n) bullets += kBullet;
    int bulletsAt = static_cast<int>(at);
    secret->bulleting = true;
    gtk_editable_insert_text(text, bullets.c_str(), static_cast<int>(bullets.size()), &bulletsAt);
    secret->bulleting = false;
    *position = bulletsAt;
}

// A deletion takes the same characters out of the secret; the bytes it
// leaves behind the end are wiped.
void onDelete(GtkEditable*, int start, int end, gpointer entry) {
    Secret* secret = secretOf(entry);
    if (!secret) return;
    const long have = secret->characters();
    const long from = std::clamp<long>(start, 0, have);
    const long to = end < 0 || end > have ? have : std::max<long>(end, from);
    if (from == to) return;
    const std::size_t before = secret->text.size();
    secret->text.erase(secret->byteAt(from), secret->byteAt(to) - secret->byteAt(from));
    explicit_bzero(secret->text.data() + secret->text.size(), before - secret->text.size());
}

}  // namespace

GtkWidget* secretEntryNew() {
    GtkWidget* entry = gtk_password_entry_new();
    g_object_set_data_full(
        G_OBJECT(entry), kSecretKey, new Secret, +[](gpointer data) { delete static_cast<Secret*>(data); });
    GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(entry));
    // Connected before anything else listens to the field's text, and gone
    // with the entry that holds the secret.
    g_signal_connect_object(text, "insert-text", G_CALLBACK(onInsert), entry, GConnectFlags{});
    g_signal_connect_object(text, "delete-text", G_CALLBACK(onDelete), entry, GConnectFlags{});
    return entry;
}

std::optional<std::string> secretEntryText(GtkWidget* field) {
    const Secret* secret = field ? secretOf(field) : nullptr;
    if (!secret) return std::nullopt;
    return secret->text;
}

std::string typedText(GtkWidget* field) {
    if (auto secret = secretEntryText(field)) return std::move(*secret);
    return field && GTK_IS_EDITABLE(field) ? gtk_editable_get_text(GTK_EDITABLE(field)) : "";
}

}  // namespace twk::platform::desktop
