#!/usr/bin/env python3
"""Turns a web font (WOFF2 or WOFF) into a plain TrueType file the launcher's text renderer opens.

The launcher picks the weights of its variable faces by named instance ("Bold", "Black", ...). A
variable font published without named instances would leave it nothing to pick, so when the font
lacks "Bold" or "Black" this script gives it named instances for the standard weights its weight
axis covers, each with its name-table entry.

Usage: woff2_to_ttf.py INPUT OUTPUT
Exit status 0 on success, 1 on any failure (with one line on standard error).
"""

import os
import sys

# A web font the size of a whole CJK family is still far below this.
MAX_INPUT_BYTES = 64 * 1024 * 1024

STANDARD_WEIGHTS = [
    (100, "Thin"),
    (200, "ExtraLight"),
    (300, "Light"),
    (400, "Regular"),
    (500, "Medium"),
    (600, "SemiBold"),
    (700, "Bold"),
    (800, "ExtraBold"),
    (900, "Black"),
]

REQUIRED_INSTANCES = ("Bold", "Black")


def instance_names(font):
    names = []
    for instance in font["fvar"].instances:
        name = font["name"].getDebugName(instance.subfamilyNameID)
        names.append(name or "")
    return names


def add_standard_instances(font):
    """Adds a named instance for each standard weight on the weight axis that has none yet."""
    from fontTools.ttLib.tables._f_v_a_r import NamedInstance

    fvar = font["fvar"]
    weight_axis = next((axis for axis in fvar.axes if axis.axisTag == "wght"), None)
    if weight_axis is None:
        return []
    present = set(instance_names(font))
    added = []
    for weight, name in STANDARD_WEIGHTS:
        if name in present or not (weight_axis.minValue <= weight <= weight_axis.maxValue):
            continue
        instance = NamedInstance()
        instance.subfamilyNameID = font["name"].addMultilingualName({"en": name}, font, minNameID=256)
        instance.coordinates = {axis.axisTag: axis.defaultValue for axis in fvar.axes}
        instance.coordinates["wght"] = float(weight)
        fvar.instances.append(instance)
        added.append(name)
    return added


def convert(source, target):
    from fontTools.ttLib import TTFont

    if os.path.getsize(source) > MAX_INPUT_BYTES:
        raise ValueError("input larger than %d bytes" % MAX_INPUT_BYTES)
    font = TTFont(source)
    font.flavor = None
    if "fvar" in font:
        names = instance_names(font)
        if any(required not in names for required in REQUIRED_INSTANCES):
            added = add_standard_instances(font)
            if added:
                print("added named instances: " + ", ".join(added))
    partial = target + ".part"
    font.save(partial)
    os.replace(partial, target)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: woff2_to_ttf.py INPUT OUTPUT\n")
        return 1
    try:
        convert(argv[1], argv[2])
    except Exception as error:  # any failure leaves no output and one line of explanation
        sys.stderr.write("woff2_to_ttf: %s: %s\n" % (argv[1], error))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
