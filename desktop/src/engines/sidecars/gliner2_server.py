#!/usr/bin/env python3
"""Quivra Local Tier-2 GLiNER2-PII Loopback Server (127.0.0.1 ONLY)."""

import json
import os
import signal
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODEL_ID = os.environ.get("QUIVRA_GLINER2_MODEL", "fastino/gliner2-privacy-filter-PII-multi")
PORT_SETTING = os.environ.get("QUIVRA_GLINER2_PORT", "8192")
# A 512 KiB text grows up to six-fold once JSON-escaped.
MAX_BODY_BYTES = 4_194_304
DEFAULT_THRESHOLD = 0.45
DEFAULT_SCORE = 0.8
DEFAULT_LABELS = [
    "person",
    "full_name",
    "organization",
    "street_address",
    "address",
    "email",
    "phone_number",
    "iban",
    "bank_account",
    "account_number",
    "national_id_number",
    "passport_number",
    "date_of_birth",
    "tax_id",
]


def read_json_body(handler):
    length = int(handler.headers.get("Content-Length") or 0)
    if length > MAX_BODY_BYTES:
        raise ValueError(f"request body over {MAX_BODY_BYTES} bytes")
    raw = handler.rfile.read(length) if length > 0 else b""
    if not raw:
        return {}
    return json.loads(raw.decode("utf-8", errors="replace"))


def labelled_items(items):
    for item in items:
        if isinstance(item, dict):
            yield str(item.get("label") or "pii"), item


def iter_items(result):
    """(label, item) pairs of the shapes the model may return, in the order met."""
    if isinstance(result, dict):
        body = result["entities"] if "entities" in result else result
        if isinstance(body, dict):
            for label, value in body.items():
                for item in value if isinstance(value, list) else [value]:
                    yield str(label), item
        elif isinstance(body, list):
            yield from labelled_items(body)
    elif isinstance(result, list):
        yield from labelled_items(result)


def as_offset(value):
    if isinstance(value, bool):
        return None
    if isinstance(value, int):
        return value
    if isinstance(value, float) and value.is_integer():
        return int(value)
    return None


def read_item(item):
    """Score, character position (or None) and snippet (or None) of one model item."""
    if isinstance(item, str):
        return DEFAULT_SCORE, None, item
    if not isinstance(item, dict):
        return DEFAULT_SCORE, None, None
    snippet = None
    for key in ("text", "entity", "span"):
        value = item.get(key)
        if isinstance(value, str) and value:
            snippet = value
            break
    raw_score = item.get("confidence")
    if raw_score is None:
        raw_score = item.get("score")
    score = float(raw_score) if raw_score else DEFAULT_SCORE
    position = None
    start, end = item.get("start"), item.get("end")
    if isinstance(start, int) and isinstance(end, int) and not isinstance(start, bool) \
            and not isinstance(end, bool):
        position = (start, end)
    elif isinstance(item.get("span"), list) and len(item["span"]) == 2:
        position = (as_offset(item["span"][0]), as_offset(item["span"][1]))
    return score, position, snippet


class ByteOffsets:
    """Byte offset of each character offset of a text, computed once."""

    def __init__(self, text):
        self.offsets = [0]
        for char in text:
            self.offsets.append(self.offsets[-1] + len(char.encode("utf-8", "surrogatepass")))

    def __getitem__(self, index):
        return self.offsets[index]


def normalise(result, text, threshold):
    spans = []
    emitted = set()
    offsets = ByteOffsets(text)

    def emit(start, end, label, score):
        key = (offsets[start], offsets[end], label)
        if key not in emitted:
            emitted.add(key)
            spans.append({"start": key[0], "end": key[1], "label": label, "score": score})

    for label, item in iter_items(result):
        score, position, snippet = read_item(item)
        if score < threshold:
            continue
        if position is not None:
            start, end = position
            if start is not None and end is not None and 0 <= start < end <= len(text):
                emit(start, end, label, score)
            continue
        needle = snippet.strip() if snippet else ""
        if len(needle) < 2:
            continue
        at = text.find(needle)
        while at >= 0:
            emit(at, at + len(needle), label, score)
            at = text.find(needle, at + len(needle))
    return spans


class Handler(BaseHTTPRequestHandler):
    model = None

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        # No request or error line: both may quote the request, and server.log keeps them.
        pass

    def send_json(self, status, payload):
        body = json.dumps(payload).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path in ("/health", "/v1/models", "/"):
            self.send_json(200, {"ok": True, "model": MODEL_ID, "engine": "gliner2"})
        else:
            self.send_json(404, {"error": "not_found"})

    def do_POST(self):
        if self.path != "/extract":
            self.send_json(404, {"error": "not_found"})
            return
        try:
            payload = read_json_body(self)
            text = str(payload.get("text", ""))
            labels = payload.get("labels") or list(DEFAULT_LABELS)
            threshold = float(payload.get("threshold", DEFAULT_THRESHOLD))
            spans = []
            if text.strip():
                spans = normalise(self.extract(text, labels, threshold), text, threshold)
            self.send_json(200, {"spans": spans, "model": MODEL_ID})
        except Exception as exc:  # every failure is a 500 the client reads as no answer
            self.send_json(500, {"error": str(exc), "spans": []})

    def extract(self, text, labels, threshold):
        try:
            return self.model.extract_entities(
                text, labels, threshold=threshold, include_confidence=True, include_spans=True
            )
        except TypeError:
            return self.model.extract_entities(text, labels)


def stop(signum, frame):
    sys.exit(0)


def main():
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    port = int(PORT_SETTING)
    print(f"[quivra-gliner2] Loading {MODEL_ID}...", flush=True)
    from gliner2 import GLiNER2

    Handler.model = GLiNER2.from_pretrained(MODEL_ID)
    print(f"[quivra-gliner2] Model ready on 127.0.0.1:{port}", flush=True)
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
