#!/usr/bin/python3
"""Builds the Debian package with cpack and checks what it holds.

    check_deb.py --build BUILD_DIR --out OUT_DIR

The package must name itself, its version and its libraries (so that apt installs what the program needs),
and hold the program, its desktop entry and the icons at the sizes their folders promise.
"""

import argparse
import configparser
import shutil
import struct
import subprocess
import sys
from pathlib import Path

ICONS = {"32x32": 32, "128x128": 128, "128x128@2": 256}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    expect(done.returncode == 0, f"{' '.join(map(str, command))} failed: {done.stderr.strip() or done.stdout.strip()}")
    return done.stdout


def png_size(path):
    data = path.read_bytes()
    expect(data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", f"{path} is not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    expect(depth == 8 and colour == 6, f"{path}: not 8-bit RGBA")
    return width, height


def check(build, out):
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    run("cpack", "-G", "DEB", "--config", str(build / "CPackConfig.cmake"), "-B", str(out))
    packages = list(out.glob("*.deb"))
    expect(len(packages) == 1, f"cpack made {[p.name for p in packages]}")
    package = packages[0]
    architecture = run("dpkg", "--print-architecture").strip()
    expect(package.name == f"qelt-sirm_0.84.0_{architecture}.deb", f"package file name {package.name}")

    fields = {}
    for line in run("dpkg-deb", "-f", str(package)).splitlines():
        if ":" in line and not line.startswith(" "):
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    expect(fields.get("Package") == "qelt-sirm", f"Package: {fields.get('Package')}")
    expect(fields.get("Version") == "0.84.0", f"Version: {fields.get('Version')}")
    expect(fields.get("Architecture") == architecture, f"Architecture: {fields.get('Architecture')}")
    expect(fields.get("Maintainer"), "no Maintainer")
    expect(";" not in fields.get("Description", ";"), f"Description: {fields.get('Description')}")
    depends = [d.strip().split(" ")[0] for d in fields.get("Depends", "").split(",")]
    for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libsodium23", "libzstd1"):
        expect(library in depends, f"Depends lacks {library}: {fields.get('Depends')}")

    listing = run("dpkg-deb", "-c", str(package))
    entries = {line.split()[-1]: line.split()[0] for line in listing.splitlines() if line.strip()}
    wanted = ["./usr/bin/qelt-sirm", "./usr/share/applications/qelt-sirm.desktop"]
    wanted += [f"./usr/share/icons/hicolor/{folder}/apps/qelt-sirm.png" for folder in ICONS]
    for path in wanted:
        expect(path in entries, f"the package lacks {path}; it holds {sorted(entries)}")
    expect(entries["./usr/bin/qelt-sirm"] == "-rwxr-xr-x", f"program mode {entries['./usr/bin/qelt-sirm']}")
    strays = [p for p, mode in entries.items() if not mode.startswith("d") and p not in wanted]
    expect(not strays, f"files the package should not hold: {strays}")

    root = out / "root"
    run("dpkg-deb", "-x", str(package), str(root))
    for folder, pixels in ICONS.items():
        icon = root / f"usr/share/icons/hicolor/{folder}/apps/qelt-sirm.png"
        expect(png_size(icon) == (pixels, pixels), f"{icon}: {png_size(icon)}, expected {pixels} x {pixels}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(root / "usr/share/applications/qelt-sirm.desktop")
    desktop = entry["Desktop Entry"]
    expect(desktop.get("Type") == "Application" and desktop.get("Name") == "QELT Sirm", f"entry: {dict(desktop)}")
    expect((root / "usr/bin" / desktop.get("Exec", "")).is_file(), f"Exec={desktop.get('Exec')} is not in /usr/bin")
    expect(desktop.get("Icon") == "qelt-sirm", f"Icon={desktop.get('Icon')}")
    print(f"check_deb: {package.name} holds the program, its desktop entry and {len(ICONS)} icons")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--out", type=Path, required=True)
    args = parser.parse_args()
    try:
        check(args.build.resolve(), args.out.resolve())
    except Failure as failure:
        print(f"check_deb: FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
