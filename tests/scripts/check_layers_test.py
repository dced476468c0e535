#!/usr/bin/env python3
"""Checks of scripts/check-layers on a small tree with one header per layer.

    check_layers_test.py CHECK_LAYERS

Each case writes one include into one file of a fresh tree and runs the check:
an include down the layers passes; one against them fails with one line that
names the file, the line, the include and the rule.
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# One file in each layer's folder; every case starts from these.
TREE = [
    "src/platform/Port.h",
    "src/platform/values/Url.h",
    "src/platform/headless/Double.h",
    "src/platform/desktop/web/Engine.h",
    "src/platform/net/Loader.h",
    "src/core/Config.h",
    "src/ui/Node.h",
    "src/ui/gtk/GtkHost.h",
    "src/ui/headless/HeadlessHost.h",
    "src/app/AppServices.h",
    "src/app/Utils/Helper.h",
    "src/app/CommonUIComponents/Card.h",
    "src/app/WebView/Bridge.h",
    "src/app/Databases/Store.h",
    "src/app/TarnwickScreens/Screen.h",
    "src/main/wiring/AppWiring.h",
    "src/main/desktop/DesktopMain.cpp",
    "src/main/sim/SimOutput.h",
]

# (file, include as written, the rule it breaks or None)
CASES = [
    # Down the layers.
    ("src/platform/headless/Double.h", '"platform/Port.h"', None),
    ("src/platform/Port.h", '"platform/values/Url.h"', None),
    ("src/core/Config.h", '"platform/values/Url.h"', None),
    ("src/ui/gtk/GtkHost.h", '"ui/Node.h"', None),
    ("src/ui/gtk/GtkHost.h", "<gtk/gtk.h>", None),
    ("src/ui/headless/HeadlessHost.h", '"platform/headless/Double.h"', None),
    ("src/app/AppServices.h", '"core/Config.h"', None),
    ("src/app/TarnwickScreens/Screen.h", '"Utils/Helper.h"', None),
    ("src/app/TarnwickScreens/Screen.h", '"WebView/Bridge.h"', None),
    ("src/app/Utils/Helper.h", '"WebView/Bridge.h"', None),
    ("src/app/Utils/Helper.h", '"../AppServices.h"', None),
    ("src/main/wiring/AppWiring.h", '"AppServices.h"', None),
    ("src/main/desktop/DesktopMain.cpp", '"ui/gtk/GtkHost.h"', None),
    ("src/main/desktop/DesktopMain.cpp", '"platform/desktop/web/Engine.h"', None),
    ("src/main/sim/SimOutput.h", '"ui/headless/HeadlessHost.h"', None),
    ("src/platform/net/Loader.h", "<curl/curl.h>", None),
    ("src/app/Utils/Helper.h", '"gtest/gtest.h"', None),  # not in src/: not the check's business
    # Against them.
    ("src/platform/Port.h", '"core/Config.h"', "platform does not include core"),
    ("src/platform/values/Url.h", '"ui/Node.h"', "platform does not include ui"),
    ("src/core/Config.h", '"ui/Node.h"', "core does not include ui"),
    ("src/ui/Node.h", '"ui/gtk/GtkHost.h"', "ui does not include ui/gtk"),
    ("src/ui/Node.h", '"platform/headless/Double.h"', "ui does not include headless"),
    ("src/ui/gtk/GtkHost.h", '"platform/desktop/web/Engine.h"', "ui/gtk does not include desktop"),
    ("src/platform/desktop/web/Engine.h", '"ui/Node.h"', "desktop does not include ui"),
    ("src/platform/headless/Double.h", '"platform/net/Loader.h"', "headless does not include net"),
    ("src/app/AppServices.h", '"platform/desktop/web/Engine.h"', "app does not include desktop"),
    ("src/app/WebView/Bridge.h", '"ui/gtk/GtkHost.h"', "app does not include ui/gtk"),
    ("src/app/AppServices.h", '"ui/headless/HeadlessHost.h"', "app does not include ui/headless"),
    ("src/app/AppServices.h", '"wiring/AppWiring.h"', "app does not include wiring"),
    ("src/main/wiring/AppWiring.h", '"sim/SimOutput.h"', "wiring does not include main/sim"),
    ("src/main/desktop/DesktopMain.cpp", '"sim/SimOutput.h"', "main/desktop does not include main/sim"),
    ("src/app/Utils/Helper.h", "<gtk/gtk.h>", "app does not include the desktop toolkit"),
    ("src/app/WebView/Bridge.h", "<webkit/webkit.h>", "app does not include the desktop toolkit"),
    ("src/ui/headless/HeadlessHost.h", "<glib.h>", "ui/headless does not include the desktop toolkit"),
    ("src/core/Config.h", "<curl/curl.h>", "core does not include libcurl"),
    ("src/app/Utils/Helper.h", '"TarnwickScreens/Screen.h"', "helpers (app/Utils) do not include screens"),
    ("src/app/Utils/Helper.h", '"../TarnwickScreens/Screen.h"', "helpers (app/Utils) do not include screens"),
    ("src/app/CommonUIComponents/Card.h", '"WebView/Bridge.h"', "do not include screens or the web view"),
    ("src/app/WebView/Bridge.h", '"TarnwickScreens/Screen.h"', "the web view (app/WebView) does not include screens"),
    ("src/app/Databases/Store.h", '"TarnwickScreens/Screen.h"', "the stores (app/Databases) do not include screens"),
]


def make_tree(root):
    for name in TREE:
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("#pragma once\n")


def check(root):
    return subprocess.run([sys.executable, CHECK, str(root)], capture_output=True, text=True, timeout=60)


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="twk-layers-")
        self.root = pathlib.Path(self.work.name)
        make_tree(self.root)

    def tearDown(self):
        self.work.cleanup()

    def test_the_tree_without_includes_passes(self):
        result = check(self.root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_include_passes_or_names_its_file_line_and_rule(self):
        for file, include, rule in CASES:
            with self.subTest(file=file, include=include):
                make_tree(self.root)
                # Line 3, after a comment, so the line number is the include's own.
                (self.root / file).write_text(f"#pragma once\n// why\n#include {include}\n")
                result = check(self.root)
                if rule is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    continue
                self.assertEqual(result.returncode, 1, result.stdout)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertTrue(lines[0].startswith(f"{file}:3: #include {include}: "), lines[0])
                self.assertIn(rule, lines[0])

    def test_a_file_outside_every_layer_is_named(self):
        stray = self.root / "src/tools/Stray.cpp"
        stray.parent.mkdir(parents=True)
        stray.write_text("int x;\n")
        result = check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/tools/Stray.cpp: in no layer", result.stdout)

    def test_a_missing_tree_is_refused(self):
        result = check(self.root / "nowhere")
        self.assertEqual(result.returncode, 2)
        self.assertIn("no folder", result.stderr)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
