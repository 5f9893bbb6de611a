#!/usr/bin/python3
"""Writes the DXF fixtures of the import tests with ezdxf (Debian: python3-ezdxf).

One drawing of lines, arcs, circles, a polyline with a bulge, a text and a
block insertion, written as R12 (AC1009) and as R2000 (AC1015); and an R2000
drawing with entities the importer does not take (LWPOLYLINE, SPLINE,
ELLIPSE) beside two lines. Run from this folder: ./make_fixtures.py
"""
import ezdxf


def drawing(version):
    doc = ezdxf.new(version, setup=False)
    doc.header["$INSUNITS"] = 4  # millimetres
    for name in ("OUTLINE", "HOLES", "POCKET"):
        doc.layers.add(name)
    if "ROMANS" not in doc.styles:
        doc.styles.add("ROMANS", font="romans.shx")
    bolt = doc.blocks.new(name="BOLT")
    bolt.add_circle((0, 0), 2, dxfattribs={"layer": "0"})
    msp = doc.modelspace()
    outline = {"layer": "OUTLINE"}
    msp.add_line((10, 10), (80, 10), dxfattribs=outline)
    msp.add_line((80, 10), (80, 40), dxfattribs=outline)
    msp.add_arc((70, 40), 10, 0, 90, dxfattribs=outline)
    msp.add_line((70, 50), (10, 50), dxfattribs=outline)
    msp.add_line((10, 50), (10, 10), dxfattribs=outline)
    msp.add_circle((25, 30), 5, dxfattribs={"layer": "HOLES"})
    msp.add_circle((55, 30), 5, dxfattribs={"layer": "HOLES"})
    msp.add_polyline2d([(30, 15, 0, 0, 1), (40, 15)], format="xyseb", dxfattribs={"layer": "POCKET"})
    msp.add_text("TESKA", dxfattribs={"layer": "POCKET", "style": "ROMANS", "height": 4}).set_placement((30, 38))
    msp.add_blockref("BOLT", (90, 20), dxfattribs={"layer": "HOLES"})
    return doc


drawing("R12").saveas("part_r12.dxf")
drawing("R2000").saveas("part_r2000.dxf")

doc = ezdxf.new("R2000", setup=False)
doc.layers.add("CUT")
msp = doc.modelspace()
msp.add_line((0, 0), (20, 0), dxfattribs={"layer": "CUT"})
msp.add_line((20, 0), (20, 20), dxfattribs={"layer": "CUT"})
msp.add_lwpolyline([(30, 0), (40, 0), (40, 10)], dxfattribs={"layer": "CUT"})
msp.add_lwpolyline([(50, 0), (60, 0)], dxfattribs={"layer": "CUT"})
msp.add_spline([(0, 30), (10, 35), (20, 30), (30, 40)], dxfattribs={"layer": "CUT"})
msp.add_ellipse((60, 40), major_axis=(10, 0), ratio=0.5, dxfattribs={"layer": "CUT"})
doc.saveas("unsupported_r2000.dxf")
