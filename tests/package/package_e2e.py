#!/usr/bin/env python3
"""The Debian package, built as a packager builds it (tools/package.sh: a clean Release build)
and installed as a user installs it.

- The package: lintian finds no error and no warning; the control fields (name, version,
  architecture, maintainer, section, priority, home page, the description from the
  software-centre file, the libraries from dpkg-shlibdeps plus the fonts and the toolkit's
  platform plugins); its files are exactly what `cmake --install` lays out (manual pages
  compressed) plus the copyright file and the changelog, with the usual owners and modes.
- Installed with `apt-get install ./quillon_*.deb` into a throwaway Debian root of the
  machine's release (debootstrap --variant=minbase, kept in a cache folder with apt's lists and
  downloads so a second run pays for neither): `quillon --version`; a start as an ordinary user
  under a virtual X server (its socket shared into the root) against the simulated ScanTool
  (outside, its fake /dev and /sys folder inside the root) that stores an upload in the user's
  data folder; the maintainer scripts leave udev alone where it does not run and tell it when
  it does; `apt-get remove` leaves no file of the package behind.

    package_e2e.py [--deb FILE --build FOLDER]

Without --deb it runs tools/package.sh first (the package build folder is build-package).  The
installing part needs root and is skipped without it; it runs in a private mount namespace
(unshare) under a private X server.  The cache folder is $QUILLON_PACKAGE_CACHE, by default
/var/cache/quillon/package-test.  Prints the figures of the run: package size, Depends, lintian's
output, time from `apt-get install` to the window's first paint.
"""

import gzip
import io
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import tarfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path[:0] = [HERE, os.path.join(HERE, "..", "support")]
import debian_root  # noqa: E402
import e2e  # noqa: E402
from xwindow import wait_until, windows  # noqa: E402

DEB = None
BUILD = None
APP_ID = "org.quillon.Quillon"
RULE = "/usr/lib/udev/rules.d/60-quillon-scantool.rules"
# The libraries the executable links (dpkg-shlibdeps) and what it loads at run time.
LIBRARY_PACKAGES = {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                    "libqt6printsupport6", "libcurl4", "libudev1", "libpng16-16",
                    "libjpeg62-turbo", "zlib1g"}
RUN_TIME_PACKAGES = {"qt6-qpa-plugins", "qt6-wayland", "fonts-noto-core", "fonts-noto-cjk"}
# Stands in for udev's tool in the root: notes each call and whether the rule is installed then.
FAKE_UDEVADM = f"""#!/bin/sh
if [ -e {RULE} ]; then rule=present; else rule=absent; fi
echo "$* ($rule)" >>/var/log/udevadm-calls
"""


def note(text):
    print("package: " + text, flush=True)


