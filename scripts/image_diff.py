#!/usr/bin/env python3
"""Compares two RGB(A) images channel by channel, or turns a gizmod dump into a PNG.

  image_diff.py A.png B.png [--within N] [--beyond-share F] [--largest M]
      Prints the largest channel difference, how many channels differ at all and how many by more
      than N (default 2); exits 1 when the sizes differ, when the share of channels beyond N exceeds
      F (default 0.01), or when any channel differs by more than M (default 12).
  image_diff.py --png DUMP.rgba OUT.png
      A gizmod dump ("RGBA", width and height as little-endian int32, the bottom row first) as a PNG
      with the top row first.

Only what the project writes is read: 8-bit RGB or RGBA PNGs, not interlaced.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA, not interlaced")
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            corner = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, b"".join(rows)


def write_png(path, width, height, pixels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    stride = width * 4
    raw = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def dump_to_png(dump_path, png_path):
    data = open(dump_path, "rb").read()
    if data[:4] != b"RGBA" or len(data) < 12:
        print(f"{dump_path} is not a gizmod dump", file=sys.stderr)
        return 1
    width, height = struct.unpack("<ii", data[4:12])
    stride = width * 4
    if width <= 0 or height <= 0 or len(data) != 12 + stride * height:
        print(f"{dump_path}: {width} x {height} does not match its {len(data) - 12} bytes", file=sys.stderr)
        return 1
    body = data[12:]
    write_png(png_path, width, height, b"".join(body[y * stride:(y + 1) * stride] for y in reversed(range(height))))
    return 0


def compare(a_path, b_path, within, beyond_share, largest_allowed):
    wa, ha, ca, a = read_png(a_path)
    wb, hb, cb, b = read_png(b_path)
    name = a_path.rsplit("/", 1)[-1]
    if (wa, ha, ca) != (wb, hb, cb):
        print(f"{name}: {wa} x {ha} x {ca} against {wb} x {hb} x {cb}")
        return 1
    diffs = [abs(x - y) for x, y in zip(a, b)]
    largest = max(diffs) if diffs else 0
    differing = sum(1 for d in diffs if d)
    beyond = sum(1 for d in diffs if d > within)
    share = beyond / max(1, len(diffs))
    ok = share <= beyond_share and largest <= largest_allowed
    print(f"{name}: {wa} x {ha}, largest difference {largest}, {differing} of {len(diffs)} channels differ, "
          f"{beyond} ({share:.3%}) by more than {within:g}: {'agree' if ok else 'DIFFER'}")
    return 0 if ok else 1


def main(argv):
    if len(argv) == 4 and argv[1] == "--png":
        return dump_to_png(argv[2], argv[3])
    args = argv[1:]
    limits = {"--within": 2, "--beyond-share": 0.01, "--largest": 12}
    for flag in limits:
        if flag in args:
            i = args.index(flag)
            limits[flag] = float(args[i + 1])
            del args[i:i + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    return compare(args[0], args[1], limits["--within"], limits["--beyond-share"], limits["--largest"])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
