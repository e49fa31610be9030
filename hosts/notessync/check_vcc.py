#!/usr/bin/python3
"""Reads every file the synchronisation tool exported with the vCard and
vCalendar 1.0 reference parser in Debian's libical (libicalvcal, through
ctypes) and compares it, field for field, with what the Notes documents
held: a second reader, independent of ours and of python3-vobject.

That parser keeps a few habits of its own, which the comparison allows
for: it undoes no backslash escape, it splits every value at each ";"
(escaped or not) and drops the blanks after it, it leaves a quoted-printable structured value whole, and
it hands text back as one wide character per byte, with line breaks as
U+2029 U+2028.

usage: check_vcc.py EXPORT_FOLDER EXPECTED_JSON
"""
import ctypes
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_vobject import check_folder  # noqa: E402  (the same walk over the export)

NOVALUE, STRINGZ, USTRINGZ = 0, 1, 2
COMPONENTS = {
    "N": ["F", "G", "ADDN", "NPRE", "NSUF"],
    "ADR": ["BOX", "EXT ADD", "STREET", "L", "R", "PC", "C"],
    "ORG": ["ORGNAME", "OUN"],
}


class Iterator(ctypes.Structure):
    _fields_ = [("start", ctypes.c_void_p), ("next", ctypes.c_void_p)]


def load():
    lib = ctypes.CDLL("libicalvcal.so.3")
    signatures = {
        "Parse_MIME": (ctypes.c_void_p, [ctypes.c_char_p, ctypes.c_ulong]),
        "vObjectName": (ctypes.c_char_p, [ctypes.c_void_p]),
        "vObjectValueType": (ctypes.c_int, [ctypes.c_void_p]),
        "vObjectUStringZValue": (ctypes.c_void_p, [ctypes.c_void_p]),
        "vObjectStringZValue": (ctypes.c_char_p, [ctypes.c_void_p]),
        "initPropIterator": (None, [ctypes.POINTER(Iterator), ctypes.c_void_p]),
        "moreIteration": (ctypes.c_int, [ctypes.POINTER(Iterator)]),
        "nextVObject": (ctypes.c_void_p, [ctypes.POINTER(Iterator)]),
        "cleanVObject": (None, [ctypes.c_void_p]),
    }
    for name, (restype, argtypes) in signatures.items():
        getattr(lib, name).restype = restype
        getattr(lib, name).argtypes = argtypes
    return lib


LIB = load()


class Node:
    """One object of the parser's tree: name, text value, children."""

    def __init__(self, ptr):
        self.name = LIB.vObjectName(ptr).decode("ascii").upper()
        kind = LIB.vObjectValueType(ptr)
        self.has_value = kind != NOVALUE
        self.value = None
        if kind == USTRINGZ:
            self.value = text(ctypes.wstring_at(LIB.vObjectUStringZValue(ptr)))
        elif kind == STRINGZ:
            self.value = LIB.vObjectStringZValue(ptr).decode("latin-1")
        self.children = []
        it = Iterator()
        LIB.initPropIterator(ctypes.byref(it), ptr)
        while LIB.moreIteration(ctypes.byref(it)):
            self.children.append(Node(LIB.nextVObject(ctypes.byref(it))))

    def all(self, name):
        return [c for c in self.children if c.name == name]

    def first(self, name):
        found = self.all(name)
        return found[0] if found else None

    def types(self):
        return [c.name for c in self.children if not c.has_value]


def text(wide):
    """The parser's wide text back to the UTF-8 text the file held."""
    wide = wide.replace("\u2029\u2028", "\r\n").replace("\u2028", "\n").replace("\u2029", "\r")
    return wide.encode("latin-1").decode("utf-8")


def parse(data, where):
    ptr = LIB.Parse_MIME(data, len(data))
    if not ptr:
        fail("%s: the reference parser could not read it" % where)
    node = Node(ptr)
    LIB.cleanVObject(ptr)
    return node


