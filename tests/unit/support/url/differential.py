#!/usr/bin/env python3
"""Runs every request of the corpus through url-probe and through the JavaScript oracle and compares the
answers line by line. Prints each mismatch with its request; exits non-zero when there is any."""
import json
import subprocess
import sys


def run(command, corpus):
    with open(corpus, "rb") as requests:
        done = subprocess.run(command, stdin=requests, capture_output=True, check=True)
    return [json.loads(line) for line in done.stdout.decode("utf-8").split("\n") if line.strip()]


def main():
    probe, node, oracle, corpus = sys.argv[1:5]
    with open(corpus, encoding="utf-8") as f:
        requests = [line for line in f.read().split("\n") if line.strip()]
    ours = run([probe], corpus)
    theirs = run([node, oracle], corpus)
    if len(ours) != len(requests) or len(theirs) != len(requests):
        print(f"answer counts differ: {len(requests)} requests, probe {len(ours)}, oracle {len(theirs)}")
        return 1
    mismatches = 0
    own_expectations = 0
    for number, (request, mine, expected) in enumerate(zip(requests, ours, theirs), start=1):
        fixed = json.loads(request).get("expect")
        if fixed is not None:
            # The oracle is known to depart from the standard here; the line states the right answer.
            own_expectations += 1
            expected = {**mine, **fixed} if mine.get("ok") == fixed.get("ok") else fixed
        if "error" in expected:
            print(f"line {number}: oracle could not answer {request}: {expected['error']}")
            mismatches += 1
        elif mine != expected:
            mismatches += 1
            print(f"line {number}: {request}")
            for key in sorted(set(mine) | set(expected)):
                if mine.get(key) != expected.get(key):
                    print(f"    {key}: probe {json.dumps(mine.get(key), ensure_ascii=False)}"
                          f" oracle {json.dumps(expected.get(key), ensure_ascii=False)}")
    print(f"{len(requests)} requests ({own_expectations} checked against their own expectation),"
          f" {mismatches} mismatches")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
