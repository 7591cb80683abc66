#!/usr/bin/python3
"""The peer of the XLSX benchmark: the same CSV file to an XLSX workbook with
openpyxl in write-only mode, each field typed the way the probe types it
(number, boolean, formula after "=", else text).

usage: peer_openpyxl.py TITLE CSVFILE OUT
"""
import csv
import re
import sys

from openpyxl import Workbook

NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def typed(field):
    field = field.strip()
    if NUMBER.fullmatch(field):
        return float(field)
    low = field.lower()
    if low in ("true", "false"):
        return low == "true"
    return field


def main():
    title, source, out = sys.argv[1:4]
    book = Workbook(write_only=True)
    book.properties.title = title
    sheet = book.create_sheet("Sheet1")
    with open(source, newline="") as f:
        for row in csv.reader(f):
            sheet.append([typed(v) for v in row])
    book.save(out)


if __name__ == "__main__":
    main()
