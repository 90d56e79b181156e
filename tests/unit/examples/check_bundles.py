#!/usr/bin/python3
"""Checks of the demo bundles, their packer and their host.

    check_bundles.py pack  SOURCE_DIR ZIP_PROBE   archives readable by our reader and Python's, manifest valid
    check_bundles.py host  SOURCE_DIR             the host falls back from a busy port and serves the bundles
    check_bundles.py pages SOURCE_DIR             scripts parse, pages link only to files of their bundle

Exit status 0 passes, 77 skips (a tool is missing), anything else fails.
"""

import html.parser
import json
import os
import posixpath
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zipfile
from pathlib import Path

APPS = {"qelt-sirm-bezel", "qelt-sirm-menu", "qelt-tessik-site"}
METHOD_NAMES = {zipfile.ZIP_DEFLATED: "deflate", zipfile.ZIP_BZIP2: "bzip2", 93: "zstd"}
SKIP = 77

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def bundle_files(app_dir):
    return sorted(p.relative_to(app_dir).as_posix() for p in app_dir.rglob("*")
                  if p.is_file() and not p.name.startswith("."))


def run_packer(source, src, out, base="http://127.0.0.1:9/"):
    done = subprocess.run([str(source / "scripts" / "pack-bundles"), "--src", str(src), "--out", str(out),
                           "--base-url", base], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"pack-bundles failed ({done.returncode}): {done.stderr}")
    return json.loads((out / "init.json").read_text())


def check_manifest(manifest, base):
    check(set(manifest) == {"assetBaseUrls", "versions"}, f"init.json keys: {sorted(manifest)}")
    check(manifest.get("assetBaseUrls") == [base], f"assetBaseUrls: {manifest.get('assetBaseUrls')}")
    versions = manifest.get("versions", {})
    check(set(versions) == APPS, f"apps in init.json: {sorted(versions)}")
    for app, version in versions.items():
        check(isinstance(version, str) and version and "/" not in version and version not in (".", ".."),
              f"{app}: version {version!r} is not one path component")


def check_archive(path, app_dir, settings, probe):
    expected = bundle_files(app_dir)
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        check(sorted(i.filename for i in infos) == expected, f"{path.name}: entries {[i.filename for i in infos]}")
        for info in infos:
            want = {settings["bzip2"]: zipfile.ZIP_BZIP2, settings["zstd"]: 93}.get(info.filename,
                                                                                     zipfile.ZIP_DEFLATED)
            check(info.compress_type == want,
                  f"{app_dir.name}/{info.filename}: method {info.compress_type}, expected {METHOD_NAMES[want]}")
            check(info.flag_bits & 0x0800, f"{app_dir.name}/{info.filename}: UTF-8 name flag missing")
            if info.compress_type != 93:  # Python's zipfile has no Zstandard reader; ours is checked below
                check(archive.read(info) == (app_dir / info.filename).read_bytes(),
                      f"{app_dir.name}/{info.filename}: zipfile read other bytes")

    listed = subprocess.run([probe, str(path)], capture_output=True, text=True)
    check(listed.returncode == 0 and sorted(listed.stdout.split()) == expected,
          f"{path.name}: zip-probe lists {listed.stdout.split()} ({listed.stderr.strip()})")
    for name in expected:
        read = subprocess.run([probe, str(path), name], capture_output=True)
        check(read.returncode == 0 and read.stdout == (app_dir / name).read_bytes(),
              f"{app_dir.name}/{name}: zip-probe read failed or differs ({read.stderr.decode().strip()})")


def check_pack(source, probe):
    src = source / "examples" / "bundles"
    listing = json.loads((src / "bundles.json").read_text())
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        base = "http://127.0.0.1:9/"
        manifest = run_packer(source, src, scratch / "one", base)
        check_manifest(manifest, base)
        for app, version in manifest["versions"].items():
            path = scratch / "one" / app / f"{version}.zip"
            if check(path.is_file(), f"{app}: {path} missing"):
                check_archive(path, src / app, listing[app], probe)

        # Same input, same bytes: otherwise every run would look like a new version to the program.
        again = run_packer(source, src, scratch / "two", base)
        check(again == manifest, "a second pack gave other versions")
        for app, version in manifest["versions"].items():
            name = f"{app}/{version}.zip"
            check((scratch / "one" / name).read_bytes() == (scratch / "two" / name).read_bytes(),
                  f"{name}: a second pack gave other bytes")

        # An edited app gets a new version, the others keep theirs; packing again over the folder leaves
        # only the new bundle of the edited app.
        edited = scratch / "edited"
        shutil.copytree(src, edited)
        with open(edited / "qelt-tessik-site" / "style.css", "a") as out:
            out.write("\n/* edited */\n")
        changed = run_packer(source, edited, scratch / "one", base)
        for app in APPS:
            same = changed["versions"][app] == manifest["versions"][app]
            check(same == (app != "qelt-tessik-site"), f"{app}: version after editing the site: {changed['versions'][app]}")
        check([p.name for p in (scratch / "one" / "qelt-tessik-site").glob("*.zip")]
              == [changed["versions"]["qelt-tessik-site"] + ".zip"], "the superseded site bundle was left behind")

        # A file named for bzip2 or Zstandard that does not exist is refused, not silently deflated.
        listing_path = edited / "bundles.json"
        bad = json.loads(listing_path.read_text())
        bad["qelt-sirm-menu"]["zstd"] = "assets/missing.js"
        listing_path.write_text(json.dumps(bad))
        refused = subprocess.run([str(source / "scripts" / "pack-bundles"), "--src", str(edited),
                                  "--out", str(scratch / "bad"), "--base-url", base], capture_output=True, text=True)
        check(refused.returncode != 0 and "assets/missing.js" in refused.stderr,
              f"a missing zstd file was not refused: {refused.returncode} {refused.stderr}")
        check(not (scratch / "bad" / "init.json").exists(), "a refused pack still wrote init.json")


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting for {what}")


