"""A throwaway Debian root of the machine's own release, for installing a package the way a user
installs it.  Standard library plus debootstrap; needs root.

The base (debootstrap --variant=minbase, from the mirror that the machine's apt uses) is made
once and kept in a cache folder together with apt's package lists and downloaded packages, so a
second run pays for neither; each run works on a copy of the base that it removes afterwards.
Mounts (proc, the host's /dev/pts, bind mounts) are made in the caller's mount namespace, which
should be a private one (unshare --mount --propagation private): whatever happens, they end with
the process."""

import fcntl
import glob
import os
import shutil
import subprocess
import tempfile
import time

# Bumped when the base's make-up changes, so that an older cached base is made again.
BASE_FORMAT = 1
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def os_release(key):
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            if name == key:
                return value.strip('"')
    raise RuntimeError(f"/etc/os-release has no {key}")


def apt_sources(codename):
    """(URI, suite) pairs of the machine's enabled apt sources with component main, for this
    release and its -updates and -security suites, in the order apt reads them."""
    pairs = []
    files = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in files:
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if words[:1] != ["deb"]:
                    continue
                words = [w for w in words[1:] if not w.startswith("[")]
                if len(words) >= 3 and "main" in words[2:]:
                    pairs.append((words[0], words[1]))
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path, encoding="utf-8") as f:
            stanzas = f.read().split("\n\n")
        for stanza in stanzas:
            fields = {}
            for line in stanza.splitlines():
                if line and not line[0].isspace() and not line.startswith("#") and ":" in line:
                    name, _, value = line.partition(":")
                    fields[name.strip().lower()] = value.split()
            if "deb" in fields.get("types", []) and "main" in fields.get("components", []) \
                    and fields.get("enabled", ["yes"]) != ["no"]:
                pairs += [(uri, suite) for uri in fields.get("uris", [])
                          for suite in fields.get("suites", [])]
    wanted = {codename, codename + "-updates", codename + "-security"}
    pairs = [(uri.rstrip("/"), suite) for uri, suite in pairs if suite in wanted]
    if not any(suite == codename for _, suite in pairs):
        raise RuntimeError(f"apt has no source for {codename} main")
    return list(dict.fromkeys(pairs))


def apt_settings():
    """The machine's apt settings that reaching its mirror may need (proxies, a mirror whose
    Release files are past their date), as apt.conf lines."""
    dump = subprocess.run(["apt-config", "dump"], capture_output=True, text=True).stdout
    keep = ("Acquire::http::Proxy ", "Acquire::https::Proxy ", "Acquire::Check-Valid-Until ",
            "Acquire::Check-Date ")
    return [line for line in dump.splitlines() if line.startswith(keep)]


def proxy_env():
    env = dict(os.environ)
    for line in apt_settings():
        name, _, value = line.partition(" ")
        scheme = name.split("::")[1]
        if name.endswith("::Proxy"):
            env[f"{scheme}_proxy"] = value.strip('";')
    return env


