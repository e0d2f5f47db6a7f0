"""Screenshots of an X server's root window as PNG files.

The explorer takes a screenshot after every action. ImageMagick's `import`
spends most of a second of processor time on each (starting, loading its
libraries and compressing hard); here one helper process per run reads the
root window through Xlib and writes a PNG with light compression, in a few
hundredths of a second. The helper is a process of its own, so that an X
error or a server gone away ends only it; when it fails (or the server's
visual is one it does not know) the caller falls back to `import`.

usage: python3 shots.py DISPLAY PATH   (one shot; exit code 0 when written)
       python3 shots.py --serve DISPLAY (a path a line on standard input,
                                         "ok" or "fail" a line back)
"""
import ctypes
import os
import select
import struct
import subprocess
import sys
import time
import zlib

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF
LSB_FIRST = 0


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


def png_bytes(width, height, rgb):
    """A PNG of `rgb` (width * height * 3 bytes, rows top to bottom)."""
    stride = width * 3
    raw = b"".join(b"\x00" + rgb[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 1))
            + chunk(b"IEND", b""))


def grab(display_name):
    """(width, height, rgb bytes) of the root window, or None."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        return None
    try:
        root = x11.XDefaultRootWindow(display)
        parent = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not x11.XGetGeometry(display, root, ctypes.byref(parent), ctypes.byref(x), ctypes.byref(y),
                                ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        image = x11.XGetImage(display, root, 0, 0, w.value, h.value, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            im = image.contents
            if (im.bits_per_pixel != 32 or im.byte_order != LSB_FIRST or im.red_mask != 0xFF0000
                    or im.green_mask != 0xFF00 or im.blue_mask != 0xFF):
                return None
            width, height, line = im.width, im.height, im.bytes_per_line
            data = ctypes.string_at(im.data, line * height)
        finally:
            x11.XDestroyImage(image)
    finally:
        x11.XCloseDisplay(display)
    if line != width * 4:
        data = b"".join(data[y * line:y * line + width * 4] for y in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    return width, height, bytes(rgb)


def write_shot(display_name, path):
    shot = grab(display_name)
    if shot is None:
        return False
    with open(path, "wb") as out:
        out.write(png_bytes(*shot))
    return True


def serve(display_name):
    for line in sys.stdin:
        path = line.rstrip("\n")
        if path:
            print("ok" if write_shot(display_name, path) else "fail", flush=True)
    return 0


class Shooter:
    """The helper of one run. take() is False when the shot was not written
    (the helper failed, and is not asked again): the caller takes it
    another way."""

    def __init__(self, display_name, started=None):
        self.display_name = display_name
        self.started = started  # called with the helper's process id
        self.proc = None
        self.broken = False

    def take(self, path, timeout=60):
        if self.broken:
            return False
        try:
            if self.proc is None:
                self.proc = subprocess.Popen(
                    [sys.executable, os.path.abspath(__file__), "--serve", self.display_name],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                    env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, close_fds=True)
                if self.started:
                    self.started(self.proc.pid)
            self.proc.stdin.write(path + "\n")
            self.proc.stdin.flush()
            end = time.monotonic() + timeout
            while time.monotonic() < end:
                ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, end - time.monotonic()))
                if ready:
                    if self.proc.stdout.readline().strip() == "ok":
                        return True
                    break
        except (OSError, ValueError):
            pass
        self.close()
        self.broken = True
        return False

    def close(self):
        if self.proc is None:
            return
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc = None


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--serve":
        return serve(sys.argv[2])
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    return 0 if write_shot(sys.argv[1], sys.argv[2]) else 1


if __name__ == "__main__":
    sys.exit(main())
