#!/usr/bin/env python3
"""quillon-cli end to end: every command against the simulated ScanTool (a pseudo-terminal with a
fake USB entry) and the test update server on 127.0.0.1, its output as a user or a script reads
it (JSON parsed with the json module), and its exit status, the failing ones included.

  cli_e2e.py <quillon-cli> [unittest arguments]
"""
import hashlib
import json
import os
import pty
import shutil
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from e2e import ROOT, Scratch, Simulator, wait_for  # noqa: E402

CLI = None  # set from the command line
SERVER = os.path.join(ROOT, "tools", "update_server.py")
FIRMWARE_BLOCK = 0x0403
DEVICE_INFO = 0x0103
ROM = bytes((i * 7 + 3) & 0xFF for i in range(40 * 512 + 100))  # 41 blocks of 512
FLASH = bytes((i * 13 + 1) & 0xFF for i in range(6 * 512))


def read(path, mode="rb"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


class UpdateServer:
    """tools/update_server.py with its images in `folder`, steered over stdin."""

    def __init__(self, folder, *args):
        self.images = os.path.join(folder, "images")
        os.makedirs(self.images, exist_ok=True)
        for name, data in (("a.rom", ROM), ("b.fls", FLASH)):
            with open(os.path.join(self.images, name), "wb") as f:
                f.write(data)
        self.proc = subprocess.Popen(
            [sys.executable, "-B", SERVER, "--images", self.images,
             "--log", os.path.join(folder, "requests.jsonl"), *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        ready = self.proc.stdout.readline().split()
        if not ready or ready[0] != "READY":
            raise RuntimeError(f"the update server did not start: {ready}")
        self.host = f"127.0.0.1:{ready[1]}"

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        answer = self.proc.stdout.readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError(f"{line}: {answer}")

    def stop(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
        self.proc.stdout.close()


class Result:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out, err

    def json(self):
        return json.loads(self.out)


class CliTest(unittest.TestCase):
    """One simulated ScanTool and the update server, in a scratch folder of the test's own."""

    sim_args = ("--adopt-versions",)
    server_args = ()

    def setUp(self):
        self.scratch = Scratch("quillon-cli-e2e-")
        self.tmp = self.scratch.path("tmp")
        os.makedirs(self.tmp)
        self.sim = Simulator(self.scratch.dir, *self.sim_args)
        self.server = UpdateServer(self.scratch.dir, *self.server_args)
        self.server.command("offer key=default rom=1.0.3:a.rom flash=2.0.1:b.fls")
        self.env = dict(os.environ)
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE", "NO_COLOR"):
            self.env.pop(name, None)
        self.env.update(self.sim.env())
        self.env.update({"QUILLON_UPDATE_HOST": self.server.host, "QUILLON_ONLINE": "1",
                         "TMPDIR": self.tmp, "LANG": "C", "HOME": self.scratch.path("home"),
                         "XDG_CONFIG_HOME": self.scratch.path("config"),
                         "XDG_DATA_HOME": self.scratch.path("data")})

    def tearDown(self):
        self.sim.stop()
        self.server.stop()
        self.scratch.remove()

    def cli(self, *args, env=None, timeout=60, exe=None):
        run_env = dict(self.env)
        run_env.update(env or {})
        proc = subprocess.run([exe or CLI, *args], env=run_env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        return Result(proc.returncode, proc.stdout.decode("utf-8"), proc.stderr.decode("utf-8"))

    def start(self, *args, stdin=subprocess.DEVNULL):
        return subprocess.Popen([CLI, *args], env=self.env, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def burned(self, name):
        path = os.path.join(self.scratch.dir, "images", name)
        return read(path) if os.path.exists(path) else None


class Usage(CliTest):
    def test_version_help_and_usage_errors(self):
        r = self.cli("--version")
        self.assertEqual(r.code, 0)
        self.assertTrue(r.out.startswith("quillon-cli "), r.out)
        for command in ("devices", "info", "check", "upgrade", "burn", "id", "receive-upload",
                        "capture", "dtc"):
            r = self.cli(command, "--help")
            self.assertEqual(r.code, 0, command)
            self.assertIn("--port", r.out, command)
        for args in (("frobnicate",), (), ("burn", "kernel", "x.bin"), ("info", "--lang", "xx"),
                     ("capture", "--duration", "-1"), ("dtc",)):
            self.assertEqual(self.cli(*args).code, 2, args)

    def test_upgrade_refuses_without_yes_when_nobody_can_be_asked(self):
        r = self.cli("upgrade")
        self.assertEqual(r.code, 2)
        self.assertIn("add --yes", r.err)
        self.assertEqual(self.sim.received(DEVICE_INFO), 0)

    def test_refusals_after_parsing_print_the_document_in_json_mode(self):
        # A script reading the document gets one, not an empty standard output; the terminal
        # gets no control character of the arguments.
        for args, in_document, on_terminal in (
                (("upgrade", "--json"), "add --yes", "add --yes"),
                (("info", "--json", "--lang", "xx\x1b[2J"), "no language 'xx\x1b[2J'",
                 "no language 'xx\ufffd[2J'")):
            r = self.cli(*args)
            self.assertEqual(r.code, 2, args)
            doc = r.json()
            self.assertEqual((doc["ok"], len(doc["messages"])), (False, 1), args)
            self.assertIn(in_document, doc["messages"][0])
            self.assertIn(on_terminal, r.err)


class Devices(CliTest):
    def test_one_scantool_listed_and_info_as_json(self):
        r = self.cli("devices", "--json")
        self.assertEqual(r.code, 0, r.err)
        (device,) = r.json()["devices"]
        self.assertEqual(device["node"], self.sim.device)
        self.assertEqual((device["com"], device["serial"], device["product"], device["access"]),
                         (1, "SIM0001", "ScanTool", "ok"))
        self.assertIn(f"{self.sim.device}  COM1  SIM0001  ScanTool  ok",
                      self.cli("devices").out)

        doc = self.cli("info", "--json").json()
        self.assertTrue(doc["ok"])
        self.assertEqual((doc["type"], doc["subtype"], doc["rom_version"], doc["flash_version"],
                          doc["rom_block_size"], doc["flash_block_size"]),
                         ("KV100", "STD", "1.0.0", "1.0.0", 512, 512))
        r = self.cli("info")
        self.assertEqual(r.code, 0)
        self.assertIn("ROM block size:    512", r.out)

    def test_a_held_port_is_busy_with_the_holders_name(self):
        holder = self.start("receive-upload", "--out", self.scratch.path("x.dat"))
        try:
            self.assertTrue(wait_for(lambda: self.sim.received(0x0104) > 0, 10))
            r = self.cli("devices", "--json")
            self.assertEqual(r.code, 3)
            (device,) = r.json()["devices"]
            self.assertEqual(device["access"], "busy")
            self.assertIn("quillon-cli", device["holders"])
            self.assertRegex(device["state"], "busy: in use by .*quillon-cli")
            r = self.cli("info")
            self.assertEqual(r.code, 3)
            self.assertRegex(r.err, "ttyACM0 is in use by .*quillon-cli")
        finally:
            holder.send_signal(signal.SIGTERM)
            self.assertEqual(holder.wait(timeout=10), 143)
            holder.stdout.close()
            holder.stderr.close()
        self.assertEqual(self.cli("info").code, 0)  # released

    def test_no_scantool(self):
        self.sim.command("unplug")
        for args in (("devices",), ("info",), ("check",), ("upgrade", "--yes"), ("id",),
                     ("burn", "rom", self.scratch.path("none.rom")),
                     ("receive-upload", "--timeout", "1"), ("capture", "--duration", "1")):
            r = self.cli(*args)
            self.assertEqual(r.code, 3, args)
            self.assertIn("Please connect the device to the computer", r.err, args)
        doc = self.cli("devices", "--json").json()
        self.assertEqual((doc["ok"], doc["devices"]), (False, []))
        doc = self.cli("upgrade", "--yes", "--json").json()
        self.assertEqual((doc["ok"], doc["messages"]),
                         (False, ["Please connect the device to the computer"]))


class TwoScanTools(CliTest):
    def setUp(self):
        super().setUp()
        self.second = Simulator(self.scratch.dir, "--index", "1", "--serial", "SIM0002",
                                "--rom-version", "7.7.7", "--adopt-versions", "--log",
                                self.scratch.path("frames2.jsonl"))
        self.second.log = self.scratch.path("frames2.jsonl")
        self.second.device = os.path.join(self.second.dev, "ttyACM1")

    def tearDown(self):
        self.second.stop()
        super().tearDown()

    def test_port_chooses_the_scantool(self):
        doc = self.cli("devices", "--json").json()
        self.assertEqual([(d["com"], d["serial"]) for d in doc["devices"]],
                         [(1, "SIM0001"), (2, "SIM0002")])
        # The first by default, as the window picks it; --port the other one.
        self.assertEqual(self.cli("info", "--json").json()["rom_version"], "1.0.0")
        for port in (self.second.device, "ttyACM1", "COM2"):
            doc = self.cli("info", "--json", "--port", port).json()
            self.assertEqual((doc["com"], doc["rom_version"]), (2, "7.7.7"), port)
        self.assertEqual(self.sim.received(DEVICE_INFO), 1)
        self.assertEqual(self.second.received(DEVICE_INFO), 3)
        for port in ("/dev/ttyACM5", "COM9", "/elsewhere/ttyACM1"):
            r = self.cli("info", "--port", port)
            self.assertEqual(r.code, 3, port)
            self.assertIn(f"No ScanTool is plugged in at {port}.", r.err)

    def test_every_scantool_upgraded_one_after_another(self):
        # The README's loop over the devices' JSON.
        ports = [d["node"] for d in self.cli("devices", "--json").json()["devices"]]
        for port in ports:
            r = self.cli("upgrade", "--yes", "--quiet", "--port", port)
            self.assertEqual(r.code, 0, r.err)
        for port in ports:
            doc = self.cli("check", "--json", "--port", port).json()
            self.assertEqual((doc["rom"]["newer"], doc["flash"]["newer"]), (False, False))
        self.assertEqual(self.burned("rom.bin"), ROM)


class Maintenance(CliTest):
    def test_id_query_and_set_with_the_pages_rules(self):
        r = self.cli("id")
        self.assertEqual((r.code, r.out), (0, "SIM000000001\n"))
        r = self.cli("id", "--set", " 12345.678901 ", "--json")
        self.assertEqual(r.code, 0, r.err)
        doc = r.json()
        self.assertEqual((doc["id"], doc["set"]), ("12345.678901", True))
        self.assertEqual(doc["messages"], ["Device ID is successfully set!"])
        self.assertEqual(self.cli("id").out, "12345.678901\n")
        for bad in ("12345678901", "12345678901a", "1234567890123"):
            r = self.cli("id", "--set", bad)
            self.assertEqual((r.code, r.err), (1, "Invalid ID!\n"), bad)
        self.sim.command("fault ignore cmd=0x0202 count=3")
        r = self.cli("id", "--set", "123456789012")
        self.assertEqual((r.code, r.err), (1, "Fail to set device ID!\n"))

    def test_info_of_a_silent_scantool_fails(self):
        self.sim.command("set silent=1")
        r = self.cli("info", "--json")
        self.assertEqual(r.code, 1)
        self.assertEqual(r.err, "Fail to request device version!\n")
        self.assertEqual(r.json()["messages"], ["Fail to request device version!"])

    def test_burn_a_file_as_stored(self):
        path = self.scratch.path("logo.fls")
        with open(path, "wb") as f:
            f.write(FLASH[:1000])
        r = self.cli("burn", "logo", path, "--json")
        self.assertEqual(r.code, 0, r.err)
        self.assertEqual((r.json()["outcome"], r.json()["messages"]),
                         ("finished", ["Upgrade finished!"]))
        self.assertEqual(self.burned("logo.bin"), FLASH[:1000])
        r = self.cli("burn", "rom", self.scratch.path("missing.rom"))
        self.assertEqual((r.code, r.err), (1, "Invalid input file!\n"))
        self.sim.command("fault status cmd=0x0403 block=1 count=5")
        r = self.cli("burn", "flash", path)
        self.assertEqual((r.code, r.err.splitlines()[-1]), (1, "Burn FLASH fail!"))


class Upgrades(CliTest):
    def test_check_burns_nothing(self):
        r = self.cli("check")
        self.assertEqual(r.code, 0, r.err)
        self.assertEqual(r.out.splitlines(), [
            "ROM: 1.0.0 on the ScanTool, 1.0.3 on the update server (newer)",
            "FLASH: 1.0.0 on the ScanTool, 2.0.1 on the update server (newer)"])
        doc = self.cli("check", "--json").json()
        self.assertEqual(doc["rom"], {"device_version": "1.0.0", "server_version": "1.0.3",
                                      "path": "/quillon/images/a.rom", "size": len(ROM) + 48,
                                      "newer": True})
        self.assertEqual(self.sim.received(0x0203) + self.sim.received(FIRMWARE_BLOCK), 0)
        r = self.cli("check", env={"QUILLON_ONLINE": "0"})
        self.assertEqual((r.code, r.err), (1, "Internet is not connected!\n"))
        self.server.command("fault status code=500 target=check")
        r = self.cli("check")
        self.assertEqual((r.code, r.err), (1, "Fail to request server, pelease try later!\n"))

    def test_upgrade_with_yes_then_nothing_newer(self):
        r = self.cli("upgrade", "--yes", "--json")
        self.assertEqual(r.code, 0, r.err)
        doc = r.json()
        self.assertEqual((doc["outcome"], doc["burned"]), ("finished", ["rom", "flash"]))
        self.assertEqual(doc["messages"], ["Upgrade finished!"])
        # One plain line per step when standard error is no terminal.
        for step in ("Request device info...", "Notify latest version...",
                     "Dowloading ROM update files...", "Burning...ROM", "Burning...FLASH"):
            self.assertIn(step + "\n", r.err)
        # The outcome is the message on standard output, not a step as well.
        self.assertNotIn("Upgrade finished!", r.err)
        self.assertEqual((self.burned("rom.bin"), self.burned("flash.bin")), (ROM, FLASH))
        r = self.cli("upgrade", "--yes")
        self.assertEqual(r.code, 0)
        self.assertIn("Nothing to be upgrade, The local device is alread the latest!", r.out)

    def test_a_bad_image_is_never_burned(self):
        self.server.command("fault bad-digest target=images")
        r = self.cli("upgrade", "--yes", "--json")
        self.assertEqual(r.code, 1)
        self.assertEqual(r.json()["outcome"], "failed")
        self.assertIn("check rom file MD5 failure, please update again!", r.err)
        self.assertEqual(self.sim.received(FIRMWARE_BLOCK), 0)

    def answer_prompt(self, answer):
        """upgrade on a pseudo-terminal, answering its question with `answer`."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(CLI, [CLI, "upgrade"], self.env)
        seen = b""
        end = time.monotonic() + 60
        while b"[y/N]" not in seen and time.monotonic() < end:
            seen += os.read(fd, 4096)
        self.assertIn(b"Burn ROM 1.0.3, FLASH 2.0.1 into the ScanTool?", seen)
        os.write(fd, answer + b"\n")
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        os.close(fd)
        return os.waitpid(pid, 0)[1] >> 8, seen

    def test_upgrade_asks_on_a_terminal(self):
        code, seen = self.answer_prompt(b"n")
        self.assertEqual(code, 1)
        self.assertIn(b"Nothing was burned.", seen)
        self.assertEqual(self.sim.received(FIRMWARE_BLOCK), 0)
        code, seen = self.answer_prompt(b"yes")
        self.assertEqual(code, 0, seen)
        self.assertIn(b"Upgrade finished!", seen)
        # On a terminal the progress is one line drawn over and over, with its percentage.
        self.assertRegex(seen, rb"\r\x1b\[KBurning\.\.\.ROM  \d+%")
        self.assertEqual(self.burned("flash.bin"), FLASH)

class SignedUpgrades(CliTest):
    """With a trusted key, only images that it signed for this ScanTool are burned."""

    def setUp(self):
        keys = Scratch("quillon-cli-keys-")
        self.addCleanup(keys.remove)
        self.server_args = ("--sign-dir", keys.dir)
        super().setUp()
        self.env["QUILLON_TRUSTED_KEYS"] = os.path.join(keys.dir, "keys")

    def test_signed_images_burn_and_an_untrusted_signature_is_refused(self):
        self.server.command("fault sig-untrusted target=/quillon/images/b.fls.minisig count=1")
        r = self.cli("upgrade", "--yes", "--json")
        self.assertEqual(r.code, 1)
        self.assertEqual(r.json()["messages"], [
            "The firmware image b.fls was not burned.\n"
            "It is signed with a key that this computer does not trust."])
        self.assertEqual(self.sim.received(FIRMWARE_BLOCK), 0)
        r = self.cli("upgrade", "--yes", "--json")
        self.assertEqual(r.code, 0, r.err)
        self.assertEqual(r.json()["burned"], ["rom", "flash"])
        self.assertEqual((self.burned("rom.bin"), self.burned("flash.bin")), (ROM, FLASH))

    def test_sigint_mid_burn_stops_at_the_next_block(self):
        self.sim.command("set delay_ms=30")
        proc = self.start("upgrade", "--yes")
        self.assertTrue(wait_for(lambda: self.sim.received(FIRMWARE_BLOCK) >= 3, 30))
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=20), 130)
        err = proc.stderr.read().decode()
        proc.stdout.close()
        proc.stderr.close()
        self.assertIn("Stopped by SIGINT.", err)
        blocks = self.sim.received(FIRMWARE_BLOCK)
        self.assertLess(blocks, 41)
        time.sleep(1)
        self.assertEqual(self.sim.received(FIRMWARE_BLOCK), blocks)  # nothing sent after
        # No download left behind: neither an image nor its signature.
        self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual(self.cli("info").code, 0)  # the port is free again


class Reception(CliTest):
    def test_receive_one_upload_whole(self):
        self.sim.command("upload blocks=5 size=64")
        out = self.scratch.path("up.dat")
        r = self.cli("receive-upload", "--out", out, "--timeout", "30")
        self.assertEqual(r.code, 0, r.err)
        data = bytes((b + i) & 0xFF for b in range(5) for i in range(64))
        self.assertEqual(read(out), data)
        self.assertIn(f"Upload from the ScanTool stored in {out} (320 bytes).", r.out)
        r = self.cli("receive-upload", "--out", out, "--timeout", "2")
        self.assertEqual((r.code, r.err.splitlines()[-1]),
                         (1, "No upload arrived within 2 s."))

    def test_receive_upload_default_is_the_programs_upload_file(self):
        # A copy of the program in a folder of its own keeps its upload file there.
        folder = self.scratch.path("unpacked")
        os.makedirs(folder)
        exe = os.path.join(folder, "quillon-cli")
        shutil.copy(CLI, exe)
        self.sim.command("upload blocks=2 size=8")
        r = self.cli("receive-upload", "--timeout", "30", "--quiet", exe=exe)
        self.assertEqual((r.code, r.out), (0, ""), r.err)
        self.assertEqual(len(read(os.path.join(folder, "quillon.dat"))), 16)

    def test_capture_report_and_waveforms_until_sigint(self):
        text, wave = self.scratch.path("report.txt"), self.scratch.path("wave.csv")
        proc = self.start("capture", "--text", text, "--wave", wave)
        self.sim.command("wait reader=print")
        self.sim.command("report codepage=936 split=7 gap_ms=3")
        self.assertTrue(wait_for(lambda: b"Tester: ScanTool" in read(text), 10))
        self.sim.command("wave_sweep count=1500")
        self.assertTrue(wait_for(lambda: os.path.exists(wave), 10))
        time.sleep(1.5)  # the watchdog's last tick of the capture
        self.sim.command("wave 120 121")  # a second capture, cut by the signal
        time.sleep(0.3)
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=10), 130)
        err = proc.stderr.read().decode()
        proc.stdout.close()
        proc.stderr.close()
        self.assertIn("Waveform 1: 1500 samples. Voltage Min=11.8V and Max=14.4V", err)
        lines = read(text, "r").split("\n")
        self.assertEqual(lines[0], "==== Battery test report ====")
        self.assertEqual(lines[2], "蓄电池测试结果：良好")
        self.assertNotIn("\x1b", "".join(lines))
        rows = read(wave, "r").splitlines()
        self.assertEqual(rows[0], "capture,sample,volts")
        self.assertEqual(rows[1], "1,0,11.8")
        self.assertEqual(len([r for r in rows if r.startswith("1,")]), 1500)
        self.assertEqual(rows[-2:], ["2,0,12.0", "2,1,12.1"])

    def test_capture_ends_after_its_duration_and_when_the_scantool_goes(self):
        r = self.cli("capture", "--duration", "1", "--quiet")
        self.assertEqual((r.code, r.out, r.err), (0, "", ""))
        proc = self.start("capture", "--quiet")
        self.sim.command("wait reader=print")
        self.sim.command("unplug")
        self.assertEqual(proc.wait(timeout=10), 3)
        proc.stdout.close()
        proc.stderr.close()


class Lookups(CliTest):
    def test_dtc_answers_as_the_page(self):
        r = self.cli("dtc", "p0420")
        self.assertEqual(r.code, 0)
        self.assertEqual(r.out.splitlines()[-1], "P0420: Powertrain code, generic (P0000-P0FFF), "
                         "subsystem: auxiliary emission controls.")
        doc = self.cli("dtc", "--json", "P0420", "P1234", "PO420").json()
        self.assertFalse(doc["ok"])
        self.assertEqual([(q["query"], q["kind"], len(q["matches"])) for q in doc["results"]],
                         [("P0420", "code", 1), ("P1234", "code", 0), ("PO420", "not-a-code", 0)])
        self.assertIn("manufacturer-specific", doc["results"][1]["answer"])
        r = self.cli("dtc", "catalyst", "bank", "2")
        self.assertEqual(r.code, 0)
        self.assertTrue(all("bank 2" in line.lower() for line in r.out.splitlines()), r.out)
        r = self.cli("dtc", "no", "such", "words")
        self.assertEqual((r.code, r.err), (1, "No description contains all of these words.\n"))

    def test_language_of_the_locale_or_lang(self):
        self.assertIn("Untertyp:", self.cli("info", env={"LANG": "de_DE.UTF-8"}).out)
        for lang in ("fr", "fr_FR"):
            self.assertIn("Sous-type:", self.cli("info", "--lang", lang).out)
        self.assertIn("サブタイプ:", self.cli("info", env={"LC_ALL": "ja_JP.UTF-8"}).out)
        # A language lang.ini lacks: the one the window uses.
        self.assertIn("Subtype:", self.cli("info", env={"LANG": "sv_SE.UTF-8"}).out)


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
