// Mail documents to and from message records; the body travels as a
// malloc'ed text the caller frees.
#include <cstdlib>
#include <cstring>

#include "conversions.h"
#include "date_encoding.h"
#include "escaped_text.h"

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

const char* FolderText(tOSIF_STOREID store) {
  switch (store) {
    case OSIF_STORE_MSG_IN: return "INBOX";
    case OSIF_STORE_MSG_SENT: return "SENTBOX";
    default: return "OUTBOX";
  }
}

// Values of a text list, ";"-separated, without the final ";".
template <size_t N>
void AppendList(char (&field)[N], const std::vector<std::string>& values) {
  for (const std::string& v : values) Append(field, v, true);
  const size_t length = std::strlen(field);
  if (length) field[length - 1] = '\0';
}

void ReadSubject(COleDispatchDriver& doc, tOSIF_Message& r) {
  const std::string subject = ReplaceAll(ItemText(doc, "Subject"), "\r\n", " ");
  CopyField(r.subject, sizeof r.subject, subject);
}

std::string ReadBodyText(COleDispatchDriver& doc) { return RecordBody(FirstItemText(doc, "Body")); }

void StoreBody(tOSIF_Message& r, const std::string& text) {
  std::free(r.body);
  r.body = static_cast<char*>(std::malloc(text.size() + 1));
  if (r.body) std::memcpy(r.body, text.c_str(), text.size() + 1);
}


// Components after the first, up to the first empty one.
std::vector<std::string> FollowingComponents(const char*& p) {
  std::vector<std::string> out;
  while (*p) {
    std::string c;
    p = osif_NextComponent(p, c);
    if (c.empty()) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string RecordBody(const std::string& notesText) {
  return ReplaceAll(ReplaceAll(notesText, "END:VBODY", "/END:VBODY"), "\r\n", "\n");
}

std::string FirstListEntry(const char* list, size_t capacity) {
  if (!list[0] || capacity == 0) return {};
  std::string token(capacity, '\0');
  osif_CopyToken(token.data(), capacity, list + 1, "|");
  token.resize(std::strlen(token.c_str()));
  return token;
}

std::vector<std::string> NotesBodyPieces(const char* recordBody) {
  std::string body = recordBody ? recordBody : "";
  body = ReplaceAll(body, "\r\n", "\r");
  body = ReplaceAll(body, "\n", "\r");
  std::vector<std::string> pieces;
  for (size_t at = 0; at < body.size();) {
    size_t n = CutAtCharacter(body.data() + at, body.size() - at, kBodyPiece);
    if (n == 0) n = std::min(body.size() - at, kBodyPiece);
    pieces.push_back(body.substr(at, n));
    at += n;
  }
  return pieces;
}

void ReadMessage(COleDispatchDriver& doc, tOSIF_Message& r, tOSIF_STOREID store) {
  Set(r.folder, FolderText(store));
  r.kind = OSIF_OBJ_MESSAGE;
  Set(r.id, DocumentId(doc).c_str());
  Set(r.version, "1.1");
  Append(r.status, "UNREAD");
  Append(r.messageType, "MSG");
  COleDateTime posted;
  if (ItemDate(doc, "PostedDate", posted)) Append(r.date, osif_DateToText(posted, DateText::kLegacy));
  Append(r.sender, ItemText(doc, "From"));
  AppendList(r.to, ItemTexts(doc, "SendTo"));
  AppendList(r.cc, ItemTexts(doc, "CopyTo"));
  ReadSubject(doc, r);
  StoreBody(r, ReadBodyText(doc));
}

void WriteMessage(COleDispatchDriver& doc, const tOSIF_Message& r) {
  ReplaceItemText(doc, "Form", "Memo");
  if (r.date[0]) {
    const COleDateTime posted = osif_TextToDate(r.date, false);
    if (posted.m_dt != kNoDate) ReplaceItemDate(doc, "PostedDate", posted);
  }
  if (r.sender[0]) ReplaceItemText(doc, "From", ReplaceAll(r.sender, "=0D=0A", "\r"));
  else if (r.originators1[0]) ReplaceItemText(doc, "From", FirstListEntry(r.originators1, 30));
  else if (r.originators2[0]) ReplaceItemText(doc, "From", FirstListEntry(r.originators2, 100));

  std::string sendTo;
  std::vector<std::string> sendToMore;
  bool haveSendTo = false;
  auto fromList = [&](const char* text) {
    const char* p = text;
    p = osif_NextComponent(p, sendTo);
    sendToMore = FollowingComponents(p);
    haveSendTo = true;
  };
  std::string entry;
  if (r.to[0]) {
    fromList(r.to);
  } else if (r.recipients1[0]) {
    entry = FirstListEntry(r.recipients1, 30);
    fromList(entry.c_str());
  } else if (r.recipients2[0]) {
    entry = FirstListEntry(r.recipients2, 100);
    fromList(entry.c_str());
  }
  if (haveSendTo) ReplaceItemTextList(doc, "SendTo", sendTo, sendToMore);

  const char* p = r.cc;
  std::string copyTo;
  p = osif_NextComponent(p, copyTo);
  const std::vector<std::string> copyToMore = FollowingComponents(p);
  ReplaceItemTextList(doc, "CopyTo", copyTo, copyToMore);

  // "Recipients": what "SendTo" holds now, then the copy recipients.
  std::vector<std::string> recipients = ItemTexts(doc, "SendTo");
  if (recipients.empty()) recipients.emplace_back();
  std::vector<std::string> more(recipients.begin() + 1, recipients.end());
  more.push_back(copyTo);
  more.insert(more.end(), copyToMore.begin(), copyToMore.end());
  ReplaceItemTextList(doc, "Recipients", recipients[0], more);

  ReplaceItemText(doc, "Subject", ReplaceAll(r.subject, "=0D=0A", "\r"));

  WriteRichText(doc, "Body", NotesBodyPieces(r.body));
}

bool FindMessage(tOSIF_STOREID store, const tOSIF_Message& record, std::string& id) {
  if (!record.subject[0]) return false;
  const std::vector<int> folders = StoreFolders(store);
  if (folders.empty()) return false;
  bool found = false;
  WalkFolder(folders[0], [&](COleDispatchDriver& doc) {
    auto scratch = std::make_unique<tOSIF_Message>();
    std::memset(scratch.get(), 0, sizeof *scratch);
    ReadSubject(doc, *scratch);
    if (std::strcmp(scratch->subject, record.subject) != 0) return false;
    const std::string body = ReadBodyText(doc);
    if (body != (record.body ? record.body : "")) return false;
    id = DocumentId(doc);
    found = true;
    return true;
  });
  return found;
}

}  // namespace osif
