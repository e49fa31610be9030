// Mail documents and message records: reading, the body's ownership,
// writing with the originator and recipient fallbacks, adding to each
// store and the subject-and-body match.
#include "notes_dispids.h"
#include "notes_fixture.h"
#include "osif_constants.h"

namespace osif::testing {
namespace {

class Messages : public NotesTest {
 protected:
  std::string Text(const std::string& id, const char* item) {
    auto v = store_->GetItem(id, item);
    return v && !v->texts.empty() ? v->texts[0] : "<none>";
  }
  std::vector<std::string> Texts(const std::string& id, const char* item) {
    auto v = store_->GetItem(id, item);
    return v ? v->texts : std::vector<std::string>{};
  }
  std::string Add(tOSIF_STOREID store, Zeroed<tOSIF_Message>& m) {
    tOSIF_ObjectId id = {};
    EXPECT_EQ(NOTES_AddObject(store, m.object(), id, nullptr), 0u);
    return id;
  }
};

TEST_F(Messages, ReadsAReceivedMessage) {
  store_->AddDocument(Database::Mail,
                      {{"Form", Value::Text("Memo")},
                       {"PostedDate", Value::Date(Date(2002, 6, 19, 16, 21, 18))},
                       {"From", Value::Texts({"Alice <alice@x>", "ignored"})},
                       {"SendTo", Value::Texts({"bob@x", "carol@x", "dave@x"})},
                       {"Subject", Value::Text("Re: plans\r\nand more")},
                       {"Body", Value::Rich("Hi\r\nEND:VBODY\r\nbye")}},
                      {"($Inbox)"});
  Open();
  Zeroed<tOSIF_Message> m;
  ASSERT_EQ(NOTES_GetFirstObject(3, m.object()), 0u);
  EXPECT_EQ(m->kind, OSIF_OBJ_MESSAGE);
  EXPECT_STREQ(m->version, "1.1");
  EXPECT_STREQ(m->folder, "INBOX");
  EXPECT_STREQ(m->status, "UNREAD");
  EXPECT_STREQ(m->messageType, "MSG");
  EXPECT_STREQ(m->date, "Wed, Jun 19 16:21:18 2002");
  EXPECT_STREQ(m->sender, "Alice <alice@x>");
  EXPECT_STREQ(m->to, "bob@x;carol@x;dave@x");
  EXPECT_STREQ(m->cc, "");
  EXPECT_STREQ(m->subject, "Re: plans and more");
  ASSERT_NE(+m->body, nullptr);  // a copy: the packed field is unaligned
  EXPECT_STREQ(m->body, "Hi\n/END:VBODY\nbye");
  // A second fill replaces the body buffer (the first one is freed).
  std::memset(m.p, 0, offsetof(tOSIF_Message, body));
  ASSERT_EQ(NOTES_GetFirstObject(3, m.object()), 0u);
  EXPECT_STREQ(m->body, "Hi\n/END:VBODY\nbye");
}

TEST_F(Messages, FolderTextsPerStore) {
  store_->AddDocument(Database::Mail, {{"Form", Value::Text("Memo")}, {"Subject", Value::Text("sent")}});
  store_->AddDocument(Database::MailBox, {{"Form", Value::Text("Memo")}, {"Subject", Value::Text("out")}});
  Open();
  Zeroed<tOSIF_Message> sent, out;
  ASSERT_EQ(NOTES_GetFirstObject(4, sent.object()), 0u);
  EXPECT_STREQ(sent->folder, "SENTBOX");
  EXPECT_STREQ(sent->body, "");  // no "Body" item: empty text
  EXPECT_STREQ(sent->date, "");
  ASSERT_EQ(NOTES_GetFirstObject(5, out.object()), 0u);
  EXPECT_STREQ(out->folder, "OUTBOX");
}

TEST_F(Messages, WritesWithTheFallbacks) {
  Open();
  Zeroed<tOSIF_Message> m;
  std::strcpy(m->originators1, "|alice|bob");
  std::strcpy(m->recipients1, "|bob;carol;;dave|eve");
  std::strcpy(m->cc, "x;y;;z");
  std::strcpy(m->subject, "a=0D=0Ab\\;c");
  m->body = static_cast<char*>(std::malloc(32));
  std::strcpy(m->body, "one\r\ntwo\nthree");
  const std::string id = Add(4, m);
  EXPECT_EQ(Text(id, "Form"), "Memo");
  EXPECT_EQ(Text(id, "From"), "alice");
  EXPECT_EQ(Texts(id, "SendTo"), (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(Texts(id, "CopyTo"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Texts(id, "Recipients"), (std::vector<std::string>{"bob", "carol", "x", "y"}));
  EXPECT_EQ(Text(id, "Subject"), "a\rb\\;c");
  EXPECT_EQ(Text(id, "Body"), "one\r\ntwo\r\nthree");
  EXPECT_EQ(Text(id, "DeliveredDate"), "");
  EXPECT_EQ(Text(id, "PostedDate"), "<none>");

  Zeroed<tOSIF_Message> longName;
  std::strcpy(longName->originators1, ("|" + std::string(40, 'n')).c_str());
  std::strcpy(longName->to, "r");
  EXPECT_EQ(Text(Add(4, longName), "From"), std::string(29, 'n'));
  Zeroed<tOSIF_Message> sender;
  std::strcpy(sender->sender, "Zoe=0D=0Aline");
  std::strcpy(sender->originators1, "|alice");
  std::strcpy(sender->date, "Wed, Jun 19 16:21:18 2002");
  const std::string withSender = Add(4, sender);
  EXPECT_EQ(Text(withSender, "From"), "Zoe\rline");
  EXPECT_DOUBLE_EQ(store_->GetItem(withSender, "PostedDate")->numbers[0], Date(2002, 6, 19, 16, 21, 18));
}

TEST_F(Messages, ReceivedMessagesGoToTheInboxOnlyWithADate) {
  Open();
  Zeroed<tOSIF_Message> undated, dated;
  std::strcpy(undated->subject, "undated");
  std::strcpy(dated->subject, "dated");
  std::strcpy(dated->date, "Jun 19 16:21:18 2002");
  const std::string a = Add(3, undated), b = Add(3, dated);
  EXPECT_EQ(Text(a, "ExcludeFromView"), "S");
  EXPECT_EQ(store_->View(Database::Mail, "($Inbox)"), std::vector<std::string>{b});
  EXPECT_TRUE(store_->View(Database::Mail, "($Sent)").empty());
  Zeroed<tOSIF_Message> outgoing;
  std::strcpy(outgoing->subject, "to send");
  const std::string c = Add(5, outgoing);
  EXPECT_EQ(store_->View(Database::MailBox, "Mail"), std::vector<std::string>{c});
}

TEST_F(Messages, LongBodiesGoInPiecesOf16384) {
  Open();
  Zeroed<tOSIF_Message> m;
  std::strcpy(m->subject, "long");
  m->body = static_cast<char*>(std::malloc(40001));
  std::memset(m->body, 'b', 40000);
  m->body[40000] = '\0';
  // A fourth append would fail, and failing the third one fails the add:
  // exactly three appends.
  notesemu::Failure fourth = Fail(notesemu::FailureKind::FailedStatus);
  fourth.skip = 3;
  notesemu::InjectFailure(notesemu::ObjectKind::RichTextItem, notes::dispid::kRichTextAppendText, fourth);
  const std::string id = Add(4, m);
  EXPECT_EQ(store_->GetItem(id, "Body")->texts[0].size(), 40000u);
  notesemu::ClearFailures();
  notesemu::Failure third = Fail(notesemu::FailureKind::FailedStatus);
  third.skip = 2;
  notesemu::InjectFailure(notesemu::ObjectKind::RichTextItem, notes::dispid::kRichTextAppendText, third);
  tOSIF_ObjectId unused;
  EXPECT_EQ(NOTES_AddObject(4, m.object(), unused, nullptr), 14u);
  EXPECT_TRUE(Logged("OSIF:  Error in 'NOTES_AddObject'"));
}

TEST_F(Messages, FindComparesSubjectAndBody) {
  store_->AddDocument(Database::Mail,
                      {{"Form", Value::Text("Memo")}, {"Subject", Value::Text("Hello")}, {"Body", Value::Rich("one")}});
  const std::string two = store_->AddDocument(
      Database::Mail, {{"Form", Value::Text("Memo")}, {"Subject", Value::Text("Hello")}, {"Body", Value::Rich("two")}});
  Open();
  Zeroed<tOSIF_Message> m;
  std::strcpy(m->subject, "Hello");
  m->body = static_cast<char*>(std::malloc(8));
  std::strcpy(m->body, "two");
  tOSIF_ObjectId id;
  EXPECT_EQ(NOTES_FindObject(4, m.object(), id), 1);
  EXPECT_STREQ(id, two.c_str());
  std::strcpy(m->body, "three");
  EXPECT_EQ(NOTES_FindObject(4, m.object(), id), 0);
  m->subject[0] = '\0';
  EXPECT_EQ(NOTES_FindObject(4, m.object(), id), 0);
}

}  // namespace
}  // namespace osif::testing