def check_host(source):
    with tempfile.TemporaryDirectory() as scratch, socket.socket() as busy:
        scratch = Path(scratch)
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        busy_port = busy.getsockname()[1]
        port_file = scratch / "port"
        (scratch / "host").mkdir()
        host = subprocess.Popen([str(source / "scripts" / "demo-host"), "--root", str(scratch / "host"),
                                 "--port", str(busy_port), "--port", "0", "--port-file", str(port_file),
                                 "--log", str(scratch / "host.log")])
        try:
            wait_for(lambda: port_file.exists() or host.poll() is not None, 20, "the host's port file")
            check(host.poll() is None, f"the host ended: {(scratch / 'host.log').read_text()}")
            port = int(port_file.read_text())
            check(port != busy_port, "the host reported the busy port")
            base = f"http://127.0.0.1:{port}"
            manifest = run_packer(source, source / "examples" / "bundles", scratch / "host", base)
            served = json.load(urllib.request.urlopen(base + "/init.json", timeout=10))
            check(served == manifest, "the host served another init.json")
            for app, version in manifest["versions"].items():
                body = urllib.request.urlopen(f"{base}/{app}/{version}.zip", timeout=10).read()
                check(body == (scratch / "host" / app / f"{version}.zip").read_bytes(), f"{app}: other bytes served")
            try:
                urllib.request.urlopen(base + "/", timeout=10)
                check(False, "the host listed its folder")
            except urllib.error.HTTPError as error:
                check(error.code == 404, f"folder request answered {error.code}")
        finally:
            host.send_signal(signal.SIGTERM)
            try:
                check(host.wait(timeout=10) == 0, f"the host ended with {host.returncode} on SIGTERM")
            except subprocess.TimeoutExpired:
                host.kill()
                check(False, "the host did not end on SIGTERM")


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.targets.append(value)


def check_pages(source):
    node = shutil.which("node")
    if node is None:
        print("node is missing: scripts not checked")
        return SKIP
    # The demo's apps and the end-to-end fixture site.
    roots = [source / "examples" / "bundles", source / "tests" / "fixtures" / "bundles"]
    with tempfile.TemporaryDirectory() as scratch:
        for root in roots:
            for app in sorted(json.loads((root / "bundles.json").read_text())):
                check_app_pages(node, root / app, Path(scratch))
    menu = set(bundle_files(roots[0] / "qelt-sirm-menu"))
    check({"assets/index.js", "assets/index.css"} <= menu, "the menu bundle lacks assets/index.js or .css")
    return 0


def check_app_pages(node, app_dir, scratch):
    app = app_dir.name
    files = set(bundle_files(app_dir))
    for name in sorted(files):
        path = app_dir / name
        if name.endswith(".js"):
            # The menu script is loaded as a module, the others as classic scripts.
            if app == "qelt-sirm-menu":
                copy = scratch / (app + ".mjs")
                shutil.copyfile(path, copy)
                path = copy
            done = subprocess.run([node, "--check", str(path)], capture_output=True, text=True)
            check(done.returncode == 0, f"{app_dir}/{name} does not parse: {done.stderr.strip()}")
        elif name.endswith(".html"):
            parser = Links()
            parser.feed(path.read_text(encoding="utf-8"))
            for target in parser.targets:
                check_link(app, name, target, files)


def check_link(app, page, target, files):
    """A link inside the bundle must name one of its files; links to other apps and sites are not followed."""
    if target.startswith("#") or ":" in target.split("/")[0]:
        return
    path = target.split("#")[0].split("?")[0]
    if path.startswith("/"):
        prefix = "/" + app + "/"
        if not (path + "/").startswith(prefix):
            return
        path = path[len(prefix):]
    elif path:
        path = posixpath.normpath(posixpath.join(posixpath.dirname(page), path)) + ("/" if path.endswith("/") else "")
    else:
        return  # the page itself, with another query
    if path in ("", "./") or path.endswith("/"):
        path = path.lstrip("./") + "index.html"
    check(path in files, f"{app}/{page}: link {target!r} names no file of the bundle")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    what, source = sys.argv[1], Path(sys.argv[2]).resolve()
    if what == "pack":
        status = check_pack(source, sys.argv[3]) or 0
    elif what == "host":
        status = check_host(source) or 0
    elif what == "pages":
        status = check_pages(source)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else status


if __name__ == "__main__":
    sys.exit(main())
