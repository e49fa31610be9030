// The Notes substitute through its automation objects: session set-up,
// documents saved and walked in view order, item values, deletion and the
// injected failures.
#include <cstring>

#include <gtest/gtest.h>

#include "afxdisp.h"
#include "notes_dispids.h"
#include "notesemu/notes_store.h"

namespace {

using namespace notes::dispid;

class NotesEmulator : public testing::Test {
 protected:
  void SetUp() override {
    notesemu::RegisterNotesServer();
    ASSERT_TRUE(session.CreateDispatch("Lotus.NotesSession"));
    session.InvokeHelper(kSessionInitialize, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_BSTR, "");
    LPDISPATCH dir = nullptr;
    session.InvokeHelper(kSessionGetDbDirectory, DISPATCH_METHOD, VT_DISPATCH, &dir, VTS_BSTR, "");
    COleDispatchDriver directory(dir);
    LPDISPATCH db = nullptr;
    directory.InvokeHelper(kDirectoryOpenMailDatabase, DISPATCH_METHOD, VT_DISPATCH, &db, VTS_NONE);
    mail.AttachDispatch(db);
  }

  COleDispatchDriver View(const char* name) {
    LPDISPATCH v = nullptr;
    mail.InvokeHelper(kDatabaseGetView, DISPATCH_METHOD, VT_DISPATCH, &v, VTS_BSTR, name);
    return COleDispatchDriver(v);
  }

  std::string NewTask(const char* subject) {
    LPDISPATCH d = nullptr;
    mail.InvokeHelper(kDatabaseCreateDocument, DISPATCH_METHOD, VT_DISPATCH, &d, VTS_NONE);
    COleDispatchDriver doc(d);
    for (auto [name, value] : {std::pair{"Form", "Task"}, std::pair{"Subject", subject}}) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocString(std::u16string(value, value + std::strlen(value)).c_str());
      LPDISPATCH item = nullptr;
      doc.InvokeHelper(kDocumentReplaceItemValue, DISPATCH_METHOD, VT_DISPATCH, &item, VTS_BSTR VTS_VARIANT, name, &v);
      item->Release();
      VariantClear(&v);
    }
    BOOL saved = FALSE;
    doc.InvokeHelper(kDocumentSave, DISPATCH_METHOD, VT_BOOL, &saved, VTS_BOOL VTS_BOOL VTS_BOOL, TRUE, FALSE, FALSE);
    EXPECT_TRUE(saved);
    std::string id;
    doc.GetProperty(kDocumentUniversalId, VT_BSTR, &id);
    return id;
  }

  std::vector<std::string> Walk(const char* view) {
    COleDispatchDriver v = View(view);
    std::vector<std::string> ids;
    LPDISPATCH d = nullptr;
    v.InvokeHelper(kViewGetFirstDocument, DISPATCH_METHOD, VT_DISPATCH, &d, VTS_NONE);
    while (d) {
      COleDispatchDriver doc(d);
      std::string id;
      doc.GetProperty(kDocumentUniversalId, VT_BSTR, &id);
      ids.push_back(id);
      d = nullptr;
      v.InvokeHelper(kViewGetNextDocument, DISPATCH_METHOD, VT_DISPATCH, &d, VTS_DISPATCH, doc.m_lpDispatch);
    }
    return ids;
  }

  COleDispatchDriver session, mail;
};

TEST_F(NotesEmulator, SavedDocumentsAppearInTheirViewsInOrder) {
  const std::string a = NewTask("first"), b = NewTask("second");
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Walk("($ToDo)"), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(Walk("($Calendar)").empty());
  LPDISPATCH entries = nullptr;
  View("($ToDo)").GetProperty(kViewAllEntries, VT_DISPATCH, &entries);
  LONG count = 0;
  COleDispatchDriver(entries).GetProperty(kEntryCollectionCount, VT_I4, &count);
  EXPECT_EQ(count, 2);
  notesemu::NotesStore store;
  EXPECT_EQ(store.GetItem(b, "subject"), notesemu::Value::Text("second"));
  ASSERT_TRUE(store.DeleteDocument(a));
  EXPECT_EQ(Walk("($ToDo)"), (std::vector<std::string>{b}));
  // A view the database lacks is nothing.
  EXPECT_EQ(View("($NoSuchView)").m_lpDispatch, nullptr);
}

