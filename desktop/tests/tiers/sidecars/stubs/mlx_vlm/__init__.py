"""Stand-in for the mlx-vlm package: streams pieces from a file the test writes, logs its calls.

QUIVRA_STUB_TEMPLATE: "thinking" (template takes enable_thinking), "plain" (template refuses it)
or "none" (no chat template). QUIVRA_STUB_STREAM: "0" leaves out stream_generate.
"""

import json
import os
import time

_TEMPLATE = os.environ.get("QUIVRA_STUB_TEMPLATE", "thinking")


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


def _pieces():
    with open(os.environ["QUIVRA_STUB_PIECES"], encoding="utf-8") as pieces:
        return json.load(pieces)


class _Tokenizer:
    pass


if _TEMPLATE != "none":
    def _apply_chat_template(self, messages, tokenize=True, add_generation_prompt=False,
                             **keywords):
        if keywords and _TEMPLATE == "plain":
            raise TypeError("apply_chat_template() got an unexpected keyword argument")
        return "TEMPLATE " + json.dumps({"messages": messages, "tokenize": tokenize,
                                         "add_generation_prompt": add_generation_prompt,
                                         "keywords": keywords})

    _Tokenizer.apply_chat_template = _apply_chat_template


class _Processor:
    def __init__(self):
        self.tokenizer = _Tokenizer()


class _Step:
    def __init__(self, text):
        self.text = text


def load(model_id):
    _finish_load()
    _log({"loaded": model_id})
    return object(), _Processor()


def generate(model, processor, prompt, **keywords):
    _log({"prompt": prompt, "keywords": keywords, "mode": "generate"})
    return _Step("".join(_pieces()))


if os.environ.get("QUIVRA_STUB_STREAM", "1") == "1":
    def stream_generate(model, processor, prompt, **keywords):
        _log({"prompt": prompt, "keywords": keywords, "mode": "stream"})
        consumed = 0
        try:
            for piece in _pieces():
                consumed += 1
                yield _Step(piece)
        finally:
            _log({"consumed": consumed})
