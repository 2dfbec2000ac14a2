#!/usr/bin/env python3
"""Writes the promotion pictures of the player service's seed folder: flat low-poly style cards
(diagonal two-tone gradient with a bold emblem), PNG via zlib only. Output is committed."""
import os, struct, sys, zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "PlayerService", "seed", "content")

GAMES = {  # name stem -> (top colour, bottom colour, emblem colour, emblem kind)
    "OrvaneRacer": ((242, 120, 48), (120, 30, 20), (255, 236, 180), "chevron"),
    "SkyFortress": ((80, 160, 230), (20, 40, 110), (240, 248, 255), "tower"),
    "DeepMiner": ((150, 110, 70), (40, 28, 20), (255, 210, 80), "diamond"),
}

def png(w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))

def emblem(kind, u, v):  # u, v in [-1, 1]
    if kind == "chevron":
        return abs(v - abs(u) * 0.8 + 0.2) < 0.18 and abs(u) < 0.7
    if kind == "tower":
        return (abs(u) < 0.22 and -0.6 < v < 0.7) or (abs(u) < 0.45 and 0.45 < v < 0.7) or (abs(u) < 0.4 and -0.75 < v < -0.55 and int((u + 1) * 5) % 2 == 0)
    return abs(u) + abs(v) < 0.6

def card(top, bottom, ink, kind, w, h):
    def pixel(x, y):
        u, v = (2 * x / (w - 1) - 1) * w / h, 2 * y / (h - 1) - 1
        t = min(1.0, max(0.0, (x / w + y / h) / 2))
        base = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
        if emblem(kind, u, v):
            return ink
        if abs(u) + abs(v) < 0.75:  # faint halo ring behind the emblem
            return tuple(min(255, c + 28) for c in base)
        return base
    return png(w, h, pixel)

def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (top, bottom, ink, kind) in GAMES.items():
        for suffix, (w, h) in (("Common", (128, 128)), ("Highly", (256, 144))):
            with open(os.path.join(OUT, f"{name}_{suffix}.png"), "wb") as f:
                f.write(card(top, bottom, ink, kind, w, h))
    return 0

if __name__ == "__main__":
    sys.exit(main())
