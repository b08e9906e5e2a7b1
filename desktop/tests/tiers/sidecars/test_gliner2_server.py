"""The named-entity sidecar script, run against a stub model."""

import json
import os
import socket
import subprocess
import sys
import unittest

from sidecar_harness import SCRIPTS, STUBS, Sidecar, port_accepts

DEFAULT_LABELS = [
    "person", "full_name", "organization", "street_address", "address", "email", "phone_number",
    "iban", "bank_account", "account_number", "national_id_number", "passport_number",
    "date_of_birth", "tax_id",
]
MODEL = "fastino/gliner2-privacy-filter-PII-multi"


class Gliner2Server(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sidecar = Sidecar("gliner2_server.py", "QUIVRA_GLINER2_PORT")

    @classmethod
    def tearDownClass(cls):
        cls.status = cls.sidecar.stop()

    def extract(self, text, result, **request):
        self.sidecar.write("result.json", result)
        status, _, body = self.sidecar.request("POST", "/extract", {"text": text, **request})
        return status, json.loads(body)

    def test_paths_are_compared_exactly(self):
        cases = [
            ("GET", "/health", 200, {"ok": True, "model": MODEL, "engine": "gliner2"}),
            ("GET", "/v1/models", 200, {"ok": True, "model": MODEL, "engine": "gliner2"}),
            ("GET", "/", 200, {"ok": True, "model": MODEL, "engine": "gliner2"}),
            ("GET", "/health?x=1", 404, {"error": "not_found"}),
            ("POST", "/extract/", 404, {"error": "not_found"}),
        ]
        for method, path, status, payload in cases:
            with self.subTest(path=path):
                got_status, headers, body = self.sidecar.request(method, path)
                self.assertEqual(got_status, status)
                self.assertEqual(json.loads(body), payload)
                self.assertEqual(headers["Content-Type"], "application/json")
                self.assertEqual(headers["Connection"], "close")
                self.assertEqual(int(headers["Content-Length"]), len(body))

    def test_result_shapes_become_byte_spans(self):
        person = [{"text": "J\u00fcrg", "start": 0, "end": 4, "confidence": 0}]
        cases = [
            ("labels_mapping_to_lists", "J\u00fcrg Meier", {"entities": {"person": person}},
             [{"start": 0, "end": 5, "label": "person", "score": 0.8}]),
            ("object_without_entities_key", "J\u00fcrg Meier", {"person": person[0]},
             [{"start": 0, "end": 5, "label": "person", "score": 0.8}]),
            ("labelled_list_inside_entities", "ab ab ab",
             {"entities": [{"text": "ab", "label": "org", "score": 0.9}]},
             [{"start": 0, "end": 2, "label": "org", "score": 0.9},
              {"start": 3, "end": 5, "label": "org", "score": 0.9},
              {"start": 6, "end": 8, "label": "org", "score": 0.9}]),
            ("plain_list_default_label", "\u00e4bcdefgh", [{"span": [0, 6]}],
             [{"start": 0, "end": 7, "label": "pii", "score": 0.8}]),
            ("one_character_snippet_gives_nothing", "a b a", {"x": ["a"]}, []),
            ("text_items_are_snippets", "Anna and Anna", {"person": ["Anna "]},
             [{"start": 0, "end": 4, "label": "person", "score": 0.8},
              {"start": 9, "end": 13, "label": "person", "score": 0.8}]),
            ("same_label_and_position_once", "Anna",
             {"person": [{"start": 0, "end": 4}, {"text": "Anna"}]},
             [{"start": 0, "end": 4, "label": "person", "score": 0.8}]),
            ("invalid_position_skips_snippet", "Anna",
             {"person": [{"text": "Anna", "start": 2, "end": 9}]}, []),
            ("below_threshold_dropped", "Anna",
             {"person": [{"text": "Anna", "score": 0.3}]}, []),
            ("other_shapes_give_nothing", "Anna", "Anna", []),
        ]
        for name, text, result, spans in cases:
            with self.subTest(name):
                status, payload = self.extract(text, result)
                self.assertEqual(status, 200)
                self.assertEqual(payload, {"spans": spans, "model": MODEL})

    def test_blank_text_does_not_call_the_model(self):
        before = len(self.sidecar.calls())
        status, payload = self.extract(" \n\t ", {"person": ["x"]})
        self.assertEqual((status, payload), (200, {"spans": [], "model": MODEL}))
        self.assertEqual(len(self.sidecar.calls()), before)

    def test_request_settings_reach_the_model(self):
        cases = [
            ("labels_missing", {}, DEFAULT_LABELS, 0.45),
            ("labels_empty", {"labels": []}, DEFAULT_LABELS, 0.45),
            ("labels_and_threshold_given", {"labels": ["x"], "threshold": 0.7}, ["x"], 0.7),
        ]
        for name, request, labels, threshold in cases:
            with self.subTest(name):
                self.extract("Anna", {}, **request)
                call = self.sidecar.calls()[-1]
                self.assertEqual(call["labels"], labels)
                self.assertEqual(call["keywords"], {"threshold": threshold,
                                                    "include_confidence": True,
                                                    "include_spans": True})

    def test_failures_answer_500_with_empty_spans(self):
        cases = [
            ("model_error", json.dumps({"text": "Anna"}).encode(), {"raise": "boom"}, "boom"),
            ("not_json", b"{oops", {}, None),
            ("body_over_the_limit", None, {}, None),
        ]
        for name, raw, result, error in cases:
            with self.subTest(name):
                self.sidecar.write("result.json", result)
                if raw is None:
                    status, body = self.oversized_request()
                else:
                    status, _, body = self.sidecar.request("POST", "/extract", raw_body=raw)
                payload = json.loads(body)
                self.assertEqual(status, 500)
                self.assertEqual(payload["spans"], [])
                if error:
                    self.assertEqual(payload["error"], error)

    def oversized_request(self):
        # Only the header: the script refuses by length without reading the body.
        with socket.create_connection(("127.0.0.1", self.sidecar.port), timeout=10) as client:
            client.sendall(b"POST /extract HTTP/1.1\r\nHost: x\r\nContent-Length: 4194305\r\n\r\n")
            reply = b""
            while chunk := client.recv(65536):
                reply += chunk
        head, _, body = reply.partition(b"\r\n\r\n")
        return int(head.split()[1]), body

    def test_largest_escaped_text_is_answered(self):
        text = "\u0001" * 524_288
        status, payload = self.extract(text, {})
        self.assertEqual((status, payload), (200, {"spans": [], "model": MODEL}))


class Gliner2ServerWithoutKeywords(unittest.TestCase):
    def test_model_refusing_keywords_is_asked_again_plainly(self):
        sidecar = Sidecar("gliner2_server.py", "QUIVRA_GLINER2_PORT",
                          {"QUIVRA_STUB_NO_KEYWORDS": "1"})
        try:
            sidecar.write("result.json", {"person": ["Anna"]})
            status, _, body = sidecar.request("POST", "/extract", {"text": "Anna"})
            self.assertEqual(status, 200)
            self.assertEqual(json.loads(body)["spans"],
                             [{"start": 0, "end": 4, "label": "person", "score": 0.8}])
            self.assertEqual(sidecar.calls()[-1]["keywords"], {})
        finally:
            self.assertEqual(sidecar.stop(), 0)


class Gliner2ServerLifecycle(unittest.TestCase):
    def test_port_opens_after_the_model_and_sigterm_exits_zero(self):
        sidecar = Sidecar("gliner2_server.py", "QUIVRA_GLINER2_PORT",
                          {"QUIVRA_GLINER2_MODEL": "m/x"}, wait=False, hold_load=True)
        try:
            self.assertEqual(sidecar.read_line(), "[quivra-gliner2] Loading m/x...")
            self.assertFalse(port_accepts(sidecar.port))
            sidecar.finish_load()
            self.assertEqual(sidecar.read_line(),
                             f"[quivra-gliner2] Model ready on 127.0.0.1:{sidecar.port}")
            sidecar.wait_ready()
            sidecar.request("GET", "/health?secret=1")
            sidecar.request("POST", "/extract", raw_body=b"{secret")
        finally:
            status = sidecar.stop()
        self.assertEqual(status, 0)
        # No request line or error line reaches the log.
        self.assertEqual((sidecar.rest_of_stdout, sidecar.stderr), ("", ""))

    def test_port_that_is_not_a_number_ends_the_script(self):
        env = dict(os.environ, QUIVRA_GLINER2_PORT="80a", PYTHONPATH=str(STUBS))
        result = subprocess.run([sys.executable, str(SCRIPTS / "gliner2_server.py")], env=env,
                                capture_output=True, text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout, "")

if __name__ == "__main__":
    unittest.main()
