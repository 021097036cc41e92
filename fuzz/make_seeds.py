#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/. Every seed is made here from scratch;
run it again after changing it (it rewrites only the files it names). Images are encoded with the
system's libturbojpeg and libwebp through ctypes, PNG and ZIP with the standard library."""
import ctypes
import io
import json
import os
import struct
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- images ----

def pixels(w, h, alpha):
    out = bytearray()
    for y in range(h):
        for x in range(w):
            out += bytes([(x * 37) & 255, (y * 53) & 255, (x * y) & 255])
            if alpha:
                out.append((x + y) * 16 & 255)
    return bytes(out)


def png(w, h, colour_type=2, interlace=0, header_size=None):
    channels = {0: 1, 2: 3, 6: 4}[colour_type]
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(((x * 31 + y * 7 + c * 60) & 255) for c in range(channels))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    hw, hh = header_size or (w, h)
    header = struct.pack(">IIBBBBB", hw, hh, 8, colour_type, 0, 0, interlace)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")


def jpeg(w, h, quality=80, progressive=False):
    tj = ctypes.CDLL("libturbojpeg.so.0")
    tj.tjInitCompress.restype = ctypes.c_void_p
    handle = tj.tjInitCompress()
    buf = ctypes.POINTER(ctypes.c_ubyte)()
    size = ctypes.c_ulong(0)
    src = pixels(w, h, False)
    TJPF_RGB, TJSAMP_420 = 0, 2
    flags = 0x4000 if progressive else 0  # TJFLAG_PROGRESSIVE
    if tj.tjCompress2(ctypes.c_void_p(handle), src, w, 0, h, TJPF_RGB, ctypes.byref(buf), ctypes.byref(size),
                      TJSAMP_420, quality, flags) != 0:
        sys.exit("turbojpeg failed")
    data = ctypes.string_at(buf, size.value)
    tj.tjFree(buf)
    tj.tjDestroy(ctypes.c_void_p(handle))
    return data


def webp(w, h, lossless):
    lib = ctypes.CDLL("libwebp.so.7")
    out = ctypes.POINTER(ctypes.c_ubyte)()
    src = pixels(w, h, True)
    if lossless:
        n = lib.WebPEncodeLosslessRGBA(src, w, h, w * 4, ctypes.byref(out))
    else:
        n = lib.WebPEncodeRGBA(src, w, h, w * 4, ctypes.c_float(75.0), ctypes.byref(out))
    data = ctypes.string_at(out, n)
    lib.WebPFree(out)
    return data


def images():
    put("image", "png_rgb", png(12, 7))
    put("image", "png_rgba_interlaced", png(9, 9, 6, 1))
    put("image", "png_grey", png(5, 3, 0))
    put("image", "png_huge_header", png(2, 2, header_size=(100000, 100000)))
    put("image", "png_truncated", png(16, 16)[:60])
    put("image", "jpeg_baseline", jpeg(16, 12))
    put("image", "jpeg_progressive", jpeg(9, 17, 60, True))
    put("image", "webp_lossy", webp(10, 6, False))
    put("image", "webp_lossless", webp(7, 5, True))
    put("image", "not_an_image", b"GIF89a\x01\x00\x01\x00")


# ---- ZIP ----

def zip_of(members, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data, mode in members:
            info = zipfile.ZipInfo(name, (2026, 1, 2, 3, 4, 6))
            info.compress_type = compression
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)
    return out.getvalue()


def zips():
    import warnings
    warnings.simplefilter("ignore")  # the duplicate member below is on purpose
    put("unzip", "plain", zip_of([("launcher/veyra2-launcher", b"\x7fELF" + b"x" * 40, 0o100755),
                                  ("launcher/_internal/libveyra2.so", b"lib" * 50, 0o100644),
                                  ("launcher/assets/", b"", 0o040755)]))
    put("unzip", "stored", zip_of([("a.txt", b"hello", None), ("b/c.txt", b"world", None)], zipfile.ZIP_STORED))
    put("unzip", "escaping_names", zip_of([("../outside.txt", b"no", None), ("/abs/path.txt", b"no", None),
                                           ("C:\\win\\drive.txt", b"no", None), ("a/../../b.txt", b"no", None),
                                           ("./.././c.txt", b"no", None)]))
    put("unzip", "symlink", zip_of([("link", b"../../etc/passwd", 0o120777), ("after.txt", b"x", None)]))
    put("unzip", "same_name_twice", zip_of([("dup.txt", b"first", None), ("dup.txt", b"second", None),
                                            ("dup.txt/inner", b"third", None)]))
    put("unzip", "truncated", zip_of([("big.bin", bytes(range(256)) * 64, None)])[:300])
    put("unzip", "empty_archive", zip_of([]))


