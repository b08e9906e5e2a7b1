"""Starts a sidecar script on a free port with the stub packages, and talks to it."""

import http.client
import json
import os
import pathlib
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
SCRIPTS = pathlib.Path(os.environ.get("QUIVRA_SIDECAR_DIR",
                                      HERE.parents[2] / "src" / "engines" / "sidecars"))
STUBS = HERE / "stubs"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class Sidecar:
    """One running script. `files` is a temporary folder for the stub's answer and call log."""

    def __init__(self, script, port_variable, extra_env=None, wait=True, hold_load=False):
        self.files = tempfile.TemporaryDirectory()
        self.load_gate = pathlib.Path(self.files.name, "load-gate")
        self.port = free_port()
        self.calls_path = pathlib.Path(self.files.name, "calls.jsonl")
        env = dict(os.environ)
        env.update({
            port_variable: str(self.port),
            "PYTHONPATH": str(STUBS),
            "PYTHONUNBUFFERED": "1",
            "QUIVRA_STUB_CALLS": str(self.calls_path),
            "QUIVRA_STUB_RESULT": str(pathlib.Path(self.files.name, "result.json")),
            "QUIVRA_STUB_PIECES": str(pathlib.Path(self.files.name, "pieces.json")),
        })
        if hold_load:
            env["QUIVRA_STUB_LOAD_GATE"] = str(self.load_gate)
        env.update(extra_env or {})
        self.process = subprocess.Popen([sys.executable, str(SCRIPTS / script)], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.lines = []
        if wait:
            self.wait_ready()

    def read_line(self):
        line = self.process.stdout.readline().rstrip("\n")
        self.lines.append(line)
        return line

    def wait_ready(self):
        while not self.lines or "Model ready" not in self.lines[-1]:
            if not self.read_line() and self.process.poll() is not None:
                raise RuntimeError("sidecar ended: " + self.process.stderr.read())
        deadline = time.monotonic() + 10
        while not port_accepts(self.port):
            if time.monotonic() > deadline:
                raise RuntimeError("sidecar port never opened")
            time.sleep(0.02)

    def finish_load(self):
        """Lets a sidecar started with hold_load finish loading its model."""
        self.load_gate.touch()

    def write(self, name, value):
        pathlib.Path(self.files.name, name).write_text(json.dumps(value), encoding="utf-8")

    def calls(self):
        if not self.calls_path.exists():
            return []
        lines = self.calls_path.read_text(encoding="utf-8").splitlines()
        return [json.loads(line) for line in lines if "loaded" not in line]

    def request(self, method, path, body=None, raw_body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        data = raw_body if raw_body is not None else (
            None if body is None else json.dumps(body).encode("utf-8"))
        connection.request(method, path, body=data)
        response = connection.getresponse()
        payload = response.read()
        headers = dict(response.getheaders())
        connection.close()
        return response.status, headers, payload

    def stop(self):
        """Sends SIGTERM and returns the exit status; what the script still printed is kept in
        `rest_of_stdout` and `stderr`."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.rest_of_stdout, self.stderr = self.process.communicate(timeout=10)
        self.files.cleanup()
        return self.process.returncode
