#pragma once

// How the GTK host builds each node kind's own widget (its content): one
// builder per kind or family of kinds, looked up by kind. A builder makes
// the content when the identity is new or its kind of widget changed, and
// otherwise updates it in place; it draws the node's children through the
// host, so their widgets are kept by identity too.

#include <gtk/gtk.h>

#include <vector>

#include "ui/Node.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/HostLayout.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {

// What building one node's content works with.
struct ContentBuild {
    GtkHost::Impl& host;
    Record& r;
    const RenderContext& cx;

    const ui::Node& node() const { return *r.node; }
    // Makes `widget` the node's content in place of the one it had.
    void replace(GtkWidget* widget, Variant variant);
    // The widgets of the node's children, drawn along `axis` (beside a view
    // that takes all the room along it: RenderContext::besideUnboundedView).
    std::vector<GtkWidget*> renderChildren(RenderContext::Axis axis, bool besideUnboundedView = false);
};

using ContentBuilder = void (*)(ContentBuild&);

// The builder of a kind; null for the kinds without a widget of their own
// (empty, group, view: their children join the parent).
ContentBuilder contentBuilder(ui::NodeKind kind);

// Makes the content a layer that lays every child over the others.
void makeStackingLayer(ContentBuild& b);

// Stacks, scroll views, buttons, geometry readers (BuildStacks.cpp).
void buildVStack(ContentBuild& b);
void buildHStack(ContentBuild& b);
void buildZStack(ContentBuild& b);
void buildScrollView(ContentBuild& b);
void buildButton(ContentBuild& b);
void buildGeometryReader(ContentBuild& b);
// A lazy vertical stack: in a vertical scroll view, widgets only for the rows
// in and near view (BuildLazyStack.cpp); elsewhere a plain stack.
void buildLazyVStack(ContentBuild& b);
// Lazy grids and pagers (BuildCollections.cpp).
void buildGrid(ContentBuild& b);
void buildPager(ContentBuild& b);
// Text, colours, shapes, spacers, dividers, progress views, platform views
// (NodeBuilders.cpp).
void buildText(ContentBuild& b);
void buildColor(ContentBuild& b);
void buildShape(ContentBuild& b);
void buildSpacer(ContentBuild& b);
void buildDivider(ContentBuild& b);
void buildProgress(ContentBuild& b);
void buildPlatformView(ContentBuild& b);
// The widget of a platform view: the one made for its object while that
// lives, else a new one from the provider of its type; null without a
// provider.
GtkWidget* platformWidget(GtkHost::Impl& host, const ui::PlatformViewArgs& args);
// Images of every source (HostImages.cpp).
void buildImage(ContentBuild& b);
// Vector animations from the resources (HostVectorAnimation.cpp).
void buildVectorAnimation(ContentBuild& b);

}  // namespace twk::platform::desktop::host
