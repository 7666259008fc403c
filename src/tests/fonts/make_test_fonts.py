#!/usr/bin/python3
"""Writes the font fixtures of the font tests into the folder given: TrueType
faces, and a few with PostScript (CFF) outlines.

Every family name is one no installed font has ("Pavix Test ..."), since the
tests' font index also walks the system's font folders. Name id 3 (the unique
id) tells otherwise equal faces apart.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

WINDOWS = (3, 1)  # platform, encoding
MAC = (1, 0)
ENGLISH = 0x0409
GERMAN = 0x0407


def build(names, fs_type=0, os2=True):
    """names: (nameID, text, platform, language) tuples."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((250, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (500, 50)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({})
    name = fb.font["name"]
    name.names = []
    for name_id, text, platform, language in names:
        name.setName(text, name_id, platform[0], platform[1], language if platform == WINDOWS else 0)
    if os2:
        fb.setupOS2(fsType=fs_type, usWeightClass=400)
    fb.setupPost()
    return fb.font


def cff_face(family, subfamily, unique):
    """A face with PostScript outlines, as .otf files and OpenType collections carry."""
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = T2CharStringPen(500, None)
    pen.moveTo((50, 0))
    pen.lineTo((250, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    glyph = pen.getCharString()
    name = (family + "-" + subfamily).replace(" ", "")
    fb.setupCFF(name, {"FullName": name}, {".notdef": glyph, "A": glyph}, {})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (500, 50)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({})
    fb.font["name"].names = []
    for name_id, text in ((1, family), (2, subfamily), (3, unique)):
        fb.font["name"].setName(text, name_id, WINDOWS[0], WINDOWS[1], ENGLISH)
    fb.setupOS2(fsType=0, usWeightClass=400)
    fb.setupPost()
    return fb.font


def face(family, subfamily, unique="", **options):
    names = [(1, family, WINDOWS, ENGLISH), (2, subfamily, WINDOWS, ENGLISH)]
    if unique:
        names.append((3, unique, WINDOWS, ENGLISH))
    return build(names, **options)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    fonts = {
        "english-german.ttf": build([(1, "Pavix Testschrift", WINDOWS, GERMAN),
                                     (2, "Fett", WINDOWS, GERMAN),
                                     (1, "Pavix Test Sans", WINDOWS, ENGLISH),
                                     (2, "Bold", WINDOWS, ENGLISH)]),
        "german-only.ttf": build([(1, "Pavix Testschrift", WINDOWS, GERMAN)]),
        "mac-only.ttf": build([(1, "Pavix Test Mac", MAC, 0), (2, "Regular", MAC, 0)]),
        "fstype-0002.ttf": face("Pavix Test Restricted", "Regular", fs_type=0x0002),
        "fstype-0200.ttf": face("Pavix Test Bitmap", "Regular", fs_type=0x0200),
        "fstype-0008.ttf": face("Pavix Test Editable", "Regular", fs_type=0x0008),
        "no-os2.ttf": face("Pavix Test Plain", "Regular", os2=False),
        # The family the lookup tests install in a Windows and a home folder.
        "sans-regular.ttf": face("Pavix Test Sans", "Regular", "home regular"),
        "sans-bold-windows.ttf": face("Pavix Test Sans", "Bold", "windows bold"),
        "sans-bold-home.ttf": face("Pavix Test Sans", "Bold", "home bold"),
        "sans-bold-italic.ttf": face("Pavix Test Sans", "Bold Italic", "home bold italic"),
        "sans-book.ttf": face("Pavix Test Sans", "Book", "home book"),
        "sans-italic-restricted.ttf": face("Pavix Test Sans", "Italic", "restricted italic", fs_type=0x0002),
        "sans-italic-late.ttf": face("Pavix Test Sans", "Italic", "late italic"),
        # Other names of the upright regular weight.
        "normal.ttf": face("Pavix Test Normal", "NORMAL", "normal"),
        "roman.ttf": face("Pavix Test Roman", "Roman", "roman"),
        "oblique.ttf": face("Pavix Test Roman", "Oblique", "oblique"),
        "medium.ttf": face("Pavix Test Medium", "Medium", "medium"),
        "medium-regular.ttf": face("Pavix Test Medium", "Regular", "medium family regular"),
        "medium-only.ttf": face("Pavix Test Medium Only", "Medium", "medium only"),
    }
    for file, font in fonts.items():
        font.save(os.path.join(folder, file))

    collection = TTCollection()
    collection.fonts = [face("Pavix Test Duo", "Regular", "duo regular"),
                        face("Pavix Test Duo", "Italic", "duo italic", fs_type=0x0008)]
    collection.save(os.path.join(folder, "duo.ttc"))

    cff_face("Pavix Test Cff", "Bold", "cff bold").save(os.path.join(folder, "cff.otf"))
    collection = TTCollection()
    collection.fonts = [cff_face("Pavix Test Cff", "Regular", "cff regular"),
                        cff_face("Pavix Test Cff", "Italic", "cff italic")]
    collection.save(os.path.join(folder, "cff-duo.otc"))


if __name__ == "__main__":
    main(sys.argv[1])