class DebianRoot:
    def __init__(self, cache):
        self.cache = cache
        self.codename = os_release("VERSION_CODENAME")
        self.arch = subprocess.check_output(["dpkg", "--print-architecture"], text=True).strip()
        self.sources = apt_sources(self.codename)
        self.mirror = next(uri for uri, suite in self.sources if suite == self.codename)
        self.base = os.path.join(cache, f"{self.codename}-{self.arch}-minbase")
        self.path = None  # the copy that this run works in
        self.base_seconds = None  # how long making the base took; None when it was cached
        self._mounts = []
        os.makedirs(cache, exist_ok=True)
        # One run at a time uses the cache (apt's lists and packages, the base).
        self._lock = open(os.path.join(cache, "lock"), "w")
        fcntl.flock(self._lock, fcntl.LOCK_EX)

    def _base_key(self):
        return f"{BASE_FORMAT} {self.codename} {self.arch} {self.mirror}\n"

    def prepare(self):
        """Makes the base if the cache has none for this release and mirror, then the copy."""
        stamp = os.path.join(self.base, ".quillon-base")
        try:
            with open(stamp, encoding="utf-8") as f:
                cached = f.read() == self._base_key()
        except OSError:
            cached = False
        if not cached:
            start = time.monotonic()
            self._make_base()
            self.base_seconds = time.monotonic() - start
        runs = os.path.join(self.cache, "runs")
        # Copies left by a run that was killed: their mounts ended with that run's namespace.
        remove_unmounted(runs)
        os.makedirs(runs)
        self.path = tempfile.mkdtemp(prefix="root-", dir=runs)
        subprocess.run(["cp", "-a", "--reflink=auto", self.base + "/.", self.path], check=True)
        self._configure()
        for folder, target in (("archives", "var/cache/apt/archives"),
                               ("lists", "var/lib/apt/lists")):
            os.makedirs(os.path.join(self.cache, folder, "partial"), exist_ok=True)
            self.bind(os.path.join(self.cache, folder), target)
        self._mount(["mount", "-t", "proc", "proc", self.file("proc")], "proc")
        self.bind("/dev/pts", "dev/pts")

    def _make_base(self):
        remove_unmounted(self.base)
        partial = self.base + ".partial"
        remove_unmounted(partial)
        result = subprocess.run(["debootstrap", "--variant=minbase", self.codename, partial,
                                 self.mirror], env=proxy_env(), capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("debootstrap failed:\n" + result.stdout[-3000:] +
                               result.stderr[-3000:])
        # The packages debootstrap fetched; the cache's own folder keeps later downloads.
        for deb in glob.glob(os.path.join(partial, "var/cache/apt/archives/*.deb")):
            os.remove(deb)
        with open(os.path.join(partial, ".quillon-base"), "w", encoding="utf-8") as f:
            f.write(self._base_key())
        os.rename(partial, self.base)

    def _configure(self):
        """The copy's apt sources and settings (the machine's), name service and services."""
        shutil.copyfile("/etc/resolv.conf", self.file("etc/resolv.conf"))
        with open(self.file("etc/apt/sources.list"), "w", encoding="utf-8") as f:
            f.writelines(f"deb {uri} {suite} main\n" for uri, suite in self.sources)
        with open(self.file("etc/apt/apt.conf.d/90quillon-test"), "w", encoding="utf-8") as f:
            f.writelines(line + "\n" for line in apt_settings())
            # A root thrown away after the run needs no sync after each file.
            f.write('Dpkg::Options { "--force-unsafe-io"; };\n')
        # Packages that bring a service do not start it in here.
        with open(self.file("usr/sbin/policy-rc.d"), "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nexit 101\n")
        os.chmod(self.file("usr/sbin/policy-rc.d"), 0o755)

    def file(self, path):
        """A path inside the root, as seen from outside."""
        return os.path.join(self.path, path.lstrip("/"))

    def bind(self, source, target):
        os.makedirs(self.file(target), exist_ok=True)
        self._mount(["mount", "--bind", source, self.file(target)], target)

    def _mount(self, command, target):
        subprocess.run(command, check=True)
        self._mounts.append(self.file(target))

    def command(self, *command, user=None, env=None):
        """argv that runs a command inside the root with a clean environment (plus `env`)."""
        variables = {"PATH": PATH, "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive"}
        variables.update(env or {})
        return (["chroot"] + ([f"--userspec={user}"] if user else []) +
                [self.path, "env", "-i"] + [f"{k}={v}" for k, v in variables.items()] +
                list(command))

    def run(self, *command, user=None, env=None, check=True, **kwargs):
        """Runs a command inside the root; its output is captured unless `stdout` is given."""
        kwargs.setdefault("capture_output", "stdout" not in kwargs)
        result = subprocess.run(self.command(*command, user=user, env=env), text=True, **kwargs)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed ({result.returncode}):\n"
                               f"{result.stdout or ''}{result.stderr or ''}")
        return result

    def remove(self):
        """Unmounts everything and removes the copy; the cache stays."""
        for target in reversed(self._mounts):
            subprocess.run(["umount", "--lazy", target], capture_output=True)
        self._mounts = []
        if self.path:
            remove_unmounted(self.path)
            self.path = None
        self._lock.close()


def remove_unmounted(folder):
    """Removes a folder, unless something is mounted inside it: removing through a bind mount
    would delete the host's files."""
    with open("/proc/self/mountinfo", encoding="utf-8") as f:
        mounted = [line.split()[4] for line in f
                   if line.split()[4].startswith(folder.rstrip("/") + "/")]
    if mounted:
        raise RuntimeError(f"still mounted, {folder} left in place: {mounted}")
    shutil.rmtree(folder, ignore_errors=True)
