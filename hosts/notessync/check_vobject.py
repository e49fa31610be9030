#!/usr/bin/python3
"""Reads every file the synchronisation tool exported with python3-vobject
and compares it, field for field, with what the Notes documents held.
vCard 2.1 quoted-printable values may continue over soft line breaks,
which vobject reads with allowQP.

usage: check_vobject.py EXPORT_FOLDER EXPECTED_JSON
"""
import json
import os
import re
import sys

import vobject


def fail(message):
    print("check_vobject: " + message, file=sys.stderr)
    sys.exit(1)


def value(component, name):
    child = getattr(component, name.lower(), None)
    return None if child is None else child.value


def check_vcard(card, want, where):
    n = card.n.value
    got = [n.family, n.given, n.additional, n.prefix, n.suffix]
    if got != want["n"]:
        fail("%s: N %r, want %r" % (where, got, want["n"]))
    for key in ("fn", "title", "url", "note", "bday"):
        if key in want and value(card, key) != want[key]:
            fail("%s: %s %r, want %r" % (where, key, value(card, key), want[key]))
    if "org" in want and value(card, "org") != want["org"]:
        fail("%s: ORG %r, want %r" % (where, value(card, "org"), want["org"]))
    if "adr" in want:
        types = want["adr"][0]
        for adr in card.contents.get("adr", []):
            if [t.upper() for t in adr.singletonparams] == types:
                a = adr.value
                got = [a.box, a.extended, a.street, a.city, a.region, a.code, a.country]
                if got != want["adr"][1:]:
                    fail("%s: ADR %r, want %r" % (where, got, want["adr"][1:]))
                break
        else:
            fail("%s: no ADR of type %r" % (where, types))
    if "tel" in want:
        tels = {" ".join(t.singletonparams).upper(): t.value for t in card.contents.get("tel", [])}
        for types, number in want["tel"].items():
            if tels.get(types) != number:
                fail("%s: TEL %s %r, want %r" % (where, types, tels.get(types), number))
    if "email" in want:
        emails = [e.value for e in card.contents.get("email", [])]
        if emails != [want["email"]]:
            fail("%s: EMAIL %r, want %r" % (where, emails, want["email"]))


def check_vcalendar(cal, want, where):
    kind = want["kind"]
    items = cal.contents.get(kind, [])
    if len(items) != 1:
        fail("%s: %d %s components" % (where, len(items), kind))
    item = items[0]
    for key, expected in want.items():
        if key == "kind":
            continue
        got = value(item, key)
        if isinstance(got, list):
            got = ",".join(got)
        if hasattr(got, "strftime"):
            got = got.strftime("%Y%m%dT%H%M%SZ")
        if got != expected:
            fail("%s: %s %r, want %r" % (where, key.upper(), got, expected))


def check_vmessage(text, want, where):
    # The envelope's vCards go to the peer parser; the body is plain text.
    cards = [vobject.readOne(c) for c in re.findall(r"BEGIN:VCARD\r\n.*?END:VCARD\r\n", text, re.S)]
    if not cards:
        fail("%s: no vCard in the message" % where)
    sender = [e.value for e in cards[0].contents.get("email", [])]
    if sender != [want["from"]]:
        fail("%s: originator %r, want %r" % (where, sender, want["from"]))
    recipients = [c.email.value for c in cards[1:]]
    if recipients != want["to"]:
        fail("%s: recipients %r, want %r" % (where, recipients, want["to"]))
    for prop, key in (("X-IRMC-BOX", "box"), ("X-IRMC-STATUS", "status")):
        if "\r\n%s:%s\r\n" % (prop, want[key]) not in text:
            fail("%s: %s is not %r" % (where, prop, want[key]))
    body = text.split("BEGIN:VBODY\r\n", 1)[1].split("\r\nEND:VBODY\r\n", 1)[0]
    headers, _, content = body.partition("\r\n\r\n")
    fields = dict(line.split(": ", 1) for line in headers.split("\r\n"))
    for name, key in (("Subject", "subject"), ("Date", "date"), ("From", "from")):
        if fields.get(name) != want[key]:
            fail("%s: %s %r, want %r" % (where, name, fields.get(name), want[key]))
    if content.replace("\r\n", "\n") != want["body"]:
        fail("%s: body %r, want %r" % (where, content, want["body"]))


def check_folder(folder, expected_path, checks, tag):
    """Runs the check of each exported file's kind ({".vcf": check(data,
    want, where), ...}, data as bytes) against the expected fields of the
    document it came from; every document must be there."""
    def stop(message):
        print("%s: %s" % (tag, message), file=sys.stderr)
        sys.exit(1)

    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    seen = set()
    for name in sorted(os.listdir(folder)):
        ident, ext = os.path.splitext(name)
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if ident not in expected:
            stop("%s: no Notes document with this id" % name)
        if ext not in checks:
            stop("%s: unexpected file" % name)
        checks[ext](data, expected[ident], name)
        seen.add(ident)
    missing = set(expected) - seen
    if missing:
        stop("not exported: %s" % ", ".join(sorted(missing)))
    print("%s: %d files match their Notes documents" % (tag, len(seen)))


def main():
    read = lambda data: vobject.readOne(data.decode("utf-8"), allowQP=True)
    check_folder(sys.argv[1], sys.argv[2], {
        ".vcf": lambda data, want, where: check_vcard(read(data), want, where),
        ".vcs": lambda data, want, where: check_vcalendar(read(data), want, where),
        ".vmg": lambda data, want, where: check_vmessage(data.decode("utf-8"), want, where),
    }, "check_vobject")


if __name__ == "__main__":
    main()
