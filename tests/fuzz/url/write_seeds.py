#!/usr/bin/env python3
# write_seeds.py DIR: one seed file per input of the URL parser's differential corpus.
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "..", "..", "fixtures", "url", "corpus.jsonl")
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
with open(corpus, encoding="utf-8") as lines:
    for number, line in enumerate(lines):
        if line.strip():
            with open(os.path.join(out, f"corpus-{number:04}"), "w", encoding="utf-8") as seed:
                seed.write(json.loads(line)["input"])
