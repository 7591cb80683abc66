"""The peer of bench/office_records: the document as a dict, one paragraph
appended per step, and the whole document through json.dumps and json.loads
after every step, as a record crossing between a program and a library would.

usage: peer_json.py DOCUMENT.json PARAGRAPH.json STEPS"""
import copy
import json
import sys

with open(sys.argv[1]) as f:
    doc = json.load(f)
with open(sys.argv[2]) as f:
    paragraph = json.load(f)
steps = int(sys.argv[3])
for i in range(steps):
    element = copy.deepcopy(paragraph)
    run = element["Paragraph"]["runs"][0]
    run["text"] = f"Paragraf nomor {i} dari laporan bulanan"
    run["style"]["bold"] = i % 2 == 0
    doc["elements"].append(element)
    doc = json.loads(json.dumps(doc))
print(len(doc["elements"]))
