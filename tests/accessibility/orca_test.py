#!/usr/bin/python3
"""The window as a listener hears it: the screen reader Orca itself, run against the program.

Starts, inside a desktop session of the test's own (session.py), the accessibility bus, a speech
server speaking to a null sound device, Orca with its speech written to a log, and the program;
drives the window with key strokes through the X server (xdotool) and reads what Orca said:

- reaching a box speaks its whole figure (Orca builds what it says from the box's text and its
  attribute runs; a run short of the end cut the last character off);
- reaching a result speaks its figure and its unit;
- a figure that is no number raises the error box, spoken as an alert with its text.

    orca_test.py PROGRAM

Orca speaks as it goes, so each step waits for what it must say, with a deadline that only
catches a hang; a key is pressed only once Orca has spoken of the previous one, since a new key
stops speech still queued.
"""

import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import tty

sys.dont_write_bytecode = True  # nothing of the test's left in the source tree
import session  # noqa: E402
from session import DEADLINE  # noqa: E402

# What the program's first run shows and a listener must hear, whole.
BOIL_TIME_1 = ("Boil time of hop addition 1", "90")
WEIGHT_1 = ("Weight of hop addition 1", "2")
ALPHA_ACID_1 = ("Alpha acid of hop addition 1", "6.6")
BU_1 = ("Bitterness of hop addition 1", "21.2103204316518", "IBU")
BOIL_TIME_2 = "Boil time of hop addition 2"
ERROR = "'x' is not a valid integer value."

TOOLS = ("orca", "speech-dispatcher", "xdotool", "/usr/libexec/at-spi-bus-launcher")


class Failed(Exception):
    """A step whose speech did not come: what follows it cannot be checked."""


class Speech:
    """What Orca says, read from its log as it is written. The log is a terminal of the test's
    own, which Orca, like any program, writes line by line, so nothing waits in a buffer."""

    PATTERN = re.compile(r"SPEECH OUTPUT: '(.*)'")

    def __init__(self):
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        self.slave = slave
        self.said = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                found = self.PATTERN.search(line.decode(errors="replace"))
                if found:
                    # Orca appends the voice after the closing quote.
                    text = found.group(1)
                    text = re.sub(r"'( voice=\S+)?\s*\{.*$", "", text)
                    with self.lock:
                        self.said.append(text)

    def mark(self):
        with self.lock:
            return len(self.said)

    def since(self, mark):
        with self.lock:
            return self.said[mark:]

    def wait(self, mark, predicate, what, process):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            if predicate(self.since(mark)):
                return
            if process.poll() is not None:
                raise Failed(f"the program ended while waiting for Orca to say {what}")
            time.sleep(0.05)  # a poll between two looks at the log
        raise Failed(f"Orca did not say {what} within {DEADLINE:.0f} s; it said "
                     f"{self.since(mark)}")


def whole(figure):
    """A figure said as a word of its own: no digit or point glued to either side."""
    return re.compile(r"(?<![\d.])" + re.escape(figure) + r"(?![\d])")


def cut(figure):
    """The figure short of its last character, as a word of its own."""
    return re.compile(r"(?<![\d.])" + re.escape(figure[:-1]) + r"(?![\d])(?!\.\d)")


class Session:
    def __init__(self, program):
        self.program_path = program
        self.processes = []
        self.failures = []
        self.home = os.environ["HOME"]
        self.config = os.environ["XDG_CONFIG_HOME"]
        self.runtime = os.environ["XDG_RUNTIME_DIR"]

    def start(self, argv, **extra):
        process = subprocess.Popen(argv, env=dict(os.environ, **extra),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def wait_for(self, predicate, what):
        end = time.monotonic() + DEADLINE
        while not predicate():
            if time.monotonic() > end:
                raise Failed(f"no {what} within {DEADLINE:.0f} s")
            time.sleep(0.05)

    def start_speech_server(self):
        """speech-dispatcher with espeak-ng, speaking to ALSA's null device: no sound card."""
        with open(os.path.join(self.home, ".asoundrc"), "w") as asoundrc:
            asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        conf = os.path.join(self.config, "speech-dispatcher")
        shutil.copytree("/etc/speech-dispatcher", conf, symlinks=True)
        with open(os.path.join(conf, "speechd.conf"), "a") as speechd:
            speechd.write('\nAudioOutputMethod "alsa"\n'
                          'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                          'DefaultModule espeak-ng\n')
        self.start(["speech-dispatcher", "-s", "-t", "0", "-C", conf])
        socket = os.path.join(self.runtime, "speech-dispatcher", "speechd.sock")
        self.wait_for(lambda: os.path.exists(socket), "speech server")

    def run(self):
        speech = Speech()
        program = None
        try:
            self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
            self.start_speech_server()
            mark = speech.mark()
            orca = self.start(["orca", "-u", os.path.join(self.home, "orca"), "--debug",
                               f"--debug-file={speech.path}"])
            speech.wait(mark, lambda said: said, "anything (it has not started)", orca)

            # The program's window comes up with the focus in the first box.
            mark = speech.mark()
            program = self.start([self.program_path], QT_QPA_PLATFORM="xcb",
                                 QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            self.reach(speech, mark, program, *BOIL_TIME_1)

            for name, figure in (WEIGHT_1, ALPHA_ACID_1):
                mark = speech.mark()
                self.key("Tab")
                self.reach(speech, mark, program, name, figure)

            name, figure, unit = BU_1
            mark = speech.mark()
            self.key("Tab")
            self.reach(speech, mark, program, name, figure)
            told = whole(f"{figure} {unit}")
            speech.wait(mark, lambda said: any(told.search(s) for s in said),
                        f"{name} with its unit ({figure} {unit})", program)

            # A figure that is no number: the error box, an alert with its text.
            mark = speech.mark()
            self.key("Tab")
            speech.wait(mark, lambda said: any(BOIL_TIME_2 in s for s in said), BOIL_TIME_2,
                        program)
            mark = speech.mark()
            self.key("ctrl+a", "x")
            speech.wait(mark, lambda said: any(ERROR in s for s in said), f"the error {ERROR}",
                        program)
            said = speech.since(mark)
            self.check(any("alert" in s.lower() for s in said),
                       f"the error box is not said to be an alert: {said}")
            self.key("Return")
        except Failed as failure:
            self.failures.append(str(failure))
        finally:
            self.stop(program)
            print("Orca said:", speech.since(0))
        return 0 if not self.failures else 1

    def reach(self, speech, mark, program, name, figure):
        """Waits until Orca has said the box reached, then checks it said the figure whole."""
        speech.wait(mark, lambda said: any(name in s for s in said) and
                    any(whole(figure).search(s) for s in said), f"{name} and {figure!r}", program)
        said = speech.since(mark)
        if len(figure) > 1:
            self.check(not any(cut(figure).search(s) for s in said),
                       f"{name}: Orca said its figure {figure!r} short of its end: {said}")

    def key(self, *keys):
        # Between two keys, Orca has its time to speak the first (a key stops queued speech).
        subprocess.run(["xdotool", "key", "--delay", "300", *keys], check=True,
                       stdin=subprocess.DEVNULL)

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)

    def stop(self, program):
        if program is not None and program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.failures.append("the program did not end on SIGTERM")
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


if __name__ == "__main__":
    sys.exit(session.main(__file__, __doc__, "--listener", Session, TOOLS))
