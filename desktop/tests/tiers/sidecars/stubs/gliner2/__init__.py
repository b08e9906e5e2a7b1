"""Stand-in for the gliner2 package: answers from a file the test writes, and logs its calls."""

import json
import os
import time


def _log(entry):
    path = os.environ.get("QUIVRA_STUB_CALLS")
    if path:
        with open(path, "a", encoding="utf-8") as calls:
            calls.write(json.dumps(entry) + "\n")


def _finish_load():
    """With QUIVRA_STUB_LOAD_GATE set, the model is loaded once the test makes that file."""
    gate = os.environ.get("QUIVRA_STUB_LOAD_GATE")
    while gate and not os.path.exists(gate):
        time.sleep(0.02)


class GLiNER2:
    @classmethod
    def from_pretrained(cls, model_id):
        _finish_load()
        if os.environ.get("QUIVRA_STUB_FAIL_LOAD"):
            raise RuntimeError("stub model cannot load")
        _log({"loaded": model_id})
        return cls()

    def extract_entities(self, text, labels, **keywords):
        if keywords and os.environ.get("QUIVRA_STUB_NO_KEYWORDS"):
            raise TypeError("extract_entities() got an unexpected keyword argument")
        _log({"text": text, "labels": labels, "keywords": keywords})
        with open(os.environ["QUIVRA_STUB_RESULT"], encoding="utf-8") as result:
            answer = json.load(result)
        if isinstance(answer, dict) and "raise" in answer:
            raise RuntimeError(answer["raise"])
        return answer
