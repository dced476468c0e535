#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what lands there.

usage: install_test.py CMAKE BUILD_DIR

The layout (program, configuration, resources, desktop entry, icon, AppStream
metadata), that the desktop entry and the metadata are valid where the
validators are installed, and that the installed program finds its
configuration and resources from its own place and names its folders by the
app id the configuration declares (`tarnwick --paths`, which needs neither a
display nor a bus).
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
                      ("share", "metainfo", "org.tarnwick.app.metainfo.xml")):
            self.assertTrue(os.path.isfile(self.installed(*parts)), "/".join(parts))
        self.assertTrue(os.access(self.installed("bin", "tarnwick"), os.X_OK))
        # The sample site and the configuration templates are not the app's resources.
        self.assertFalse(os.path.exists(self.installed("share", "tarnwick", "resources", "site")))
        self.assertFalse(os.path.exists(self.installed("share", "tarnwick", "resources", "config.template.json")))
        with open(self.installed("share", "tarnwick", "config.json")) as config:
            self.assertIn("launchUrl", json.load(config))

    def test_desktop_entry_and_metadata_name_the_default_app(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.installed("share", "applications", "org.tarnwick.app.desktop"))
        group = entry["Desktop Entry"]
        self.assertEqual(group["Name"], "Tarnwick")
        self.assertEqual(group["Icon"], "org.tarnwick.app")
        self.assertEqual(group["StartupWMClass"], "org.tarnwick.app")
        self.assertEqual(group["Exec"].split()[0], "tarnwick")
        self.assertIn("x-scheme-handler/twk;", group["MimeType"])
        metainfo = ElementTree.parse(self.installed("share", "metainfo", "org.tarnwick.app.metainfo.xml")).getroot()
        self.assertEqual(metainfo.findtext("id"), "org.tarnwick.app")
        self.assertEqual(metainfo.find("launchable").text, "org.tarnwick.app.desktop")
        ElementTree.parse(self.installed("share", "icons", "hicolor", "scalable", "apps", "org.tarnwick.app.svg"))

    def test_validators_accept_the_files(self):
        validator = shutil.which("desktop-file-validate")
        if validator:
            result = subprocess.run([validator, self.installed("share", "applications", "org.tarnwick.app.desktop")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        appstream = shutil.which("appstreamcli")
        if appstream:
            result = subprocess.run([appstream, "validate", "--no-net",
                                     self.installed("share", "metainfo", "org.tarnwick.app.metainfo.xml")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        if not validator and not appstream:
            self.skipTest("neither desktop-file-validate nor appstreamcli is installed")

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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
