"""Hostile images against the real program: headers that declare huge images, vector images,
huge files and huge results are refused with a clear error, and a long decode leaves the window
answering other calls."""

import os
import struct
import zlib

from harness import SERVICE, js, page
from program import Program

SIDE = 4096  # a large accepted image: 64 MiB of RGBA, too many pixels for image.rgba


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_large_png(path):
    """A SIDE x SIDE RGBA PNG, all transparent, in a file of less than 100 KiB: each row with the
    Paeth filter, the slowest to undo, so that decoding takes the host most of a second."""
    compressor = zlib.compressobj(1)
    row = b"\x04" + bytes(SIDE * 4)
    parts = [compressor.compress(row) for _ in range(SIDE)]
    parts.append(compressor.flush())
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, 8, 6, 0, 0, 0)))
        out.write(png_chunk(b"IDAT", b"".join(parts)))
        out.write(png_chunk(b"IEND", b""))


# The 69-byte PNG and the 35-byte GIF that declare 65535 x 65535 pixels, and a 478-byte SVG of
# 8192 x 8192 with four blurs.
HOSTILE_PNG = list(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 65535, 65535,
                                                                          8, 6, 0, 0, 0)) +
                   png_chunk(b"IDAT", b"\x78\x9c\x03\x00\x00\x00\x00\x01") + png_chunk(b"IEND", b""))
HOSTILE_GIF = list(b"GIF89a\xff\xff\xff\xff\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                   b",\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00;")
BLUR = "<filter id='b%d'><feGaussianBlur stdDeviation='300'/></filter>"
HOSTILE_SVG = ("<svg xmlns='http://www.w3.org/2000/svg' width='8192' height='8192'>" +
               "".join(BLUR % i for i in range(4)) +
               "".join("<rect width='8192' height='8192' filter='url(#b%d)'/>" % i
                       for i in range(4)) + "</svg>")

IMAGES = """
const image = window.__TAVREL__.image;
const timed = async (promise) => {
  const start = performance.now();
  const outcome = await e2e.within(promise, 20000);
  return Object.assign(outcome, {ms: Math.round(performance.now() - start)});
};
const refused = {
  png: await timed(image.fromBytes(%(png)s)),
  gif: await timed(image.fromBytes(%(gif)s)),
  svg: await timed(image.fromBytes(new TextEncoder().encode(%(svg)s))),
  hugeFile: await timed(image.fromPath(%(huge_file)s)),
};

// A long decode, with the window answering other calls meanwhile.
let decoding = true;
const decode = timed(image.fromPath(%(large_png)s)).finally(() => { decoding = false; });
// The pings go from later tasks, one at a time.
await new Promise((resolve) => setTimeout(resolve, 0));
const pings = [];
while (decoding) {
  const start = performance.now();
  await window.__TAVREL__.app.getVersion();
  if (decoding) pings.push(performance.now() - start);
}
const decoded = await decode;
const large = decoded.ok ? {
  size: await e2e.call('plugin:image|size', {rid: decoded.value}),
  rgba: await timed(image.rgba(decoded.value)),
} : {};
e2e.report('images', {refused, decoded, large, pings: pings.length,
                      slowestPing: Math.round(Math.max(0, ...pings)),
                      after: await e2e.call('plugin:app|version')});
"""


def test_hostile_images_are_refused_while_the_window_answers(env):
    large_png = os.path.join(env.temp, "large.png")
    write_large_png(large_png)
    huge_file = os.path.join(env.temp, "huge.png")
    with open(huge_file, "wb") as out:
        out.truncate(1 << 30)  # sparse: 1 GiB that costs nothing to make
    env.service.route(SERVICE, page(script=IMAGES % {
        "png": js(HOSTILE_PNG), "gif": js(HOSTILE_GIF), "svg": js(HOSTILE_SVG),
        "huge_file": js(huge_file), "large_png": js(large_png)}))
    with Program(env) as run:
        report = env.service.wait_report("images", timeout=60)
        refused = report["refused"]
        too_large = "the image is too large: 65535x65535 pixels, at most 67108864 are decoded"
        expected = {
            "png": too_large,
            "gif": too_large,
            "svg": "vector images (SVG) are not supported: only PNG, JPEG, GIF, BMP and ICO "
                   "images are decoded",
            "hugeFile": f"cannot read the image `{huge_file}`: the file holds 1073741824 bytes, "
                        "more than the 67108864 an image file may hold",
        }
        for name, error in expected.items():
            got = refused[name]
            assert (got["settled"], got["ok"], got.get("error")) == (True, False, error), \
                (name, got)
            # Refused from the header or the file's size, before anything is decoded or read
            # (the host used to take minutes and gigabytes over these).
            assert got["ms"] < 10000, (name, got)

        decoded = report["decoded"]
        assert decoded["settled"] and decoded["ok"], decoded
        # The window kept answering while the image was decoded on another thread (with the
        # decoding on the window's thread, no call is answered until it ends).
        assert report["pings"] >= 3, report
        assert report["slowestPing"] < decoded["ms"] / 2, report
        large = report["large"]
        assert large["size"] == {"ok": True, "value": {"width": SIDE, "height": SIDE}}, large
        rgba = large["rgba"]
        assert (rgba["settled"], rgba["ok"], rgba.get("error")) == (
            True, False, "the image is too large to send: 4096x4096 pixels, at most 2097152 "
                         "are sent"), rgba
        assert rgba["ms"] < 10000, rgba
        assert report["after"]["ok"] is True, report
        assert run.close() == 0


# The calls of one task travel to the host together, yet a fast one is answered without waiting
# for a long decode sent beside it.
SAME_TASK = """
const start = performance.now();
const settled = {};
const note = (name) => () => { settled[name] = Math.round(performance.now() - start); };
const decode = window.__TAVREL__.image.fromPath(%(large_png)s);
const version = window.__TAVREL__.app.getVersion();
decode.then(note('decode'), note('decode'));
version.then(note('version'), note('version'));
const decoded = await e2e.within(decode, 20000);
e2e.report('same-task', {settled, decoded, version: await version});
"""


def test_a_fast_call_is_answered_before_a_slow_one_of_the_same_task(env):
    large_png = os.path.join(env.temp, "large.png")
    write_large_png(large_png)
    env.service.route(SERVICE, page(script=SAME_TASK % {"large_png": js(large_png)}))
    with Program(env) as run:
        report = env.service.wait_report("same-task", timeout=60)
        assert report["decoded"]["ok"] and report["version"] == "0.1.1", report
        settled = report["settled"]
        # Sent in one message, answered apart: the version while the decode still runs.
        assert settled["version"] < settled["decode"] / 2, settled
        assert run.close() == 0
