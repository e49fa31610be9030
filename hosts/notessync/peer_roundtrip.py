#!/usr/bin/python3
"""A round trip through a peer: python3-vobject writes contacts (vCard 3.0)
and events and to-dos (iCalendar 2.0) with non-ASCII text, lines long
enough to be folded and every telephone type; the synchronisation tool
imports them and exports them again, and vobject reads the export back,
field for field.

usage: peer_roundtrip.py write FOLDER UTC_OFFSET_HOURS
       peer_roundtrip.py check EXPORT_FOLDER EXPECTED_JSON

`write` puts contacts.vcf, calendar.ics and expected.json (what the
export must say) into FOLDER; the offset is the local time zone's, in
which the store keeps floating times.
"""
import datetime
import json
import os
import sys

import vobject

UTC = vobject.icalendar.utc
LONG_NOTE = ("Zoë keeps the keys; ask her, or the porter, before nine. This line is long enough that "
             "every writer folds it\nand it has a second line too.")
# Telephone types as vobject writes them, and where the store keeps each:
# a field (the export's TEL type) or, for types without one, the note.
PHONES = [
    (["cell"], "+49 170 1", "CELL"),
    (["work", "voice"], "+49 221 2", "WORK VOICE"),
    (["home", "voice"], "+49 221 3", "HOME VOICE"),
    (["home", "fax"], "+49 221 4", "HOME FAX"),
    (["work", "fax"], "+49 221 5", "WORK FAX"),
    (["pager"], "+49 221 6", "PAGER"),
    (["car"], "+49 170 7", None),
    (["isdn"], "+49 221 8", None),
    (["video"], "+49 221 9", None),
]


def fail(message):
    print("peer_roundtrip: " + message, file=sys.stderr)
    sys.exit(1)


