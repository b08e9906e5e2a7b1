"""The language-model sidecar script, run against a stub mlx-vlm."""

import json
import unittest

from sidecar_harness import Sidecar, port_accepts

SERVED = "LFM3-1.7B-MLX-4bit"
MODEL = "LiquidAI/LFM3-1.7B-MLX-4bit"
MESSAGES = [{"role": "system", "content": "S"}, {"role": "user", "content": "U"}]


def start(**env):
    return Sidecar("lfm3_server.py", "QUIVRA_LFM3_PORT", env)


def chat(sidecar, pieces, body=None):
    sidecar.write("pieces.json", pieces)
    request = {"messages": MESSAGES} if body is None else body
    status, _, payload = sidecar.request("POST", "/v1/chat/completions", request)
    return status, json.loads(payload)


class Lfm3Server(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sidecar = start()

    @classmethod
    def tearDownClass(cls):
        cls.sidecar.stop()

    def test_paths_are_compared_exactly(self):
        cases = [
            ("GET", "/health", 200, {"ok": True, "model": MODEL, "engine": "mlx-vlm"}),
            ("GET", "/v1/models", 200, {"object": "list", "data": [
                {"id": SERVED, "object": "model", "owned_by": "liquidai-mlx"}]}),
            ("GET", "/health?x=1", 404, {"error": "not_found"}),
            ("GET", "/", 404, {"error": "not_found"}),
            ("POST", "/v1/chat", 404, {"error": "not_found"}),
        ]
        for method, path, status, payload in cases:
            with self.subTest(path=path):
                got_status, headers, body = self.sidecar.request(method, path)
                self.assertEqual((got_status, json.loads(body)), (status, payload))
                self.assertEqual(headers["Connection"], "close")

    def test_completion_record(self):
        status, payload = chat(self.sidecar, ['{"entities":[]}'])
        self.assertEqual(status, 200)
        self.assertEqual(payload, {
            "id": "quivra-mlx-lfm3", "object": "chat.completion", "model": SERVED,
            "choices": [{"index": 0, "message": {"role": "assistant",
                                                 "content": '{"entities":[]}'},
                         "finish_reason": "stop"}]})

    def test_stream_stops_at_the_piece_closing_the_first_object(self):
        cases = [
            ("rest_of_closing_piece_kept", ["Sure: {\"a\":", "{\"b\":1}", "} tail", "more"],
             'Sure: {"a":{"b":1}} tail', 3),
            ("brace_in_string", ['{"r":"}', ' still"', "}", "x"], '{"r":"} still"}', 3),
            ("brace_after_escaped_quote", ['{"r":"\\"', "}", '"}', "x"], '{"r":"\\"}"}', 3),
            ("closing_brace_before_any_object", ["} {", "}", "x"], "} {}", 2),
            ("stream_ends_first", ['{"a":', "1"], '{"a":1', 2),
        ]
        for name, pieces, content, consumed in cases:
            with self.subTest(name):
                status, payload = chat(self.sidecar, pieces)
                self.assertEqual(status, 200)
                self.assertEqual(payload["choices"][0]["message"]["content"], content)
                self.assertEqual(self.sidecar.calls()[-1], {"consumed": consumed})

    def test_request_settings_reach_the_model(self):
        cases = [
            ("defaults", {"messages": MESSAGES}, 220, 0.0),
            ("given", {"messages": MESSAGES, "max_tokens": 50, "temperature": 0.5,
                       "model": "ignored", "response_format": {"type": "json_object"}}, 50, 0.5),
        ]
        for name, body, max_tokens, temperature in cases:
            with self.subTest(name):
                chat(self.sidecar, ["{}"], body)
                call = self.sidecar.calls()[-2]
                self.assertEqual(call["keywords"], {"max_tokens": max_tokens,
                                                    "temperature": temperature})
                prompt = json.loads(call["prompt"].removeprefix("TEMPLATE "))
                self.assertEqual(prompt, {"messages": MESSAGES, "tokenize": False,
                                          "add_generation_prompt": True,
                                          "keywords": {"enable_thinking": False}})

    def test_failures_answer_500(self):
        status, _, body = self.sidecar.request("POST", "/v1/chat/completions", raw_body=b"[1,")
        self.assertEqual(status, 500)
        self.assertIn("error", json.loads(body))

    def test_largest_escaped_text_is_answered(self):
        body = {"messages": [{"role": "user", "content": "\u0001" * 524_288}]}
        status, payload = chat(self.sidecar, ["{}"], body)
        self.assertEqual(status, 200)


class Lfm3ServerVariants(unittest.TestCase):
    def test_chat_template_variants(self):
        cases = [
            ("template_refusing_the_thinking_switch", "plain", MESSAGES,
             lambda prompt: json.loads(prompt.removeprefix("TEMPLATE "))["keywords"], {}),
            ("no_template_one_line_per_message", "none", MESSAGES + [{"content": ""}],
             lambda prompt: prompt, "system: S\nuser: U\nuser: \nassistant:"),
        ]
        for name, template, messages, read, expected in cases:
            with self.subTest(name):
                sidecar = start(QUIVRA_STUB_TEMPLATE=template)
                try:
                    chat(sidecar, ["{}"], {"messages": messages})
                    self.assertEqual(read(sidecar.calls()[-2]["prompt"]), expected)
                finally:
                    self.assertEqual(sidecar.stop(), 0)

    def test_without_streaming_the_whole_result_is_the_answer(self):
        sidecar = start(QUIVRA_STUB_STREAM="0")
        try:
            status, payload = chat(sidecar, ["{}", " and more"])
            self.assertEqual(payload["choices"][0]["message"]["content"], "{} and more")
            call = sidecar.calls()[-1]
            self.assertEqual(call["mode"], "generate")
            self.assertEqual(call["keywords"], {"max_tokens": 220, "temperature": 0.0,
                                                "verbose": False})
        finally:
            self.assertEqual(sidecar.stop(), 0)

    def test_port_opens_after_the_model_and_sigterm_exits_zero(self):
        sidecar = Sidecar("lfm3_server.py", "QUIVRA_LFM3_PORT",
                          {"QUIVRA_LFM3_MODEL": "m/x"}, wait=False, hold_load=True)
        try:
            self.assertEqual(sidecar.read_line(), "[quivra-lfm3-mlx] Loading m/x via mlx-vlm...")
            self.assertFalse(port_accepts(sidecar.port))
            sidecar.finish_load()
            self.assertEqual(sidecar.read_line(),
                             f"[quivra-lfm3-mlx] Model ready on 127.0.0.1:{sidecar.port}")
            sidecar.wait_ready()
            sidecar.request("POST", "/v1/chat/completions", raw_body=b"{secret")
        finally:
            status = sidecar.stop()
        self.assertEqual(status, 0)
        self.assertEqual((sidecar.rest_of_stdout, sidecar.stderr), ("", ""))


if __name__ == "__main__":
    unittest.main()
