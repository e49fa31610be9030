// Reading and writing Notes documents and their items by dispatch
// identifier, with text converted between wide and ANSI.
#include <cstring>

#include "escaped_text.h"
#include "notes_dispids.h"
#include "notes_session.h"
#include "winnls.h"

namespace osif {

using namespace notes::dispid;

namespace {

std::string Narrow(BSTR text) {
  const int length = static_cast<int>(SysStringLen(text));
  if (!length) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Element 0 of an item's values (or the value itself when it is no array).
_variant_t FirstValue(COleDispatchDriver& doc, const char* name) {
  _variant_t values = ItemValues(doc, name);
  if (!(values.vt & VT_ARRAY)) return values;
  _variant_t first;
  if (!values.parray || values.parray->rgsabound[0].cElements == 0 || values.parray->vt != VT_VARIANT) return first;
  LONG index = values.parray->rgsabound[0].lLbound;
  _com_issue_error(SafeArrayGetElement(values.parray, &index, &first));
  return first;
}

std::string VariantText(_variant_t& v) {
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return {};
  if (v.vt != VT_BSTR) v.ChangeType(VT_BSTR);
  return Narrow(v.bstrVal);
}

void Replace(COleDispatchDriver& doc, const char* name, const _variant_t& value, COleDispatchDriver* item = nullptr) {
  LPDISPATCH object = nullptr;
  doc.InvokeHelper(kDocumentReplaceItemValue, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_BSTR VTS_VARIANT, name,
                   static_cast<const VARIANT*>(&value));
  if (item) item->AttachDispatch(object);
  else if (object) object->Release();
}

}  // namespace

std::string DocumentId(COleDispatchDriver& doc) {
  std::string id;
  doc.GetProperty(kDocumentUniversalId, VT_BSTR, &id);
  return id;
}

_variant_t ItemValues(COleDispatchDriver& doc, const char* name) {
  VARIANT raw;
  VariantInit(&raw);
  doc.InvokeHelper(kDocumentGetItemValue, DISPATCH_METHOD, VT_VARIANT, &raw, VTS_BSTR, name);
  _variant_t values;
  values.Attach(raw);
  return values;
}

std::string ItemText(COleDispatchDriver& doc, const char* name) {
  _variant_t first = FirstValue(doc, name);
  return VariantText(first);
}

std::vector<std::string> ItemTexts(COleDispatchDriver& doc, const char* name) {
  std::vector<std::string> texts;
  _variant_t values = ItemValues(doc, name);
  if (!(values.vt & VT_ARRAY)) {
    texts.push_back(VariantText(values));
    return texts;
  }
  if (!values.parray || values.parray->vt != VT_VARIANT) return texts;
  const LONG lo = values.parray->rgsabound[0].lLbound;
  for (ULONG i = 0; i < values.parray->rgsabound[0].cElements; ++i) {
    LONG index = lo + static_cast<LONG>(i);
    _variant_t element;
    _com_issue_error(SafeArrayGetElement(values.parray, &index, &element));
    texts.push_back(VariantText(element));
  }
  return texts;
}

bool ItemDate(COleDispatchDriver& doc, const char* name, COleDateTime& date) {
  _variant_t first = FirstValue(doc, name);
  if (first.vt != VT_DATE) return false;
  date = COleDateTime(first.date);
  return true;
}

bool ItemNumber(COleDispatchDriver& doc, const char* name, double& number) {
  _variant_t first = FirstValue(doc, name);
  switch (first.vt) {
    case VT_R8: number = first.dblVal; return true;
    case VT_R4: number = first.fltVal; return true;
    case VT_I4: number = first.lVal; return true;
    case VT_I2: number = first.iVal; return true;
    default: return false;
  }
}

COleDateTime LastModified(COleDispatchDriver& doc) {
  VARIANT raw;
  VariantInit(&raw);
  doc.InvokeHelper(kDocumentLastModified, DISPATCH_PROPERTYGET, VT_VARIANT, &raw, VTS_NONE);
  _variant_t value;
  value.Attach(raw);
  if (value.vt != VT_DATE) value.ChangeType(VT_DATE);
  return COleDateTime(value.date);
}

void ReplaceItemText(COleDispatchDriver& doc, const char* name, const std::string& text) {
  Replace(doc, name, _variant_t(text.c_str()));
}

void ReplaceItemDate(COleDispatchDriver& doc, const char* name, const COleDateTime& date) {
  Replace(doc, name, _variant_t(date.m_dt, VT_DATE));
}

void ReplaceItemNumber(COleDispatchDriver& doc, const char* name, double number) {
  Replace(doc, name, _variant_t(number));
}

void ReplaceItemTextList(COleDispatchDriver& doc, const char* name, const std::string& first,
                         const std::vector<std::string>& more) {
  COleDispatchDriver item;
  Replace(doc, name, _variant_t(first.c_str()), &item);
  for (const std::string& value : more) {
    _variant_t v(value.c_str());
    item.InvokeHelper(kItemAppendToTextList, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_VARIANT,
                      static_cast<const VARIANT*>(&v));
  }
}

bool HasItem(COleDispatchDriver& doc, const char* name) {
  BOOL has = FALSE;
  doc.InvokeHelper(kDocumentHasItem, DISPATCH_METHOD, VT_BOOL, &has, VTS_BSTR, name);
  return has != FALSE;
}

void RemoveItem(COleDispatchDriver& doc, const char* name) {
  doc.InvokeHelper(kDocumentRemoveItem, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_BSTR, name);
}

void WriteRichText(COleDispatchDriver& doc, const char* name, const std::vector<std::string>& pieces) {
  if (HasItem(doc, name)) RemoveItem(doc, name);
  LPDISPATCH object = nullptr;
  doc.InvokeHelper(kDocumentCreateRichTextItem, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_BSTR, name);
  COleDispatchDriver item(object);
  for (const std::string& piece : pieces) {
    const std::u16string wide = Wide(piece);
    item.InvokeHelper(kRichTextAppendText, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_WBSTR, wide.c_str());
  }
}

std::string FirstItemText(COleDispatchDriver& doc, const char* name) {
  LPDISPATCH object = nullptr;
  doc.InvokeHelper(kDocumentGetFirstItem, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_BSTR, name);
  if (!object) return {};
  COleDispatchDriver item(object);
  std::string text;
  item.GetProperty(kItemText, VT_BSTR, &text);
  return text;
}

COleDispatchDriver CreateDocument(COleDispatchDriver& database) {
  LPDISPATCH object = nullptr;
  database.InvokeHelper(kDatabaseCreateDocument, DISPATCH_METHOD, VT_DISPATCH, &object, VTS_NONE);
  return COleDispatchDriver(object);
}

void SaveDocument(COleDispatchDriver& doc) {
  BOOL saved = FALSE;
  doc.InvokeHelper(kDocumentSave, DISPATCH_METHOD, VT_BOOL, &saved, VTS_BOOL VTS_BOOL VTS_BOOL, TRUE, FALSE, FALSE);
}

void RemoveDocument(COleDispatchDriver& doc) {
  BOOL removed = FALSE;
  doc.InvokeHelper(kDocumentRemove, DISPATCH_METHOD, VT_BOOL, &removed, VTS_BOOL, TRUE);
}

void PutInFolder(COleDispatchDriver& doc, const char* folder) {
  doc.InvokeHelper(kDocumentPutInFolder, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_BSTR VTS_BOOL, folder, TRUE);
}

}  // namespace osif