def project_version():
    with open(os.path.join(e2e.ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(quillon VERSION ([0-9.]+)", f.read()).group(1)


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        return re.search(rf"^{name}:[A-Z]+=(.*)$", f.read(), re.M).group(1)


def control():
    text = subprocess.check_output(["dpkg-deb", "-f", DEB], text=True)
    fields, name = {}, None
    for line in text.splitlines():
        if line.startswith(" "):
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def package_names(relations):
    return {re.match(r"\s*([a-z0-9.+-]+)", part).group(1) for part in relations.split(",")}


class PackageContents(unittest.TestCase):
    def test_lintian_finds_no_error_or_warning(self):
        start = time.monotonic()
        result = subprocess.run(["lintian", "--fail-on", "error,warning", DEB],
                                capture_output=True, text=True)
        note(f"lintian ({time.monotonic() - start:.0f} s): "
             + (result.stdout.strip() or "no output"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")

    def test_control_fields(self):
        fields = control()
        version = project_version()
        arch = subprocess.check_output(["dpkg", "--print-architecture"], text=True).strip()
        self.assertEqual(fields["Package"], "quillon")
        self.assertEqual(fields["Version"], version)
        self.assertEqual(fields["Architecture"], arch)
        self.assertEqual(os.path.basename(DEB), f"quillon_{version}_{arch}.deb")
        for field, variable in (("Maintainer", "QUILLON_PACKAGE_MAINTAINER"),
                                ("Section", "QUILLON_PACKAGE_SECTION"),
                                ("Priority", "QUILLON_PACKAGE_PRIORITY"),
                                ("Homepage", "QUILLON_PROJECT_URL")):
            self.assertEqual(fields[field], cache_value(variable), field)
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@]+@[^<>]+>$")

        # Synopsis and extended description come from the software-centre file.
        with open(os.path.join(BUILD, APP_ID + ".metainfo.xml"), encoding="utf-8") as f:
            metainfo = f.read()
        synopsis, _, extended = fields["Description"].partition("\n")
        self.assertEqual(synopsis, re.search(r"<summary>([^<]+)</summary>", metainfo).group(1))
        first = " ".join(re.search(r"<p>([^<]+)</p>", metainfo).group(1).split())
        self.assertTrue(" ".join(extended.split()).startswith(first), extended)
        for item in re.findall(r"<li>([^<]+)</li>", metainfo):
            self.assertIn(" * " + item.split()[0], extended)
        for line in extended.splitlines():
            self.assertLessEqual(len(line), 80, line)
            self.assertEqual(line, line.rstrip(), "trailing blank")

        depends = package_names(fields["Depends"])
        self.assertLessEqual(LIBRARY_PACKAGES | RUN_TIME_PACKAGES, depends, fields["Depends"])
        # dpkg-shlibdeps gives each library the version that has the symbols used.
        self.assertRegex(fields["Depends"], r"libqt6core6 \(>= [0-9.]+\)")
        note(f"{os.path.basename(DEB)}: {os.path.getsize(DEB)} bytes, installed "
             f"{fields['Installed-Size']} KiB")
        note(f"Depends: {fields['Depends']}")
        note(f"Recommends: {fields.get('Recommends', '')}")

    def test_files_are_the_installed_tree_and_the_debian_documents(self):
        scratch = e2e.Scratch("quillon-package-tree-")
        self.addCleanup(scratch.remove)
        subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], check=True,
                       env=dict(os.environ, DESTDIR=scratch.dir), capture_output=True)
        installed = set()
        for folder, _, files in os.walk(scratch.dir):
            for name in files:
                path = "/" + os.path.relpath(os.path.join(folder, name), scratch.dir)
                installed.add(path + ".gz" if path.startswith("/usr/share/man/") else path)
        self.assertIn("/usr/bin/quillon", installed)
        self.assertIn(RULE, installed)

        with tarfile.open(fileobj=self.data_tar()) as data:
            members = {"/" + os.path.normpath(m.name): m for m in data.getmembers()}
            packaged = {name for name, m in members.items() if not m.isdir()}
            documents = {"/usr/share/doc/quillon/copyright", "/usr/share/doc/quillon/changelog.gz"}
            self.assertEqual(packaged, installed | documents)
            for name, member in members.items():
                self.assertEqual((member.uname, member.gname), ("root", "root"), name)
                executable = member.isdir() or name.startswith("/usr/bin/")
                self.assertEqual(stat.S_IMODE(member.mode), 0o755 if executable else 0o644, name)
            # Every program has its manual page.
            for name in packaged:
                if name.startswith("/usr/bin/"):
                    self.assertIn(f"/usr/share/man/man1/{os.path.basename(name)}.1.gz", packaged)
            copyright_text = data.extractfile("./usr/share/doc/quillon/copyright").read().decode()
            changelog = gzip.decompress(
                data.extractfile("./usr/share/doc/quillon/changelog.gz").read()).decode()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"(?m)^Files: \*$")
        self.assertTrue(changelog.startswith(f"quillon ({project_version()}) "), changelog)

    def data_tar(self):
        return io.BytesIO(subprocess.run(["dpkg-deb", "--fsys-tarfile", DEB], check=True,
                                         capture_output=True).stdout)


@unittest.skipUnless(os.geteuid() == 0, "installing into a Debian root needs root")
class InstalledInDebianRoot(unittest.TestCase):
    def setUp(self):
        cache = os.environ.get("QUILLON_PACKAGE_CACHE", "/var/cache/quillon/package-test")
        self.root = debian_root.DebianRoot(cache)
        self.addCleanup(self.root.remove)
        self.root.prepare()
        note("Debian root: " + (f"made with debootstrap in {self.root.base_seconds:.0f} s"
                                if self.root.base_seconds is not None else "from the cache")
             + f" ({self.root.codename}, {self.root.mirror})")
        # The private X server of this run, shared into the root by its socket.
        self.root.bind("/tmp/.X11-unix", "/tmp/.X11-unix")
        self.deb = "/tmp/" + os.path.basename(DEB)
        with open(DEB, "rb") as source, open(self.root.file(self.deb), "wb") as target:
            target.write(source.read())
        # Where udev's package puts it: apt runs dpkg with a PATH without /usr/local.
        fake = self.root.file("/usr/sbin/udevadm")
        self.assertFalse(os.path.exists(fake), "udev is installed in the Debian root")
        with open(fake, "w", encoding="utf-8") as f:
            f.write(FAKE_UDEVADM)
        os.chmod(fake, 0o755)

    def udevadm_calls(self):
        try:
            with open(self.root.file("/var/log/udevadm-calls"), encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def apt_get(self, *args):
        start = time.monotonic()
        self.root.run("apt-get", "-y", "-q", *args)
        return time.monotonic() - start

    def test_install_run_and_remove(self):
        root = self.root
        seconds = self.apt_get("update")
        note(f"apt-get update {seconds:.0f} s")
        install_start = time.monotonic_ns()
        seconds = self.apt_get("install", self.deb)
        note(f"apt-get install ./{os.path.basename(DEB)}: {seconds:.1f} s")
        # udevadm is there but udev does not run: the scripts leave it alone.
        self.assertEqual(self.udevadm_calls(), [])

        version = root.run("quillon", "--version", env={"DISPLAY": ""}).stdout
        self.assertEqual(version, f"quillon {project_version()}\n")
        self.assertIn("Usage: quillon", root.run("quillon", "--help").stdout)

        self.start_window_and_receive_an_upload(install_start)

        # udev runs (its control socket is there): told after installing and after removing.
        os.makedirs(root.file("/run/udev"), exist_ok=True)
        control = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        control.bind(root.file("/run/udev/control"))
        self.addCleanup(control.close)
        seconds = self.apt_get("install", "--reinstall", self.deb)
        note(f"apt-get install --reinstall (dependencies present): {seconds:.1f} s")
        told = ["control --reload ({})", "trigger --subsystem-match=tty --action=change ({})"]
        self.assertEqual(self.udevadm_calls(), [t.format("present") for t in told])

        files = root.run("dpkg", "-L", "quillon").stdout.split("\n")
        files = [f for f in files if f and f != "/."]
        seconds = self.apt_get("remove", "quillon")
        note(f"apt-get remove quillon: {seconds:.1f} s")
        self.assertEqual(self.udevadm_calls(),
                         [t.format("present") for t in told] + [t.format("absent") for t in told])
        left = [f for f in files if os.path.lexists(root.file(f))]
        # Folders that stay belong to other packages too; no file of the package stays.
        owners = root.run("dpkg", "-S", *left, check=False).stdout if left else ""
        shared = {line.split(": ", 1)[1] for line in owners.splitlines() if ": " in line}
        self.assertEqual([f for f in left if f not in shared], [])
        for path in left:
            self.assertTrue(os.path.isdir(root.file(path)), path)
        self.apt_get("autoclean")  # the cache keeps only what can still be downloaded

    def start_window_and_receive_an_upload(self, install_start):
        root = self.root
        root.run("useradd", "--create-home", "--uid", "4242", "tester")
        folder = root.file("/srv/sim")
        sim = e2e.Simulator(folder)
        self.addCleanup(sim.stop)
        # What the device rule's uaccess tag does for the user at the seat.
        os.chmod(os.path.realpath(sim.device), 0o666)
        sim.command("upload blocks=3 size=32")
        env = {"HOME": "/home/tester", "USER": "tester", "LOGNAME": "tester",
               "DISPLAY": os.environ["DISPLAY"], "QT_QPA_PLATFORM": "xcb",
               "QUILLON_DEV_DIR": "/srv/sim/dev", "QUILLON_SYSFS_ROOT": "/srv/sim/sys",
               "QUILLON_ONLINE": "0", "QUILLON_REPORT_FIRST_PAINT": "1"}
        output = os.path.join(folder, "quillon.out")
        start = time.monotonic_ns()
        argv = root.command("/usr/bin/quillon", user="tester:tester", env=env)
        program = e2e.Program(argv[0], None, output, args=argv[1:])
        self.addCleanup(program.kill)
        paint = e2e.wait_for(lambda: re.search(r"^first-paint (\d+)$", program.text(), re.M), 30)
        self.assertTrue(paint, program.text())
        painted = int(paint.group(1))
        note(f"start to first paint {(painted - start) / 1e6:.0f} ms; install to first paint "
             f"{(painted - install_start) / 1e9:.1f} s")
        self.assertTrue(wait_until("the window", lambda: windows("^QUILLON$"), 10))

        upload = root.file("/home/tester/.local/share/quillon/quillon.dat")
        self.assertTrue(e2e.wait_for(lambda: os.path.exists(upload), 30), program.text())
        self.assertTrue(e2e.wait_for(lambda: e2e.read_bytes(upload) == e2e.upload_bytes(3, 32),
                                     10), program.text())
        self.assertEqual(os.stat(upload).st_uid, 4242)
        self.assertTrue(os.path.isfile(root.file("/home/tester/.config/quillon/lang.ini")))
        program.signal(signal.SIGTERM)
        self.assertEqual(program.wait(10), 0, program.text())


def build_package():
    global DEB, BUILD
    scratch = e2e.Scratch("quillon-package-")
    start = time.monotonic()
    result = subprocess.run([os.path.join(e2e.ROOT, "tools", "package.sh"), scratch.dir],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit(result.stdout[-20000:] + "\ntools/package.sh failed")
    warnings = len(re.findall(r": warning: ", result.stdout))
    DEB = result.stdout.strip().splitlines()[-1]
    BUILD = os.path.join(e2e.ROOT, "build-package")
    note(f"tools/package.sh {time.monotonic() - start:.0f} s, {warnings} compiler warnings")
    return scratch


def main():
    global DEB, BUILD
    args = sys.argv[1:]
    if os.geteuid() == 0 and not os.environ.get("QUILLON_PACKAGE_NAMESPACE"):
        # Mounts end with this namespace, whatever happens; the X server ends with the script.
        env = dict(os.environ, QUILLON_PACKAGE_NAMESPACE="1")
        xvfb = os.path.join(HERE, "..", "support", "xvfb.sh")
        os.execvpe("unshare", ["unshare", "--mount", "--propagation", "private", "bash", xvfb,
                               sys.executable, "-B", os.path.abspath(__file__), *args], env)
    scratch = None
    if "--deb" in args:
        DEB = os.path.abspath(args[args.index("--deb") + 1])
        BUILD = os.path.abspath(args[args.index("--build") + 1])
    else:
        scratch = build_package()
    # The package's own checks first: they are quick, and tell most when something is wrong.
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case)
                               for case in (PackageContents, InstalledInDebianRoot))
    try:
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        if scratch:
            scratch.remove()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