def fail(message):
    print("check_vcc: " + message, file=sys.stderr)
    sys.exit(1)


def unescape(value):
    return re.sub(r"\\([;,\\])", r"\1", value)


def squeeze(value):
    # The parser drops the blanks after every ";" and the empty components
    # at the end.
    return re.sub(r";[ \t]+", ";", value).rstrip(";")


def structured(prop):
    names = COMPONENTS[prop.name]
    parts = [prop.first(n).value if prop.first(n) else "" for n in names]
    if not any(parts) and prop.first(names[0]) is None:
        return ""
    return squeeze(";".join(parts))


def escaped(components):
    return squeeze(";".join(c.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,") for c in components))


def same_text(got, want):
    return got is not None and squeeze(unescape(got)) == squeeze(want)


def check_vcard(card, want, where):
    if card.name != "VCARD":
        fail("%s: %s where a VCARD was expected" % (where, card.name))
    n = card.first("N")
    if n is None or structured(n) != escaped(want["n"]):
        fail("%s: N %r, want %r" % (where, n and structured(n), escaped(want["n"])))
    for key in ("fn", "title", "url", "note", "bday"):
        if key in want:
            prop = card.first(key.upper())
            if not same_text(prop and prop.value, want[key]):
                fail("%s: %s %r, want %r" % (where, key.upper(), prop and prop.value, want[key]))
    if "org" in want:
        org = card.first("ORG")
        if org is None or structured(org) != escaped(want["org"]):
            fail("%s: ORG %r, want %r" % (where, org and structured(org), want["org"]))
    if "adr" in want:
        types, components = want["adr"][0], want["adr"][1:]
        for adr in card.all("ADR"):
            if adr.types() == types:
                if structured(adr) != escaped(components):
                    fail("%s: ADR %r, want %r" % (where, structured(adr), escaped(components)))
                break
        else:
            fail("%s: no ADR of type %r" % (where, types))
    if "tel" in want:
        tels = {" ".join(t.types()): t.value for t in card.all("TEL")}
        for types, number in want["tel"].items():
            if tels.get(types) != number:
                fail("%s: TEL %s %r, want %r" % (where, types, tels.get(types), number))
    if "email" in want:
        emails = [e.value for e in card.all("EMAIL")]
        if emails != [want["email"]]:
            fail("%s: EMAIL %r, want %r" % (where, emails, want["email"]))


def check_vcalendar(cal, want, where):
    items = cal.all(want["kind"].upper())
    if cal.name != "VCALENDAR" or len(items) != 1:
        fail("%s: %d %s components" % (where, len(items), want["kind"]))
    for key, expected in want.items():
        if key == "kind":
            continue
        prop = items[0].first(key.upper())
        if not same_text(prop and prop.value, expected):
            fail("%s: %s %r, want %r" % (where, key.upper(), prop and prop.value, expected))


def check_vmessage(data, want, where):
    # The parser knows no VMSG; its envelope's vCards it reads.
    cards = [parse(c, where) for c in re.findall(rb"BEGIN:VCARD\r\n.*?END:VCARD\r\n", data, re.S)]
    if not cards:
        fail("%s: no vCard in the message" % where)
    sender = [e.value for e in cards[0].all("EMAIL")]
    if sender != [want["from"]]:
        fail("%s: originator %r, want %r" % (where, sender, want["from"]))
    recipients = [c.first("EMAIL").value for c in cards[1:]]
    if recipients != want["to"]:
        fail("%s: recipients %r, want %r" % (where, recipients, want["to"]))


def main():
    check_folder(sys.argv[1], sys.argv[2], {
        ".vcf": lambda data, want, where: check_vcard(parse(data, where), want, where),
        ".vcs": lambda data, want, where: check_vcalendar(parse(data, where), want, where),
        ".vmg": check_vmessage,
    }, "check_vcc")


if __name__ == "__main__":
    main()