# ---- JSON documents ----

def feeds():
    # First byte: feed and screen flags (see feeds_fuzz.cpp); second: carousel and pages.
    news = [{"tag": "update", "data": "10/10/2026", "titulo": "Novo mundo", "texto": "Linha um.\n\nLinha dois " * 20},
            {"titulo": 5, "texto": ["x"]}, "not an object", {"tag": "evento", "titulo": "\u00e9\u4e2d\U0001F3AE"}]
    highlights = [{"tag": "evento", "titulo": "Cerco", "texto": "S\u00e1bado", "img": "http://127.0.0.1:9/a.png"},
                  {"titulo": "x" * 600}, None]
    streams = [{"display": "Ana", "title": "Ca\u00e7ada", "viewers": 1234567, "boost": True, "boost_mult": 3},
               {"login": "bruno", "viewers": "12.5", "boost": "yes", "boost_mult": "99999999999"},
               {"viewers": [1], "boost_mult": -1e300}, 7]
    videos = [{"titulo": "Guia", "canal": "Veyra 2", "dur": 754, "data": "ontem", "thumb": "http://127.0.0.1:9/t.jpg"},
              {"title": "\t\ntabs", "dur": 7.5}, {"dur": ""}]
    online = {"mundos": [{"nome": "Open", "tipo": "Open PvP", "online": 812, "up": True},
                         {"nome": "Hard", "online": "301", "up": False}, {"online": 1e308}], "total": 1113}
    put("feeds", "news_article", b"\x30\x00" + json.dumps(news).encode())
    put("feeds", "highlights", b"\x01\x03" + json.dumps(highlights).encode())
    put("feeds", "streams_paged", b"\x22\x08" + json.dumps(streams * 3).encode())
    put("feeds", "videos_paged", b"\x03\x20" + json.dumps(videos * 4).encode())
    put("feeds", "world_status_list_open", b"\x2c\x00" + json.dumps(online).encode())
    put("feeds", "wrong_type", b"\x04\x00" + b"[1, 2]")


def update_replies():
    put("update_reply", "files", json.dumps({"url": "http://127.0.0.1:9/client/", "files": {
        "bin/game.exe": "1a2b3c", "/data/pack.bin": "0", "maps/a b.map": 5, "../escape": "ff",
        "a\\b": "1", "c:d": "2", "./x": "3", "dup": "4", "dup": "5"}}))
    put("update_reply", "error", '{"error": "maintenance", "files": {"a": "1"}}')
    put("update_reply", "files_not_object", '{"url": 5, "files": ["a", "b"]}')
    put("update_reply", "empty_values", '{"error": 0, "url": "", "files": {}}')
    put("update_reply", "not_object", '[{"files": {"a": "1"}}]')

    put("verify_cache", "entries", json.dumps({"bin/game.exe": [123, 1760000000123456789, "1a2b3c"],
                                               "data/pack.bin": [0, -5, "0"], "bad1": [1.5, 2, "x"],
                                               "bad2": ["1", 2, "x"], "bad3": [1, 2], "bad4": [1, 2, 3],
                                               "huge": [1.8446744073709552e19, 9.3e18, "x"]}))
    put("verify_cache", "not_object", "[1, 2, 3]")
    put("verify_cache", "empty", "")
    put("verify_cache", "invalid_utf8", b'{"a\xff": [1, 2, "x"]}')

    put("marker", "normal", '{"target": "2026-10-11.2", "attempts": 2}')
    put("marker", "odd_types", '{"target": 7, "attempts": "3"}')
    put("marker", "big_attempts", '{"target": "v", "attempts": 1e300}')
    put("marker", "negative_fraction", '{"target": "\\u00e9", "attempts": -2.5}')
    put("marker", "not_json", "attempts=2")
    put("marker", "empty", "")


def local_paths():
    for name, rel in [("plain", "bin/game.exe"), ("leading_slashes", "//data//pack.bin"), ("dotdot", "a/../../b"),
                      ("dot", "./a"), ("backslash", "a\\..\\b"), ("drive", "C:/x"), ("nul", "a\0b"),
                      ("trailing_slash", "dir/"), ("unicode", "mapas/\u00e1rea.map"), ("only_slash", "/")]:
        put("local_path", name, rel)


