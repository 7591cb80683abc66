#!/usr/bin/python3
"""Golden checks of the diagram parsers: office_probe reads a diagram text on
stdin and prints the model as JSON; each case gives the lines of a text and
the whole model expected (None where the parser gives nothing).  The printed
text is compared exactly, so field order, floats written as 386.0 and null
for absent values count too.

usage: check_diagram.py OFFICE_PROBE diagram-KIND    (KIND: lines, flowchart, sequence, state, er, pie, gantt)
"""
import json
import subprocess
import sys

import check_office as office
from check_office import expect


def probe_model(probe, kind, text):
    proc = subprocess.run([probe, "diagram", kind], input=text.encode(), capture_output=True)
    expect(proc.returncode == 0, f"{kind} keluar dengan {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    return proc.stdout.decode()


def as_json(model):
    return json.dumps(model, separators=(",", ":"), ensure_ascii=False) + "\n"


def check_cases(probe, kind, cases):
    for lines, want in cases:
        got = probe_model(probe, kind, "\n".join(lines) + "\n")
        expect(got == as_json(want), f"{lines}:\n  dapat    {got.strip()}\n  harapan  {as_json(want).strip()}")


# --- flowchart --------------------------------------------------------------------------------

def node(id, label=None, shape="Rectangle", subgraph=None):
    return {"id": id, "label": id if label is None else label, "subgraph": subgraph, "shape": shape}


def edge(source, target, label=None, arrow=True):
    return {"from": source, "to": target, "label": label, "arrow": arrow}


def flow(nodes=(), edges=(), subgraphs=(), ltr=False):
    return {"subgraphs": list(subgraphs), "nodes": list(nodes), "edges": list(edges), "left_to_right": ltr}


def group(id, title, node_ids):
    return {"id": id, "title": title, "node_ids": node_ids}


AB = [node("A"), node("B")]

FLOWCHART = [
    (["graph TD", "A[Start] --> B{Ok?}", "B -->|Yes| C((Done))"],
     flow([node("A", "Start"), node("B", "Ok?", "Diamond"), node("C", "Done", "Rounded")],
          [edge("A", "B"), edge("B", "C", "Yes")])),
    (["flowchart LR", "A --> B"], flow(AB, [edge("A", "B")], ltr=True)),
    (["graph RL", "A --> B"], flow(AB, [edge("A", "B")])),
    (["graph LR", "graph TD", "A --> B"], flow(AB, [edge("A", "B")])),
    (["A --> B"], flow(AB, [edge("A", "B")])),
    (["A --- B"], flow(AB, [edge("A", "B", arrow=False)])),
    (["A -.-> B", "A ==> B"], flow(AB, [edge("A", "B"), edge("A", "B")])),
    (["A --> B --> C"], flow(AB, [edge("A", "B")])),
    (["A --- B --> C"], flow([node("A --- B"), node("C")], [edge("A --- B", "C")])),
    (["A -->|yes B"], flow([node("A"), node("|yes B")], [edge("A", "|yes B")])),
    (['A -->|"Go **now**"| B', "A -->|| B"], flow(AB, [edge("A", "B", "Go **now**"), edge("A", "B", "")])),
    (["A --> B", "A[Start]", "B{x}"], flow(AB, [edge("A", "B")])),
    (["subgraph S1 [Group one]", "A --> B", "end", "C[Out]", 'subgraph "My Group"', "D", "end"],
     flow([node("A", subgraph="S1"), node("B", subgraph="S1"), node("C", "Out")], [edge("A", "B")],
          [group("S1", "Group one", ["A", "B"]), group("My Group", "My Group", [])])),
    (["X[Ext]", "subgraph G [**Inner** part]", "X --> Y", "Y[again]", "end"],
     flow([node("X", "Ext"), node("Y", subgraph="G")], [edge("X", "Y")], [group("G", "Inner part", ["X", "Y"])])),
    (["subgraph S", "A[a]", "end", "subgraph S", "B[b]", "subgraph T", "C[c]", "end", "D[d]"],
     flow([node("A", "a", subgraph="S"), node("B", "b", subgraph="S"), node("C", "c", subgraph="T"), node("D", "d")],
          subgraphs=[group("S", "S", ["A", "B"]), group("S", "S", []), group("T", "T", ["C"])])),
    (["A", "%% A --> B", "   ", "\u00a0"], flow()),
    (['A["Quoted"]', "B[**Bold**]", "C([Stadium])", "D[[Sub]]", "E{{Hex}}", "F(((Dbl)))", "G(Round)", "[Anon]"],
     flow([node("A", "Quoted"), node("B", "Bold"), node("C", "Stadium", "Rounded"), node("D", "[Sub]"),
           node("E", "{Hex}", "Diamond"), node("F", "(Dbl)", "Rounded"), node("G", "Round", "Rounded"),
           node("", "Anon")])),
    (["end", "graphite --> x", "subgraphs"], flow(subgraphs=[group("s", "s", [])])),
]


# --- sequence ---------------------------------------------------------------------------------

def who(id, label=None):
    return {"id": id, "label": id if label is None else label}


def msg(source, target, text="", kind="SolidArrow"):
    return {"from": source, "to": target, "text": text, "kind": kind}


def seq(participants=(), messages=(), title=None):
    return {"participants": list(participants), "messages": list(messages), "title": title}


SEQUENCE = [
    (["sequenceDiagram", "participant A as Server", "A->>B: Hello"],
     seq([who("A", "Server"), who("B")], [msg("A", "B", "Hello")])),
    (["sequenceDiagram", "A-->>B: ok", "A->B", "A-->B: x"],
     seq([who("A"), who("B")], [msg("A", "B", "ok", "DottedArrow"), msg("A", "B", "", "SolidLine"),
                                msg("A", "B", "x", "DottedLine")])),
    (["A->>B: x"], None),
    (["A->>B: x", "sequenceDiagram"], seq()),
    (["sequenceDiagram", "A->>B: x", "participant A as Server"], seq([who("A"), who("B")], [msg("A", "B", "x")])),
    (["sequenceDiagram", "actor U", "participant U", 'participant "Web App"', "actor D as **Db**"],
     seq([who("U"), who("Web App"), who("D", "Db")])),
    (["sequenceDiagram", "A->>B: a: **b**"], seq([who("A"), who("B")], [msg("A", "B", "a: b")])),
    (["sequenceDiagram", "A->>B: go -->> now"], seq()),
    (["sequenceDiagram", "A->>+B: x"], seq([who("A"), who("+B")], [msg("A", "+B", "x")])),
    (["sequenceDiagram", "autonumber", "Note over A: x", "loop Every minute", "end"], seq()),
    (["sequenceDiagram", "title: Flow"], seq(title="Flow")),
    (["sequenceDiagram", "title Flow", "title: **Later**"], seq(title="Later")),
]


# --- state ------------------------------------------------------------------------------------

def move(source, target, label=None):
    return {"from": source, "to": target, "label": label}


def states(names=(), transitions=(), title=None):
    return {"states": list(names), "transitions": list(transitions), "title": title}


STATE = [
    (["stateDiagram-v2", "[*] --> Still", "Still --> Moving : go", "Moving --> [*]"],
     states(["Still", "Moving"], [move("[*]", "Still"), move("Still", "Moving", "go"), move("Moving", "[*]")])),
    (["stateDiagram", "A --> B :", "A --> B : **soon**"], states(["A", "B"], [move("A", "B", ""), move("A", "B", "soon")])),
    (["stateDiagram", "state Idle", "state Busy {", "Busy --> Idle", "}"],
     states(["Idle", "Busy"], [move("Busy", "Idle")])),
    (["stateDiagram", 'state "Quoted"', 'state "Long name" as L', "state [*]"], states(["Quoted", "Long"])),
    (["stateDiagram", "A --> B --> C"], states(["A", "B"], [move("A", "B")])),
    (["stateDiagram", "A : waiting", "A : x --> y", "--", "title: States"], states(title="States")),
    (["A --> B"], None),
    (["A --> B", "stateDiagram"], states()),
]


# --- er ---------------------------------------------------------------------------------------

def entity(name, attributes=()):
    return {"name": name, "attributes": list(attributes)}


def attr(type_name, name, keys=()):
    return {"type_name": type_name, "name": name, "keys": list(keys)}


def rel(source, target, left, right, label):
    return {"from": source, "to": target, "left_cardinality": left, "right_cardinality": right, "label": label}


def er(entities=(), relationships=(), title=None):
    return {"entities": list(entities), "relationships": list(relationships), "title": title}


ER = [
    (["erDiagram", "CUSTOMER ||--o{ ORDER : places"],
     er([entity("CUSTOMER"), entity("ORDER")], [rel("CUSTOMER", "ORDER", "||", "{o", "places")])),
    (["erDiagram", "CUSTOMER {", "string name PK", "int age", "}", "CUSTOMER{{", "string id pk uk Pk x", "}"],
     er([entity("CUSTOMER", [attr("string", "name", ["PK"]), attr("int", "age"),
                             attr("string", "id", ["PK", "UK", "PK"])])])),
    (["erDiagram", "A {", "string id PK, FK", "A ||--o{ B : x", "lonely", "}"],
     er([entity("A", [attr("string", "id", ["FK"]), attr("A", "||--o{")])])),
    (["erDiagram", "ORDER", "ORDER ITEM", "A:B"], er([entity("ORDER"), entity("A:B")])),
    (["erDiagram", "A -- B", "A -- B : x", "A ||--|{ : x"], er([entity("A"), entity("B")], [rel("A", "B", "--", "--", "x")])),
    (["erDiagram", 'A }|..|| B : "has"', "A |o--o| C :"],
     er([entity("A"), entity("B"), entity("C")], [rel("A", "B", "}|", "||", "has"), rel("A", "C", "|o", "|o", "")])),
    (["erDiagram", "{", "int n", "}"], er([entity("", [attr("int", "n")])])),
    (["A ||--o{ B : x", "erDiagram", "title: **Shop**"], er(title="Shop")),
    (["A ||--o{ B : x"], None),
]


# --- pie --------------------------------------------------------------------------------------

def pie(slices, title=None, show_data=False):
    return {"slices": [{"label": l, "value": v} for l, v in slices], "title": title, "show_data": show_data}


PIE = [
    (["pie title Pets", '"Dogs" : 386', '"Cats" : 85.5'], pie([("Dogs", 386.0), ("Cats", 85.5)], "Pets")),
    (["pie showData", '"A" : 1', "pie"], pie([("A", 1.0)], show_data=True)),
    (["pie", '"A" : 0', '"B" : -1', '"C" : abc', '"D" : 12%', '"" : 5', ": 5", "E : 1,000", "F : 3 kg", "G : 2"],
     pie([("G", 2.0)])),
    (["pie showData", '"A" : 0'], None),
    (["pie", '"A" : 1', "pieces : 3"], pie([("A", 1.0)])),
    (["pie", '"x" : inf', '"y" : 1e999', '"z" : nan', '"w" : -inf', "v : 1e-999", "ok : +5", "dot : .5", "e : 5e1"],
     pie([("ok", 5.0), ("dot", 0.5), ("e", 50.0)])),
    (['"A" : 1', 'pie title "\'Pets\'"', "'Dogs' : 3", 'title "**Later**"'], pie([("Dogs", 3.0)], "Later")),
    (["pie title   ", "A : 1"], pie([("A", 1.0)])),
    (["A : 1"], None),
]


# --- gantt ------------------------------------------------------------------------------------

def task(name, start, duration, status="Normal", section="Design"):
    return {"name": name, "section": section, "start": start, "duration": duration, "status": status}


def gantt(sections, tasks, title=None):
    return {"sections": sections, "tasks": tasks, "title": title}


GANTT = [
    (["gantt", "title Plan", "section Design", "Sketch : done, 3d", "Review : active, 1w", "Ship : crit, 20d",
      "Last : 1d"],
     gantt(["Design"], [task("Sketch", 0.0, 3.0, "Done"), task("Review", 3.0, 7.0, "Active"),
                        task("Ship", 10.0, 20.0, "Critical"), task("Last", 20.0, 1.0)], "Plan")),
    (["gantt", "section Design", "Task : a1, after a0", "Half : 0.5d", "Weeks : 2W", "Plain : 3", "Both : done, crit",
      "Tiny : 1.1d"],
     gantt(["Design"], [task("Task", 0.0, 5.0), task("Half", 5.0, 1.0), task("Weeks", 6.0, 14.0),
                        task("Plain", 16.0, 3.0), task("Both", 19.0, 5.0, "Critical"), task("Tiny", 24.0, 1.1)])),
    (["gantt", "A : 1d", "section Design", "B : 2d", "section: Tugas", "C : 1d"],
     gantt(["Tugas", "Design"], [task("A", 0.0, 1.0, section="Tugas"), task("B", 1.0, 2.0),
                                 task("C", 3.0, 1.0, section="Tugas")])),
    (["gantt", "dateFormat YYYY-MM-DD", "axisFormat %m/%d", "excludes weekends", "no colon here"], None),
    (["gantt", "section Build", ":"], gantt(["Build"], [task("", 0.0, 5.0, section="Build")])),
    (["gantt", "T : 1e39d", "U : 1e38w", "V : inf", "W : nan, 1e-60"],
     gantt(["Tugas"], [task("T", 0.0, 5.0, section="Tugas"), task("U", 5.0, 5.0, section="Tugas"),
                       task("V", 10.0, 5.0, section="Tugas"), task("W", 15.0, 1.0, section="Tugas")])),
    (["A : 1d", "gantt", "title \"'Q1'\"", "section", "section ", "B : 1d"],
     gantt(["Tugas"], [task("B", 0.0, 1.0, section="Tugas")], "Q1")),
    (["A : 1d"], None),
]


# --- the line rules, the must-show texts and usage --------------------------------------------

def check_lines(probe):
    lf = ["graph LR", "subgraph S [Group]", "A[Start] -->|go| B", "end"]
    plain = probe_model(probe, "flowchart", "\n".join(lf) + "\n")
    expect(probe_model(probe, "flowchart", "\r\n".join(lf) + "\r\n") == plain, "CRLF berbeda dari LF")
    spaced = "\n".join(f"\u00a0\u3000{line}\u3000\t\u00a0" for line in lf)
    expect(probe_model(probe, "flowchart", spaced) == plain, "spasi Unicode di tepi baris tidak dipangkas")
    expect(probe_model(probe, "flowchart", "%% A --> B\n%%graph LR\n") == as_json(flow()), "baris %% tidak dilewati")
    pets = probe_model(probe, "pie", "\u3000pie title Pets\r\n%% \"Rats\" : 4\r\n\u00a0\"Dogs\" : 386\r\n\"Cats\" : 85.5")
    expect(pets == '{"slices":[{"label":"Dogs","value":386.0},{"label":"Cats","value":85.5}],'
           '"title":"Pets","show_data":false}\n', f"pie: {pets!r}")
    for args in (["diagram"], ["diagram", "class"], ["diagram", "pie", "lebih"]):
        proc = subprocess.run([probe, *args], input=b"", capture_output=True)
        expect(proc.returncode == 2 and proc.stdout == b"" and b"pemakaian" in proc.stderr, f"{args}: {proc}")


def case_check(kind, cases):
    return lambda probe, tmp: check_cases(probe, kind, cases)


# Run by the office checks' runner, under these names.
office.CHECKS.update({
    "diagram-lines": lambda probe, tmp: check_lines(probe),
    "diagram-flowchart": case_check("flowchart", FLOWCHART),
    "diagram-sequence": case_check("sequence", SEQUENCE),
    "diagram-state": case_check("state", STATE),
    "diagram-er": case_check("er", ER),
    "diagram-pie": case_check("pie", PIE),
    "diagram-gantt": case_check("gantt", GANTT),
})

if __name__ == "__main__":
    sys.exit(office.main())
