"""Reads a .docx with python-docx and prints what the Word export tests check, as JSON."""
import json
import sys

import docx
from docx.table import Table
from docx.text.paragraph import Paragraph
from docx.oxml.ns import qn

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def half_points(font):
    return None if font.size is None else round(font.size.pt * 2)


def colour(font):
    return None if font.color is None or font.color.rgb is None else str(font.color.rgb)


def twips(length):
    return None if length is None else round(length.twips)


def attr(element, path, name):
    found = element.xpath(path)
    return found[0].get(qn(name)) if found else None


def run_info(run):
    return {
        "text": run.text,
        "bold": run.bold,
        "italic": run.italic,
        "font": run.font.name,
        "size": half_points(run.font),
        "colour": colour(run.font),
        "style": run.style.name if run._r.rPr is not None and run._r.rPr.rStyle is not None else None,
        "lang": attr(run._r, "./w:rPr/w:lang", "w:val"),
    }


def paragraph_info(paragraph, part):
    p = paragraph._p
    fmt = paragraph.paragraph_format
    pictures = []
    for inline in p.xpath(".//wp:inline"):
        doc_pr = inline.xpath("./wp:docPr")[0]
        extent = inline.xpath("./wp:extent")[0]
        blip = inline.xpath(".//a:blip")[0]
        related = part.related_parts[blip.get(qn("r:embed"))]
        pictures.append({
            "name": doc_pr.get("name"),
            "title": doc_pr.get("title"),
            "description": doc_pr.get("descr"),
            "width": round(int(extent.get("cx")) / 9525),
            "height": round(int(extent.get("cy")) / 9525),
            "contentType": related.content_type,
        })
    links = []
    for link in p.xpath("./w:hyperlink"):
        rel = link.get(qn("r:id"))
        links.append({
            "text": "".join(t.text or "" for t in link.iter(W + "t")),
            "anchor": link.get(qn("w:anchor")),
            "address": part.rels[rel].target_ref if rel else None,
        })
    return {
        "style": paragraph.style.name,
        "text": paragraph.text,
        "runs": [run_info(r) for r in paragraph.runs],
        "keepNext": fmt.keep_with_next,
        "keepLines": fmt.keep_together,
        "left": twips(fmt.left_indent),
        "right": twips(fmt.right_indent),
        "before": twips(fmt.space_before),
        "after": twips(fmt.space_after),
        "fill": attr(p, "./w:pPr/w:shd", "w:fill"),
        "borders": {
            side: {"val": attr(p, f"./w:pPr/w:pBdr/w:{side}", "w:val"), "sz": attr(p, f"./w:pPr/w:pBdr/w:{side}", "w:sz"),
                   "color": attr(p, f"./w:pPr/w:pBdr/w:{side}", "w:color")}
            for side in ("top", "left", "bottom", "right")
            if p.xpath(f"./w:pPr/w:pBdr/w:{side}")
        },
        "numbering": None if p.pPr is None or p.pPr.numPr is None else {
            "numId": p.pPr.numPr.numId.val, "level": p.pPr.numPr.ilvl.val if p.pPr.numPr.ilvl is not None else 0},
        "pictures": pictures,
        "links": links,
        "bookmarks": [b.get(qn("w:name")) for b in p.xpath("./w:bookmarkStart")],
        "pageBreak": bool(p.xpath(".//w:br[@w:type='page']")),
        "lineBreaks": len(p.xpath(".//w:br[not(@w:type)]")),
    }


def style_info(style):
    font = style.font
    return {"font": font.name, "size": half_points(font), "bold": font.bold, "colour": colour(font)}


def main(path):
    document = docx.Document(path)
    part = document.part
    body = []
    for child in document.element.body.iterchildren():
        if child.tag == W + "p":
            body.append({"paragraph": paragraph_info(Paragraph(child, document), part)})
        elif child.tag == W + "tbl":
            table = Table(child, document)
            body.append({"table": [
                {"header": bool(row._tr.xpath("./w:trPr/w:tblHeader")),
                 "cells": [[paragraph_info(p, part) for p in cell.paragraphs] for cell in row.cells],
                 "widths": [attr(cell._tc, "./w:tcPr/w:tcW", "w:w") for cell in row.cells]}
                for row in table.rows]})
    defaults = document.styles.element.xpath("./w:docDefaults/w:rPrDefault/w:rPr")[0]
    core = document.core_properties
    footer = document.sections[0].footer
    print(json.dumps({
        "core": {"title": core.title, "creator": core.author, "description": core.comments},
        "defaults": {
            "font": attr(defaults, "./w:rFonts", "w:ascii"),
            "size": int(attr(defaults, "./w:sz", "w:val")),
            "lang": attr(defaults, "./w:lang", "w:val"),
        },
        "styles": {s.style_id: style_info(s) for s in document.styles if s.style_id in ("Heading1", "Heading2", "Heading3")},
        "footer": [paragraph_info(p, footer.part) for p in footer.paragraphs],
        "body": body,
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
