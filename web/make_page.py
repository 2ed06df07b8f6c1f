#!/usr/bin/env python3
"""Puts the web edition together as one HTML file that works opened from disk: the compiled
game (its WebAssembly inside), the page's scripts (touch controls, home screen, the probes
that tests and measurements read, and the page itself), and the code page 437 font taken from
GNU Unifont's glyphs for the characters the game's own table gives each byte."""
import argparse
import base64
import json
import pathlib
import re
import sys

SOURCE = pathlib.Path(__file__).resolve().parent.parent


def code_page_437():
    """The Unicode character of each byte, read from the table the terminal edition uses."""
    text = (SOURCE / "src/console/cp437.cpp").read_text()

    def table(name, size):
        body = re.search(name + r"\s*=\s*\{(.*?)\};", text, re.S).group(1)
        entries = [int(e, 16) for e in re.findall(r"U'\\u([0-9A-Fa-f]{4})'", body.replace("U' '", "U'\\u0020'"))]
        if len(entries) != size:
            sys.exit(f"make_page: {name} has {len(entries)} entries, not {size}")
        return entries

    return table("kControlPictures", 32) + list(range(32, 127)) + [0x2302] + table("kUpperHalf", 128)


def font(unifont, characters):
    glyphs = {}
    wanted = set(characters)
    with open(unifont) as hex_file:
        for line in hex_file:
            point, _, bitmap = line.strip().partition(":")
            if int(point, 16) in wanted:
                glyphs[int(point, 16)] = bitmap
    data = bytearray()
    for byte, character in enumerate(characters):
        bitmap = glyphs.get(character)
        if bitmap is None or len(bitmap) != 32:
            sys.exit(f"make_page: Unifont has no 8 x 16 glyph for U+{character:04X} (byte {byte})")
        # Byte 0 shows as a blank, as the text mode draws it.
        data += bytes(16) if byte == 0 else bytes.fromhex(bitmap)
    return base64.b64encode(bytes(data)).decode()


# The page's scripts, each before those that use it.
SCRIPTS = ("glyphs.js", "screen.js", "sound.js", "keys.js", "upright.js", "layout.js",
           "initials_field.js", "touch.js", "home_screen.js", "offline.js", "probes.js", "page.js")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("module", help="the compiled game: emcc's single-file JavaScript")
    parser.add_argument("output", help="the HTML file to write")
    parser.add_argument("--unifont", default="/usr/share/unifont/unifont.hex")
    arguments = parser.parse_args()

    characters = code_page_437()
    # The game's colours and sound levels come from the module itself, at load.
    script = "\n".join((SOURCE / "web" / name).read_text() for name in SCRIPTS)
    script = (script.replace("QUIMBLE_FONT", json.dumps(font(arguments.unifont, characters)))
              .replace("QUIMBLE_UNICODE", json.dumps(characters)))
    html = (SOURCE / "web/quimble.html").read_text()
    module = pathlib.Path(arguments.module).read_text()
    # A "</script" inside a script would end it early.
    for name, text in (("module", module), ("page", script)):
        if "</script" in text.lower():
            sys.exit(f"make_page: the {name} script holds </script")
    html = html.replace("/*QUIMBLE_MODULE*/", module).replace("/*QUIMBLE_PAGE*/", script)
    pathlib.Path(arguments.output).write_text(html)
    # The worker that keeps the page for offline use stands beside it.
    worker = pathlib.Path(arguments.output).with_name("quimble-offline.js")
    worker.write_text((SOURCE / "web/quimble-offline.js").read_text())


if __name__ == "__main__":
    main()
