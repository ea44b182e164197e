#!/usr/bin/env python3
"""Checks that the desktop entry, the metainfo and the build agree on the
application id, program name, localized name and release version, and that what a
Persian desktop shows (descriptions, release notes, captions, generic name) is Persian."""
import configparser
import os
import sys
import xml.etree.ElementTree as ET

desktop_path, metainfo_path, app_id, program, version = sys.argv[1:6]
PERSIAN_NAME = "پسماند و بازیافت"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"

entry = configparser.ConfigParser(interpolation=None, strict=True)
entry.optionxform = str
entry.read(desktop_path, encoding="utf-8")
desktop = entry["Desktop Entry"]
component = ET.parse(metainfo_path).getroot()


def metainfo_name(lang):
    for name in component.findall("name"):
        if name.get(XML_LANG) == lang:
            return name.text
    return None


def untranslated(parents):
    """Paragraphs and list items of the descriptions under parents that are not followed
    by their Persian text: a Persian software centre falls back to English for them."""
    missing = []
    for description in parents:
        for container in description.iter():
            children = [c for c in container if c.tag in ("p", "li")]
            for here, after in zip(children, children[1:] + [None]):
                if here.get(XML_LANG) is None and (
                        after is None or after.tag != here.tag or after.get(XML_LANG) != "fa"):
                    missing.append(" ".join("".join(here.itertext()).split()))
    return missing


def has_persian(elements):
    return any(e.get(XML_LANG) == "fa" for e in elements)


releases = {r.get("version"): r.get("date") for r in component.iter("release")}
checks = [
    ("desktop file name", os.path.basename(desktop_path), f"{app_id}.desktop"),
    ("Icon", desktop.get("Icon"), app_id),
    ("StartupWMClass", desktop.get("StartupWMClass"), app_id),
    ("Exec program", desktop.get("Exec", "").split(" ")[0], program),
    ("Name[fa]", desktop.get("Name[fa]"), PERSIAN_NAME),
    ("metainfo id", component.findtext("id"), app_id),
    ("gettext text domain", component.findtext("translation[@type='gettext']"), program),
    ("launchable", component.findtext("launchable"), f"{app_id}.desktop"),
    ("metainfo name", metainfo_name(None), desktop.get("Name")),
    ("metainfo name (fa)", metainfo_name("fa"), PERSIAN_NAME),
    ("release of this version", version in releases, True),
    ("GenericName[fa] distinct from Name[fa]",
     desktop.get("GenericName[fa]") not in (None, desktop.get("Name[fa]")), True),
    ("description without Persian", untranslated(component.findall("description")), []),
    ("release notes without Persian",
     untranslated(component.findall("releases/release/description")), []),
    ("release notes of this version",
     any(r.get("version") == version and r.find("description") is not None
         for r in component.iter("release")), True),
    ("Persian screenshot caption",
     all(has_persian(s.findall("caption")) for s in component.iter("screenshot")), True),
]
failures = [f"{what}: {got!r}, expected {want!r}"
            for what, got, want in checks if got != want]
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
