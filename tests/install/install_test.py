#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what lands there.

usage: install_test.py CMAKE BUILD_DIR

The layout (program, configuration, resources, desktop entry, icon, AppStream
metadata), that the desktop entry and the metadata are valid (desktop-file-validate
and appstreamcli, which scripts/setup installs), and that the installed
program finds its configuration and resources from its own place and names its
folders by the app id the configuration declares (`tarnwick --paths`, which
needs neither a display nor a bus). A site owner's configuration, installed
from the same build, gives that site's entry, icon and metadata. The entry a
run from the build folder writes for itself is validated too (under xvfb-run).
"""
import configparser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

CMAKE, BUILD = sys.argv[1], sys.argv[2]
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path)
    return entry["Desktop Entry"]


def validate(test, entry=None, metainfo=None):
    """Runs the validators on the files; a missing validator fails the test."""
    if entry:
        validator = shutil.which("desktop-file-validate")
        test.assertIsNotNone(validator, "desktop-file-validate is not installed (scripts/setup installs it)")
        result = subprocess.run([validator, entry], capture_output=True, text=True)
        test.assertEqual(result.returncode, 0, entry + ": " + result.stdout + result.stderr)
        test.assertNotIn("error", result.stdout + result.stderr, entry)
    if metainfo:
        appstream = shutil.which("appstreamcli")
        test.assertIsNotNone(appstream, "appstreamcli is not installed (scripts/setup installs it)")
        result = subprocess.run([appstream, "validate", "--no-net", metainfo], capture_output=True, text=True)
        test.assertEqual(result.returncode, 0, metainfo + ": " + result.stdout + result.stderr)


class InstalledApp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="twk-install-")
        cls.prefix = os.path.join(cls.work, "prefix")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def paths(self, *arguments):
        """What `tarnwick --paths` says, as a dictionary, with the XDG folders in the work folder."""
        environment = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "TWK_APPLICATION_ID"):
            environment.pop(name, None)
        for name in ("CONFIG", "DATA", "CACHE"):
            environment["XDG_%s_HOME" % name] = os.path.join(self.work, name.lower())
        result = subprocess.run([self.installed("bin", "tarnwick"), *arguments, "--paths"],
                                env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
        lines = dict(line.split(": ", 1) for line in result.stdout.splitlines() if ": " in line)
        return lines, result.stdout

    def test_files_are_laid_out(self):
        for parts in (("bin", "tarnwick"), ("share", "tarnwick", "config.json"),
                      ("share", "tarnwick", "resources", "splashimg.png"),
                      ("share", "tarnwick", "resources", "pageLoader.json"),
                      ("share", "applications", "org.tarnwick.app.desktop"),
                      ("share", "icons", "hicolor", "scalable", "apps", "org.tarnwick.app.svg"),
                      ("share", "metainfo", "org.tarnwick.app.metainfo.xml"),
                      # The icon set the tab bar draws "fas fa-..." texts with, and its licence.
                      ("share", "tarnwick", "icons", "names.json"),
                      ("share", "tarnwick", "icons", "fa-solid-900.woff2"),
                      ("share", "tarnwick", "icons", "fa-regular-400.woff2"),
                      ("share", "tarnwick", "icons", "fa-brands-400.woff2"),
                      ("share", "tarnwick", "icons", "LICENSE.txt")):
            self.assertTrue(os.path.isfile(self.installed(*parts)), "/".join(parts))
        self.assertTrue(os.access(self.installed("bin", "tarnwick"), os.X_OK))
        # The sample site and the configuration templates are not the app's resources.
        self.assertFalse(os.path.exists(self.installed("share", "tarnwick", "resources", "site")))
        self.assertFalse(os.path.exists(self.installed("share", "tarnwick", "resources", "config.template.json")))
        with open(self.installed("share", "tarnwick", "config.json")) as config:
            self.assertIn("launchUrl", json.load(config))

    def test_desktop_entry_and_metadata_name_the_default_app(self):
        group = read_entry(self.installed("share", "applications", "org.tarnwick.app.desktop"))
        self.assertEqual(group["Name"], "Tarnwick")
        self.assertEqual(group["Icon"], "org.tarnwick.app")
        self.assertEqual(group["StartupWMClass"], "org.tarnwick.app")
        self.assertEqual(group["Exec"].split()[0], "tarnwick")
        # Only the configured scheme: twk:// links belong to every wrapped app.
        self.assertEqual(group["MimeType"], "x-scheme-handler/tarnwickdemo;")
        metainfo = ElementTree.parse(self.installed("share", "metainfo", "org.tarnwick.app.metainfo.xml")).getroot()
        self.assertEqual(metainfo.findtext("id"), "org.tarnwick.app")
        self.assertEqual(metainfo.find("launchable").text, "org.tarnwick.app.desktop")
        ElementTree.parse(self.installed("share", "icons", "hicolor", "scalable", "apps", "org.tarnwick.app.svg"))

    def test_validators_accept_the_files(self):
        validate(self, self.installed("share", "applications", "org.tarnwick.app.desktop"),
                 self.installed("share", "metainfo", "org.tarnwick.app.metainfo.xml"))

    def test_help_and_version(self):
        result = subprocess.run([self.installed("bin", "tarnwick"), "--help"], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        for option in ("--config FILE", "--resources DIR", "--paths", "--version"):
            self.assertIn(option, result.stdout)
        result = subprocess.run([self.installed("bin", "tarnwick"), "--version"], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, "Tarnwick 1.0.0\n"), result.stderr)

    def test_installed_program_finds_its_files_beside_it(self):
        lines, output = self.paths()
        share = self.installed("share", "tarnwick")
        self.assertEqual(lines.get("config"), os.path.join(share, "config.json"), output)
        self.assertEqual(lines.get("resources"), os.path.join(share, "resources"), output)
        self.assertEqual(lines.get("app id"), "org.tarnwick.app", output)
        # The default app keeps the folders its users already have.
        self.assertEqual(lines.get("settings folder"), os.path.join(self.work, "config", "tarnwick"), output)
        self.assertEqual(lines.get("data folder"), os.path.join(self.work, "data", "tarnwick"), output)
        self.assertEqual(lines.get("cache folder"), os.path.join(self.work, "cache", "tarnwick"), output)

    def test_a_declared_identity_names_the_folders_and_finds_its_icon(self):
        config = os.path.join(self.work, "second.json")
        with open(config, "w") as out:
            json.dump({"launchUrl": "https://second.example/",
                       "appIdentity": {"appId": "org.example.Second", "name": "Second", "icon": "splashimg"}}, out)
        lines, output = self.paths("--config", config)
        self.assertEqual(lines.get("app id"), "org.example.Second", output)
        self.assertEqual(lines.get("resources"), self.installed("share", "tarnwick", "resources"), output)
        self.assertEqual(lines.get("icon"), self.installed("share", "tarnwick", "resources", "splashimg.png"), output)
        self.assertEqual(lines.get("settings folder"), os.path.join(self.work, "config", "org.example.Second"))
        self.assertEqual(lines.get("data folder"), os.path.join(self.work, "data", "org.example.Second"))
        self.assertEqual(lines.get("cache folder"), os.path.join(self.work, "cache", "org.example.Second"))


class SiteOwnersInstall(unittest.TestCase):
    """A site owner's configuration and resources, installed from the same build
    (the install script with TWK_INSTALL_CONFIG and TWK_INSTALL_RESOURCES set,
    as `cmake -DTWK_INSTALL_CONFIG=... -DTWK_INSTALL_RESOURCES=...` sets them)."""

    ICON = ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">'
            '<rect width="64" height="64" fill="#0A0"/></svg>\n')

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="twk-install-site-")
        cls.prefix = os.path.join(cls.work, "prefix")
        resources = os.path.join(cls.work, "shop-resources")
        os.makedirs(os.path.join(resources, "icons"))
        with open(os.path.join(resources, "icons", "shop.svg"), "w") as out:
            out.write(cls.ICON)
        cls.config = os.path.join(cls.work, "shop.json")
        with open(cls.config, "w") as out:
            json.dump({"launchUrl": "https://shop.example/",
                       "customUrlScheme": "cornershop",
                       "appIdentity": {"appId": "org.example.CornerShop", "name": "Corner & Shop",
                                       "version": "2.3.1", "icon": "icons/shop.svg"}}, out)
        subprocess.run([CMAKE, "-DTWK_INSTALL_CONFIG=" + cls.config, "-DTWK_INSTALL_RESOURCES=" + resources,
                        "-DCMAKE_INSTALL_PREFIX=" + cls.prefix, "-P", os.path.join(BUILD, "cmake_install.cmake")],
                       check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_entry_icon_and_metadata_are_the_sites(self):
        share = self.installed("share")
        found = sorted(os.path.relpath(os.path.join(root, name), share)
                       for root, _, names in os.walk(share) for name in names
                       if not os.path.relpath(root, share).startswith("tarnwick"))
        self.assertEqual(found, ["applications/org.example.CornerShop.desktop",
                                 "icons/hicolor/scalable/apps/org.example.CornerShop.svg",
                                 "metainfo/org.example.CornerShop.metainfo.xml"])
        group = read_entry(self.installed("share", "applications", "org.example.CornerShop.desktop"))
        self.assertEqual(group["Name"], "Corner & Shop")
        self.assertEqual(group["Icon"], "org.example.CornerShop")
        self.assertEqual(group["StartupWMClass"], "org.example.CornerShop")
        self.assertEqual(group["Exec"], "tarnwick %u")
        self.assertEqual(group["MimeType"], "x-scheme-handler/cornershop;")
        self.assertEqual(group["Comment"], "The website shop.example as a desktop app")
        with open(self.installed("share", "icons", "hicolor", "scalable", "apps", "org.example.CornerShop.svg")) as icon:
            self.assertEqual(icon.read(), self.ICON)
        metainfo = ElementTree.parse(self.installed("share", "metainfo", "org.example.CornerShop.metainfo.xml")).getroot()
        self.assertEqual(metainfo.findtext("id"), "org.example.CornerShop")
        self.assertEqual(metainfo.findtext("name"), "Corner & Shop")
        self.assertEqual(metainfo.findtext("summary"), "The website shop.example as a desktop app")
        self.assertEqual(metainfo.find("launchable").text, "org.example.CornerShop.desktop")
        self.assertEqual(metainfo.find("releases/release").get("version"), "2.3.1")
        validate(self, self.installed("share", "applications", "org.example.CornerShop.desktop"),
                 self.installed("share", "metainfo", "org.example.CornerShop.metainfo.xml"))

    def test_installed_program_runs_as_the_site_with_its_icon(self):
        environment = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "TWK_APPLICATION_ID"):
            environment.pop(name, None)
        result = subprocess.run([self.installed("bin", "tarnwick"), "--paths"], env=environment,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = dict(line.split(": ", 1) for line in result.stdout.splitlines() if ": " in line)
        self.assertEqual(lines.get("app id"), "org.example.CornerShop", result.stdout)
        self.assertEqual(lines.get("icon"), self.installed("share", "tarnwick", "resources", "icons", "shop.svg"))
        result = subprocess.run([self.installed("bin", "tarnwick"), "--version"], env=environment,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.stdout, "Corner & Shop 2.3.1\n")


class SiteOwnersInstallWithoutAnSvgIcon(unittest.TestCase):
    """A PNG icon goes where a theme lookup of the app id finds an unthemed
    picture (share/pixmaps); no icon at all gives the default one under the id."""

    def install(self, work, identity, files):
        resources = os.path.join(work, "resources")
        os.makedirs(resources)
        for name, data in files.items():
            with open(os.path.join(resources, name), "wb") as out:
                out.write(data)
        config = os.path.join(work, "site.json")
        with open(config, "w") as out:
            json.dump({"launchUrl": "https://site.example/", "appIdentity": identity}, out)
        prefix = os.path.join(work, "prefix")
        subprocess.run([CMAKE, "-DTWK_INSTALL_CONFIG=" + config, "-DTWK_INSTALL_RESOURCES=" + resources,
                        "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", os.path.join(BUILD, "cmake_install.cmake")],
                       check=True, stdout=subprocess.DEVNULL)
        share = os.path.join(prefix, "share")
        return share, sorted(os.path.relpath(os.path.join(root, name), share)
                             for root, _, names in os.walk(share) for name in names
                             if not os.path.relpath(root, share).startswith("tarnwick"))

    def test_png_and_no_icon(self):
        png = bytes.fromhex("89504e470d0a1a0a") + b"not decoded here"
        with tempfile.TemporaryDirectory(prefix="twk-install-png-") as work:
            share, found = self.install(work, {"appId": "org.example.Png", "name": "Png", "icon": "logo"},
                                        {"logo.png": png})
            self.assertEqual(found, ["applications/org.example.Png.desktop", "metainfo/org.example.Png.metainfo.xml",
                                     "pixmaps/org.example.Png.png"])
            with open(os.path.join(share, "pixmaps", "org.example.Png.png"), "rb") as icon:
                self.assertEqual(icon.read(), png)
            self.assertEqual(read_entry(os.path.join(share, "applications", "org.example.Png.desktop"))["Icon"],
                             "org.example.Png")
        with tempfile.TemporaryDirectory(prefix="twk-install-plain-") as work:
            share, found = self.install(work, {"appId": "org.example.Plain", "name": "Plain"}, {})
            self.assertEqual(found, ["applications/org.example.Plain.desktop",
                                     "icons/hicolor/scalable/apps/org.example.Plain.svg",
                                     "metainfo/org.example.Plain.metainfo.xml"])
            with open(os.path.join(share, "icons", "hicolor", "scalable", "apps", "org.example.Plain.svg")) as icon, \
                    open(os.path.join(SOURCE, "data", "org.tarnwick.app.svg")) as default:
                self.assertEqual(icon.read(), default.read())


class AnOddNameAndAStandardScheme(unittest.TestCase):
    """A configured name is written to the entry and the metadata without
    controls, direction overrides and non-characters (the metadata stays
    well-formed XML), and a standard scheme is never claimed."""

    def test_names_and_schemes(self):
        cases = [
            # configured name, scheme, name as written, MimeType as written
            ("Odd\ufffe Shop\u202eexe.pdf\u0001", "https", "Odd Shopexe.pdf", None),
            ("\u2066Corner\ufdd0 & <Shop>\u2069\n", "MAILTO", "Corner & <Shop>", None),
            ("\u202e", "cornershop", "org.example.Odd", "x-scheme-handler/cornershop;"),
        ]
        for name, scheme, written, mime in cases:
            with self.subTest(name=name), tempfile.TemporaryDirectory(prefix="twk-install-odd-") as work:
                config = os.path.join(work, "site.json")
                with open(config, "w") as out:
                    json.dump({"launchUrl": "https://site.example/", "customUrlScheme": scheme,
                               "appIdentity": {"appId": "org.example.Odd", "name": name}}, out)
                prefix = os.path.join(work, "prefix")
                subprocess.run([CMAKE, "-DTWK_INSTALL_CONFIG=" + config, "-DCMAKE_INSTALL_PREFIX=" + prefix,
                                "-P", os.path.join(BUILD, "cmake_install.cmake")], check=True,
                               stdout=subprocess.DEVNULL)
                entry = os.path.join(prefix, "share", "applications", "org.example.Odd.desktop")
                metainfo = os.path.join(prefix, "share", "metainfo", "org.example.Odd.metainfo.xml")
                group = read_entry(entry)
                self.assertEqual(group["Name"], written)
                self.assertEqual(group.get("MimeType"), mime)
                component = ElementTree.parse(metainfo).getroot()
                self.assertEqual(component.find("name").text, written)
                validate(self, entry, metainfo)


class EntryOfARunFromTheBuildFolder(unittest.TestCase):
    """The entry the program writes for itself when it runs from the build
    folder: valid, and registered for the configured scheme only."""

    def test_the_written_entry_validates(self):
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            self.skipTest("xvfb-run is not installed (scripts/setup installs it)")
        with tempfile.TemporaryDirectory(prefix="twk-run-entry-") as work:
            config = os.path.join(work, "config.json")
            with open(config, "w") as out:
                json.dump({"launchUrl": "http://127.0.0.1:9/", "customUrlScheme": "cornershop",
                           "appIdentity": {"appId": "org.example.RunEntry", "name": "Run; Entry"},
                           "appShortcuts": [{"label": "Sale \"today\"", "url": "https://shop.example/sale",
                                             "fileName": "icons/sale.png"}]}, out)
            environment = dict(os.environ, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", GTK_A11Y="none")
            for name in ("DBUS_SESSION_BUS_ADDRESS", "TWK_APPLICATION_ID"):
                environment.pop(name, None)
            for name in ("CONFIG", "DATA", "CACHE", "STATE"):
                environment["XDG_%s_HOME" % name] = os.path.join(work, name.lower())
            entry = os.path.join(work, "data", "applications", "org.example.RunEntry.desktop")
            result = subprocess.run([xvfb, "-a", "-s", "-screen 0 640x480x24",
                                     os.path.join(BUILD, "src", "tarnwick"), "--config", config,
                                     "--screenshot", os.path.join(work, "shot.png"), "--exit-after", "2"],
                                    env=environment, capture_output=True, text=True, timeout=120)
            self.assertTrue(os.path.isfile(entry), result.stdout + result.stderr)
            group = read_entry(entry)
            self.assertEqual(group["Name"], "Run; Entry")
            self.assertEqual(group["MimeType"], "x-scheme-handler/cornershop;")
            self.assertIn("--config", group["Exec"])
            validate(self, entry)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