def write(folder, offset_hours):
    cards = []
    card = vobject.vCard()
    card.add("n").value = vobject.vcard.Name(family="Müller-Lüdenscheidt", given="Zoë", additional="Å",
                                            prefix="Dr.", suffix="")
    card.add("fn").value = "Dr. Zoë Müller-Lüdenscheidt"
    card.add("org").value = ["Ærø; Co.", "Forschung & Entwicklung"]
    card.add("title").value = "Chemikerin, leitend"
    adr = card.add("adr")
    adr.value = vobject.vcard.Address(street="Hauptstraße 1", city="Köln", region="NRW", code="50667",
                                      country="Deutschland")
    adr.type_paramlist = ["home"]
    card.add("email").value = "zoe@example.de"
    card.add("url").value = "http://example.de/~zoë"
    card.add("note").value = LONG_NOTE
    for types, number, _ in PHONES:
        tel = card.add("tel")
        tel.value = number
        tel.type_paramlist = types
    cards.append(card)
    plain = vobject.vCard()
    plain.add("n").value = vobject.vcard.Name(family="Ng", given="Lee")
    plain.add("fn").value = "Lee Ng"
    cards.append(plain)
    with open(os.path.join(folder, "contacts.vcf"), "w", encoding="utf-8", newline="") as f:
        for c in cards:
            f.write(c.serialize())

    cal = vobject.iCalendar()
    event = cal.add("vevent")
    event.add("summary").value = "Budget; zweite Runde – Köln"
    event.add("dtstart").value = datetime.datetime(2002, 6, 19, 14, 0, tzinfo=UTC)
    event.add("dtend").value = datetime.datetime(2002, 6, 19, 15, 30, tzinfo=UTC)
    event.add("location").value = "Raum 4, Gebäude Süd"
    event.add("description").value = LONG_NOTE
    floating = cal.add("vevent")
    floating.add("summary").value = "Floating lunch"
    floating.add("dtstart").value = datetime.datetime(2002, 6, 20, 12, 0)
    floating.add("dtend").value = datetime.datetime(2002, 6, 20, 13, 0)
    todo = cal.add("vtodo")
    todo.add("summary").value = "Steuererklärung"
    todo.add("due").value = datetime.datetime(2002, 6, 20, 17, 0, tzinfo=UTC)
    todo.add("status").value = "COMPLETED"
    todo.add("completed").value = datetime.datetime(2002, 6, 20, 23, 30, tzinfo=UTC)
    todo.add("priority").value = "1"
    with open(os.path.join(folder, "calendar.ics"), "w", encoding="utf-8", newline="") as f:
        f.write(cal.serialize())

    offset = datetime.timedelta(hours=offset_hours)
    stamp = lambda d: d.strftime("%Y%m%dT%H%M%SZ")
    kept = "\r\n".join("TEL;%s:%s" % (";".join(t.upper() for t in types), number)
                       for types, number, field in PHONES if field is None)
    expected = {
        "Müller-Lüdenscheidt": {
            "n": ["Müller-Lüdenscheidt", "Zoë", "Å", "Dr.", ""],
            "fn": "Dr. Zoë Müller-Lüdenscheidt",
            "org": ["Ærø; Co.", "Forschung & Entwicklung"],
            "title": "Chemikerin, leitend",
            "adr": ["", "", "Hauptstraße 1", "Köln", "NRW", "50667", "Deutschland"],
            "email": "zoe@example.de",
            "url": "http://example.de/~zoë",
            "tel": {field: number for _, number, field in PHONES if field},
            "note": LONG_NOTE.replace("\n", "\r\n") + "\r\n" + kept,
        },
        "Ng": {"n": ["Ng", "Lee", "", "", ""], "fn": "Lee Ng"},
        "Budget; zweite Runde – Köln": {
            "kind": "vevent", "dtstart": "20020619T140000Z", "dtend": "20020619T153000Z",
            "location": "Raum 4, Gebäude Süd", "description": LONG_NOTE.replace("\n", "\r\n")},
        "Floating lunch": {
            "kind": "vevent", "dtstart": stamp(datetime.datetime(2002, 6, 20, 12, 0) - offset),
            "dtend": stamp(datetime.datetime(2002, 6, 20, 13, 0) - offset)},
        "Steuererklärung": {
            "kind": "vtodo", "due": "20020620T170000Z", "status": "COMPLETED", "priority": "1",
            "completed": (datetime.datetime(2002, 6, 20, 23, 30) + offset).strftime("%Y%m%dT000000")},
    }
    with open(os.path.join(folder, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f, ensure_ascii=False, indent=1)


def value(component, name):
    child = getattr(component, name, None)
    if child is None:
        return None
    v = child.value
    if isinstance(v, datetime.datetime):
        return v.astimezone(UTC).strftime("%Y%m%dT%H%M%SZ") if v.tzinfo else v.strftime("%Y%m%dT%H%M%S")
    if isinstance(v, datetime.date):
        return v.strftime("%Y%m%d")
    return v


def check_card(card, want, where):
    n = card.n.value
    got = [n.family, n.given, n.additional, n.prefix, n.suffix]
    if got != want["n"]:
        fail("%s: N %r, want %r" % (where, got, want["n"]))
    for key in ("fn", "title", "url", "note", "org"):
        if key in want and value(card, key) != want[key]:
            fail("%s: %s %r, want %r" % (where, key.upper(), value(card, key), want[key]))
    if "adr" in want:
        a = card.adr.value
        got = [a.box, a.extended, a.street, a.city, a.region, a.code, a.country]
        if got != want["adr"]:
            fail("%s: ADR %r, want %r" % (where, got, want["adr"]))
    if "email" in want and [e.value for e in card.contents.get("email", [])] != [want["email"]]:
        fail("%s: EMAIL %r" % (where, [e.value for e in card.contents.get("email", [])]))
    if "tel" in want:
        tels = {" ".join(t.singletonparams).upper(): t.value for t in card.contents.get("tel", [])}
        if tels != want["tel"]:
            fail("%s: TEL %r, want %r" % (where, tels, want["tel"]))


def check(folder, expected_path):
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    seen = set()
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
            item = vobject.readOne(f.read(), allowQP=True)
        if name.endswith(".vcf"):
            key = item.n.value.family
            if key not in expected:
                fail("%s: an unexpected contact %r" % (name, key))
            check_card(item, expected[key], name)
        else:
            parts = item.contents.get("vevent", []) + item.contents.get("vtodo", [])
            if len(parts) != 1:
                fail("%s: %d items" % (name, len(parts)))
            part = parts[0]
            key = part.summary.value
            want = expected.get(key)
            if want is None or part.name.lower() != want["kind"]:
                fail("%s: an unexpected %s %r" % (name, part.name, key))
            for field, expected_value in want.items():
                if field != "kind" and value(part, field) != expected_value:
                    fail("%s: %s %r, want %r" % (name, field.upper(), value(part, field), expected_value))
        seen.add(key)
    if seen != set(expected):
        fail("exported %s, want %s" % (sorted(seen), sorted(expected)))
    print("peer_roundtrip: %d documents came back field for field" % len(seen))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], float(sys.argv[3]))
    else:
        check(sys.argv[2], sys.argv[3])
