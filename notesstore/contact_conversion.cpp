// Person documents of the address book to and from contact records.
#include <cctype>
#include <cstring>

#include "conversions.h"
#include "date_encoding.h"
#include "escaped_text.h"
#include "notes_dispids.h"

namespace osif {

namespace {

template <size_t N>
void Append(char (&field)[N], const std::string& text, bool separator = false) {
  osif_AppendValue(field, text.c_str(), N, separator);
}

template <size_t N>
void Set(char (&field)[N], const char* text) {
  CopyField(field, N, text);
}

std::string Upper(const char* text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

struct Components {
  explicit Components(const char* text) : p(text) {}
  std::string Next() {
    std::string out;
    p = osif_NextComponent(p, out);
    return out;
  }
  const char* p;
};

// N as the five components a match compares.
void ReadName(COleDispatchDriver& doc, tOSIF_Contact& r) {
  Append(r.n, ItemText(doc, "LastName"), true);
  Append(r.n, ItemText(doc, "FirstName"), true);
  Append(r.n, ItemText(doc, "MiddleInitial"), true);
  Append(r.n, ItemText(doc, "Title"), true);
  Append(r.n, ItemText(doc, "Suffix"));
}

}  // namespace

void ReadContact(COleDispatchDriver& doc, tOSIF_Contact& r) {
  r.kind = OSIF_OBJ_CONTACT;
  Set(r.id, DocumentId(doc).c_str());
  Set(r.version, "2.1");
  ReadName(doc, r);
  Append(r.fn, ItemText(doc, "FullName"));
  COleDateTime birthday;
  if (ItemDate(doc, "Birthday", birthday) && birthday.m_dt != kNoDate)
    Append(r.bday, osif_DateToText(birthday, DateText::kDateOnly));
  if (!ItemText(doc, "HomeAddress").empty()) {
    auto& a = r.adr[0];
    Append(a.value, "", true);
    Append(a.value, "", true);
    for (const char* item : {"StreetAddress", "City", "State", "ZIP"}) Append(a.value, ItemText(doc, item), true);
    Append(a.value, ItemText(doc, "Country"));
    Set(a.type, "HOME");
  }
  if (!ItemText(doc, "BusinessAddress").empty()) {
    auto& a = r.adr[1];
    Append(a.value, "", true);
    for (const char* item : {"Location", "OfficeStreetAddress", "OfficeCity", "OfficeState", "OfficeZIP"})
      Append(a.value, ItemText(doc, item), true);
    Append(a.value, ItemText(doc, "OfficeCountry"));
    Set(a.type, "WORK");
  }
  for (int i : {1, 0})
    if (r.adr[i].value[0] && std::strlen(r.adr[i].type) + 8 <= sizeof r.adr[i].type) std::strcat(r.adr[i].type, ";POSTAL");
  const std::string department = ItemText(doc, "Department");
  Append(r.org, ItemText(doc, "CompanyName"), !department.empty());
  Append(r.org, department);
  Append(r.title, ItemText(doc, "JobTitle"));
  static const struct {
    const char* item;
    const char* type;
  } kPhones[] = {{"PhoneNumber", "HOME;VOICE"},        {"OfficePhoneNumber", "WORK;VOICE"},
                 {"HomeFAXPhoneNumber", "HOME;FAX"},   {"OfficeFAXPhoneNumber", "WORK;FAX"},
                 {"CellPhoneNumber", "CELL"},          {"PhoneNumber_6", "PAGER"}};
  for (size_t i = 0; i < 6; ++i) {
    Append(r.tel[i].value, ItemText(doc, kPhones[i].item));
    Set(r.tel[i].type, kPhones[i].type);
  }
  Append(r.url, ItemText(doc, "WebSite"));
  Append(r.email[0].value, ItemText(doc, "MailAddress"));
  Set(r.email[0].type, "INTERNET;PREF");
  Append(r.note, ItemText(doc, "Comment"));
  if (std::strstr(r.note, "=0D=0A")) Set(r.noteParam, "ENCODING=QUOTED-PRINTABLE");
}

void WriteContact(COleDispatchDriver& doc, const tOSIF_Contact& r) {
  ReplaceItemText(doc, "Type", "Person");
  ReplaceItemText(doc, "Form", "Person");
  Components n(r.n);
  for (const char* item : {"LastName", "FirstName", "MiddleInitial", "Title", "Suffix"})
    ReplaceItemText(doc, item, n.Next());
  ReplaceItemText(doc, "FullName", Components(r.fn).Next());
  if (r.bday[0]) ReplaceItemDate(doc, "Birthday", osif_TextToDate(r.bday, true));
  for (const auto& a : r.adr) {
    const std::string type = Upper(a.type);
    if (Has(type, "HOME")) {
      Components c(a.value);
      c.Next();
      c.Next();
      const std::string street = c.Next(), city = c.Next(), region = c.Next();
      ReplaceItemText(doc, "StreetAddress", street);
      ReplaceItemText(doc, "City", city);
      ReplaceItemText(doc, "State", region);
      ReplaceItemText(doc, "ZIP", c.Next());
      ReplaceItemText(doc, "Country", c.Next());
      ReplaceItemText(doc, "HomeAddress", street + "\r" + city + "," + region);
    }
    if (Has(type, "WORK")) {
      Components c(a.value);
      c.Next();
      ReplaceItemText(doc, "Location", c.Next());
      const std::string street = c.Next(), city = c.Next(), region = c.Next();
      ReplaceItemText(doc, "OfficeStreetAddress", street);
      ReplaceItemText(doc, "OfficeCity", city);
      ReplaceItemText(doc, "OfficeState", region);
      ReplaceItemText(doc, "OfficeZIP", c.Next());
      ReplaceItemText(doc, "OfficeCountry", c.Next());
      ReplaceItemText(doc, "BusinessAddress", street + "\r" + city + "," + region);
    }
  }
  if (r.title[0]) ReplaceItemText(doc, "JobTitle", Components(r.title).Next());
  if (r.org[0]) {
    Components org(r.org);
    const std::string company = org.Next();
    ReplaceItemText(doc, "CompanyName", company);
    ReplaceItemText(doc, "Department", org.Next());
  }
  for (const auto& t : r.tel) {
    const std::string type = Upper(t.type);
    if (type.empty()) continue;
    const std::string number = Components(t.value).Next();
    if (Has(type, "HOME"))
      ReplaceItemText(doc, Has(type, "VOICE") ? "PhoneNumber" : Has(type, "FAX") ? "HomeFAXPhoneNumber" : "PhoneNumber",
                      number);
    if (Has(type, "WORK"))
      ReplaceItemText(doc,
                      Has(type, "VOICE")  ? "OfficePhoneNumber"
                      : Has(type, "FAX") ? "OfficeFAXPhoneNumber"
                                         : "OfficePhoneNumber",
                      number);
    if (Has(type, "CELL")) ReplaceItemText(doc, "CellPhoneNumber", number);
    if (Has(type, "PAGER")) ReplaceItemText(doc, "PhoneNumber_6", number);
  }
  const char* chosen = nullptr;
  const char* firstInternet = nullptr;
  for (const auto& e : r.email) {
    const std::string type = Upper(e.type);
    if (!Has(type, "INTERNET")) continue;
    if (!firstInternet) firstInternet = e.value;
    if (Has(type, "PREF")) chosen = e.value;
  }
  if (!chosen) chosen = firstInternet;
  if (chosen && chosen[0]) ReplaceItemText(doc, "MailAddress", Components(chosen).Next());
  if (r.url[0]) ReplaceItemText(doc, "WebSite", Components(r.url).Next());
  if (r.note[0]) WriteRichText(doc, "Comment", {Components(r.note).Next()});
}

bool FindContact(const tOSIF_Contact& record, std::string& id) {
  std::string wanted[5];
  Components n(record.n);
  for (std::string& part : wanted) part = n.Next();
  bool found = false;
  WalkFolder(kFolderContacts, [&](COleDispatchDriver& doc) {
    auto scratch = std::make_unique<tOSIF_Contact>();
    std::memset(scratch.get(), 0, sizeof *scratch);
    ReadName(doc, *scratch);
    Components have(scratch->n);
    for (const std::string& part : wanted)
      if (have.Next() != part) return false;
    id = DocumentId(doc);
    found = true;
    return true;
  });
  return found;
}

}  // namespace osif
