#!/usr/bin/python3
# Reads a /metrics scrape with Prometheus's own parser and prints the metric family
# names, one line, blank-separated; a text the parser refuses ends with status 1.
import sys

from prometheus_client.parser import text_string_to_metric_families

with open(sys.argv[1], encoding="utf-8") as scrape:
    names = sorted(family.name for family in text_string_to_metric_families(scrape.read()))
sys.stdout.write(" ".join(names))