def json_texts():
    for name, text in [("object", '{"a": [1, 2.5e-3, -0, true, false, null], "b": {"c": "\\u00e9\\ud83c\\udfae"}}'),
                       ("deep", "[" * 300 + "]" * 300), ("escapes", '"\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000"'),
                       ("numbers", "[1e308, -1e-308, 123456789012345678901234567890, 0.0]"),
                       ("repeated", '{"k": 1, "k": 2}'), ("trailing_comma", "[1,]"), ("lone_surrogate", '"\\ud800"'),
                       # found by fuzzing: a whole double past 2^64 was written as digits alone
                       ("big_whole_number", "[6723290,99999999992999993055.00]")]:
        put("json", name, text)


def envelopes():
    # First byte even: the body as fetched; odd: the rest is a manifest signed with the test key.
    manifest = {"cliente": {"files": {"bin/game.exe": "sha256hex"}}, "launcher": {"version": "2026-10-11.1"}}
    put("envelope", "signed_manifest", b"\x01" + json.dumps(manifest).encode())
    put("envelope", "signed_no_cliente", b"\x01" + b'{"launcher": {}}')
    put("envelope", "signed_non_ascii", b"\x01" + '{"cliente": {"a": "\u00e9"}}'.encode())
    put("envelope", "signed_not_json", b"\x01" + b"cliente")
    put("envelope", "body_bad_signature", b"\x00" + json.dumps({"manifesto": "eyJjbGllbnRlIjoge319", "sig": "A" * 86 + "=="}).encode())
    put("envelope", "body_bad_base64", b"\x00" + b'{"manifesto": "%%%", "sig": 5}')
    put("envelope", "body_not_object", b"\x00" + b'["manifesto", "sig"]')
    # Bit 1 of the first byte: a serie of 5 is kept before the input.
    put("envelope", "signed_serie_first", b"\x01" + b'{"serie": 7, "cliente": {}}')
    put("envelope", "signed_serie_higher", b"\x03" + b'{"serie": 6, "expira": "2026-01-01T00:00:00Z", "cliente": {}}')
    put("envelope", "signed_serie_equal", b"\x03" + b'{"serie": 5, "cliente": {}}')
    put("envelope", "signed_serie_lower", b"\x03" + b'{"serie": 4, "cliente": {}}')
    put("envelope", "signed_serie_missing", b"\x03" + b'{"cliente": {}}')
    put("envelope", "signed_serie_fraction", b"\x01" + b'{"serie": 2.5, "cliente": {}}')
    put("envelope", "signed_serie_past_2_53", b"\x01" + b'{"serie": 9007199254740992, "cliente": {}}')
    put("envelope", "signed_expired", b"\x01" + b'{"expira": "2025-12-05T05:46:39Z", "cliente": {}}')
    put("envelope", "signed_expired_inside_tolerance", b"\x01" + b'{"expira": "2025-12-05T02:46:40-03:00", "cliente": {}}')
    put("envelope", "signed_expira_without_zone", b"\x01" + b'{"expira": "2026-01-01T00:00:00", "cliente": {}}')


def ed25519_seeds():
    # Even first byte: key 32, signature 64, message. Odd: seed 32, XOR mask 96, message.
    identity = b"\x01" + b"\x00" * 31
    put("ed25519", "signed_untouched", b"\x01" + bytes(range(32)) + b"\x00" * 96 + b"message")
    put("ed25519", "signed_bit_flipped_sig", b"\x01" + bytes(range(32)) + b"\x00" * 32 + b"\x01" + b"\x00" * 63 + b"m")
    put("ed25519", "signed_s_top_bits", b"\x03" + bytes(range(32)) + b"\x00" * 95 + b"\x10" + b"m")
    put("ed25519", "small_order_identity", b"\x00" + identity + identity + b"\x00" * 32 + b"any message")
    put("ed25519", "identity_sign_bit", b"\x00" + b"\x01" + b"\x00" * 30 + b"\x80" + identity + b"\x00" * 32 + b"x")
    put("ed25519", "key_y_not_below_p", b"\x00" + b"\xee" + b"\xff" * 30 + b"\x7f" + identity + b"\x00" * 32 + b"x")
    put("ed25519", "zeros", b"\x00" * 97)


def main():
    images()
    zips()
    feeds()
    update_replies()
    local_paths()
    json_texts()
    envelopes()
    ed25519_seeds()


if __name__ == "__main__":
    main()
