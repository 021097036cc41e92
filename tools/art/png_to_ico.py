"""Writes a Windows icon holding the sizes the shell asks for, from one square PNG.

usage: png_to_ico.py <in.png> <out.ico>
"""
import os
import sys

from PIL import Image


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, target = sys.argv[1], sys.argv[2]
    image = Image.open(source).convert("RGBA")
    partial = target + ".part"
    image.save(partial, format="ICO", sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (256, 256)])
    os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
