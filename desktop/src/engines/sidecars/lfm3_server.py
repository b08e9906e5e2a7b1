#!/usr/bin/env python3
"""Quivra Local Tier-3 LiquidAI LFM3-1.7B MLX 4-bit Loopback Server (127.0.0.1 ONLY)."""

import json
import os
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODEL_ID = os.environ.get("QUIVRA_LFM3_MODEL", "LiquidAI/LFM3-1.7B-MLX-4bit")
PORT_SETTING = os.environ.get("QUIVRA_LFM3_PORT", "8189")
SERVED_MODEL = "LFM3-1.7B-MLX-4bit"
# A 512 KiB text grows up to six-fold once JSON-escaped.
MAX_BODY_BYTES = 4_194_304
DEFAULT_MAX_TOKENS = 220
DEFAULT_TEMPERATURE = 0.0

# One generation at a time: the model and its memory are shared.
GENERATION_LOCK = threading.Lock()


def read_json_body(handler):
    length = int(handler.headers.get("Content-Length") or 0)
    if length > MAX_BODY_BYTES:
        raise ValueError(f"request body over {MAX_BODY_BYTES} bytes")
    raw = handler.rfile.read(length) if length > 0 else b""
    if not raw:
        return {}
    return json.loads(raw.decode("utf-8", errors="replace"))


def text_of(step):
    text = getattr(step, "text", None)
    return text if isinstance(text, str) else str(step)


def render_prompt(tokenizer, messages):
    apply = getattr(tokenizer, "apply_chat_template", None)
    if apply is not None:
        try:
            return apply(messages, tokenize=False, add_generation_prompt=True,
                         enable_thinking=False)
        except TypeError:
            return apply(messages, tokenize=False, add_generation_prompt=True)
    lines = [f"{message.get('role') or 'user'}: {message.get('content') or ''}"
             for message in messages]
    lines.append("assistant:")
    return "\n".join(lines)


def collect_first_object(pieces):
    """Joins streamed pieces up to and including the one that closes the first JSON object."""
    collected = []
    depth = 0
    begun = False
    in_string = False
    escaped = False
    for step in pieces:
        piece = text_of(step)
        collected.append(piece)
        for char in piece:
            if in_string:
                if escaped:
                    escaped = False
                elif char == "\\":
                    escaped = True
                elif char == '"':
                    in_string = False
            elif char == '"':
                in_string = True
            elif char == "{":
                depth += 1
                begun = True
            elif char == "}":
                depth -= 1
                if begun and depth <= 0:
                    close = getattr(pieces, "close", None)
                    if close is not None:
                        close()
                    return "".join(collected)
    return "".join(collected)


class Engine:
    def __init__(self, model, processor, tokenizer, stream_generate, generate):
        self.model = model
        self.processor = processor
        self.tokenizer = tokenizer
        self.stream_generate = stream_generate
        self.generate = generate

    def answer(self, messages, max_tokens, temperature):
        prompt = render_prompt(self.tokenizer, messages)
        with GENERATION_LOCK:
            if self.stream_generate is not None:
                pieces = self.stream_generate(self.model, self.processor, prompt,
                                              max_tokens=max_tokens, temperature=temperature)
                return collect_first_object(pieces)
            result = self.generate(self.model, self.processor, prompt, max_tokens=max_tokens,
                                   temperature=temperature, verbose=False)
            return text_of(result)


class Handler(BaseHTTPRequestHandler):
    engine = None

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
        if self.path == "/health":
            self.send_json(200, {"ok": True, "model": MODEL_ID, "engine": "mlx-vlm"})
        elif self.path == "/v1/models":
            self.send_json(200, {"object": "list", "data": [
                {"id": SERVED_MODEL, "object": "model", "owned_by": "liquidai-mlx"}]})
        else:
            self.send_json(404, {"error": "not_found"})

    def do_POST(self):
        if self.path != "/v1/chat/completions":
            self.send_json(404, {"error": "not_found"})
            return
        try:
            payload = read_json_body(self)
            messages = payload.get("messages") or []
            max_tokens = int(payload.get("max_tokens", DEFAULT_MAX_TOKENS))
            temperature = float(payload.get("temperature", DEFAULT_TEMPERATURE))
            content = self.engine.answer(messages, max_tokens, temperature)
            self.send_json(200, {
                "id": "quivra-mlx-lfm3",
                "object": "chat.completion",
                "model": SERVED_MODEL,
                "choices": [{
                    "index": 0,
                    "message": {"role": "assistant", "content": content},
                    "finish_reason": "stop",
                }],
            })
        except Exception as exc:  # every failure is a 500 the client reads as no answer
            self.send_json(500, {"error": str(exc)})


def stop(signum, frame):
    sys.exit(0)


def main():
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    port = int(PORT_SETTING)
    print(f"[quivra-lfm3-mlx] Loading {MODEL_ID} via mlx-vlm...", flush=True)
    import mlx_vlm

    model, processor = mlx_vlm.load(MODEL_ID)
    tokenizer = getattr(processor, "tokenizer", processor)
    Handler.engine = Engine(model, processor, tokenizer,
                            getattr(mlx_vlm, "stream_generate", None), mlx_vlm.generate)
    print(f"[quivra-lfm3-mlx] Model ready on 127.0.0.1:{port}", flush=True)
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