TEST_F(NotesEmulator, LastModifiedAdvancesOnEverySave) {
  notesemu::NotesStore store;
  const std::string id = store.AddDocument(notesemu::Database::Mail, {{"Form", notesemu::Value::Text("Task")}});
  const double first = *store.LastModified(id);
  store.UpdateDocument(id, {{"Subject", notesemu::Value::Text("x")}});
  EXPECT_GT(*store.LastModified(id), first);
}

TEST_F(NotesEmulator, ItemValuesComeAsArrays) {
  notesemu::NotesStore store;
  const std::string id = store.AddDocument(
      notesemu::Database::Mail, {{"Form", notesemu::Value::Text("Task")},
                                 {"SendTo", notesemu::Value::Texts({"a", "b"})},
                                 {"DueState", notesemu::Value::Number(9)},
                                 {"Body", notesemu::Value::Rich("line\r\nnext")}});
  LPDISPATCH d = nullptr;
  View("($ToDo)").InvokeHelper(kViewGetFirstDocument, DISPATCH_METHOD, VT_DISPATCH, &d, VTS_NONE);
  ASSERT_NE(d, nullptr);
  COleDispatchDriver doc(d);
  auto read = [&](const char* name) {
    VARIANT v;
    VariantInit(&v);
    doc.InvokeHelper(kDocumentGetItemValue, DISPATCH_METHOD, VT_VARIANT, &v, VTS_BSTR, name);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_VARIANT);
    std::vector<VARIANT> out;
    for (LONG i = 0; i < static_cast<LONG>(v.parray->rgsabound[0].cElements); ++i) {
      VARIANT e;
      VariantInit(&e);
      SafeArrayGetElement(v.parray, &i, &e);
      out.push_back(e);
    }
    VariantClear(&v);
    return out;
  };
  auto sendTo = read("SendTo");
  ASSERT_EQ(sendTo.size(), 2u);
  EXPECT_EQ(std::u16string(sendTo[1].bstrVal), u"b");
  auto state = read("DueState");
  ASSERT_EQ(state[0].vt, VT_R8);
  EXPECT_EQ(state[0].dblVal, 9.0);
  auto missing = read("NoSuchItem");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(std::u16string(missing[0].bstrVal), u"");
  LPDISPATCH body = nullptr;
  doc.InvokeHelper(kDocumentGetFirstItem, DISPATCH_METHOD, VT_DISPATCH, &body, VTS_BSTR, "Body");
  std::string text;
  COleDispatchDriver(body).GetProperty(kItemText, VT_BSTR, &text);
  EXPECT_EQ(text, "line\r\nnext");
  for (auto* v : {&sendTo, &state, &missing})
    for (VARIANT& e : *v) VariantClear(&e);
}

TEST_F(NotesEmulator, InjectedFailuresReachTheCaller) {
  notesemu::InjectFailure(notesemu::ObjectKind::Database, kDatabaseGetView,
                          {notesemu::FailureKind::DispatchException, "NotesDatabase", "View locked", 4321, 0, 1, 1});
  EXPECT_NO_THROW(View("($ToDo)"));  // skipped once
  try {
    View("($ToDo)");
    FAIL();
  } catch (COleDispatchException* e) {
    EXPECT_EQ(e->m_strSource, "NotesDatabase");
    EXPECT_EQ(e->m_strDescription, "View locked");
    EXPECT_EQ(e->m_wCode, 4321);
    e->Delete();
  }
  EXPECT_NO_THROW(View("($ToDo)"));  // failed once only
  notesemu::InjectFailure(notesemu::ObjectKind::Database, kDatabaseGetView,
                          {notesemu::FailureKind::FailedStatus, "", "", 0, E_FAIL});
  EXPECT_THROW(View("($ToDo)"), COleException*);
  notesemu::ClearFailures();
  notesemu::Failure foreign;
  foreign.kind = notesemu::FailureKind::Foreign;
  notesemu::InjectFailure(notesemu::ObjectKind::Database, kDatabaseGetView, foreign);
  EXPECT_THROW(View("($ToDo)"), std::logic_error);
}

TEST(NotesEmulatorSession, WrongPasswordAndAbsentServer) {
  COleDispatchDriver session;
  EXPECT_FALSE(session.CreateDispatch("Lotus.NotesSession"));
  notesemu::RegisterNotesServer();
  ASSERT_TRUE(session.CreateDispatch("Lotus.NotesSession"));
  notesemu::SetPassword("secret");
  EXPECT_THROW(session.InvokeHelper(kSessionInitialize, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_BSTR, ""),
               COleDispatchException*);
  session.ReleaseDispatch();
  EXPECT_EQ(notesemu::LiveObjects(), 0);
}

}  // namespace
