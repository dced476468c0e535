/*
 * Finds the exit command of the front screen and the spoken name of a control by recursive walks
 * over a built node tree. For the command, collect lists candidates in drawing order and queues
 * shown presentations, which frontExitCommand works through before it takes the last entry. For
 * the name, accessibleName tries its sources from the most explicit to the least.
 */
#include "ui/Accessibility.h"

#include <utility>
#include <vector>

namespace twk::ui {

namespace {

struct Screens {
    std::vector<std::function<void()>> commands;  // in drawing order
    std::vector<const Presentation*> presented;   // still to walk
};

// Shown presentations are queued, not entered, so their commands land after all those of the tree
// that presents them.
void collect(const Node& node, Screens& out) {
    // Backgrounds are drawn under the node; what they present still comes
    // over everything.
    for (const auto& m : node.modifiers())
        if (const auto* b = std::get_if<Background>(&m); b && b->content) collect(*b->content, out);
    for (const auto& m : node.modifiers())
        if (const auto* exit = std::get_if<OnExitCommand>(&m); exit && exit->action)
            out.commands.push_back(exit->action);
    for (const auto& child : node.children()) collect(child, out);
    for (const auto& m : node.modifiers()) {
        if (const auto* o = std::get_if<Overlay>(&m); o && o->content) collect(*o->content, out);
        if (const auto* p = std::get_if<Presentation>(&m); p && p->presented) out.presented.push_back(p);
    }
}

std::string imageName(const ImageArgs& image) {
    switch (image.source) {
        case ImageSource::named: return image.name;
        case ImageSource::remote: return {};
        case ImageSource::systemSymbol: {
            std::string s = image.name;
            for (char& c : s)
                if (c == '.') c = ' ';
            return s;
        }
        case ImageSource::rendered: {
            if (!image.image) return {};
            std::string s = image.image->source;
            // Keeps the last word: "fas fa-volume-up" becomes "fa-volume-up", and the steps below
            // turn that into "volume up".
            if (const auto blank = s.find_last_of(' '); blank != std::string::npos) s = s.substr(blank + 1);
            if (s.rfind("fa-", 0) == 0) s = s.substr(3);
            for (char& c : s)
                if (c == '-') c = ' ';
            return s;
        }
    }
    return {};
}

// An image that yields no name leaves firstImage empty, so the search goes on to the next one.
void gather(const Node& node, std::string& texts, std::string& firstImage) {
    if (node.kind() == NodeKind::text) {
        const auto& text = node.args<TextArgs>().text;
        if (!text.empty()) texts += (texts.empty() ? "" : " ") + text;
    } else if (node.kind() == NodeKind::image && firstImage.empty()) {
        firstImage = imageName(node.args<ImageArgs>());
    }
    for (const auto& child : node.children()) gather(child, texts, firstImage);
}

}  // namespace

std::function<void()> frontExitCommand(const Node& root) {
    Screens screens;
    collect(root, screens);
    // Indexed because collect may append to this vector, which would invalidate iterators.
    for (std::size_t i = 0; i < screens.presented.size(); ++i) {  // content may present more
        const Presentation* p = screens.presented[i];
        // Pushed before the content is collected, so an exit command inside the content comes
        // later and wins. The lambda holds its own copy of the binding and needs nothing from the
        // tree.
        screens.commands.push_back([flag = p->isPresented]() mutable { flag.set(false); });
        collect(*p->presented, screens);
    }
    if (screens.commands.empty()) return {};
    return screens.commands.back();
}

const Accessibility* accessibilityOf(const Node& node) { return node.modifier<Accessibility>(); }

std::string accessibleName(const Node& node) {
    if (const auto* a = accessibilityOf(node); a && a->label) return *a->label;
    std::string texts, image;
    gather(node, texts, image);
    if (!texts.empty()) return texts;
    if (!image.empty()) return image;
    return node.accessibilityId();
}

}  // namespace twk::ui
