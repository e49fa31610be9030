// Documents, their items and rich-text items.  Changes stay in the object
// until Save writes them.
#include <cstdio>

#include "dispatch_object.h"
#include "notes_dispids.h"

namespace notesemu {

namespace {

using namespace notes::dispid;

// What a document object and the item objects taken from it share.
struct DocumentState {
  std::shared_ptr<Backend> backend;
  DocumentData data;
  bool removed = false;
};

// Rich text keeps its paragraphs ending in CR LF, however they were given.
std::string ParagraphBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string NumberText(double n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", n);
  return buffer;
}

std::string PlainText(const Value& v) {
  std::string out;
  if (v.kind == Value::Kind::Number || v.kind == Value::Kind::Date) {
    for (size_t i = 0; i < v.numbers.size(); ++i) out += (i ? ";" : "") + NumberText(v.numbers[i]);
  } else {
    for (size_t i = 0; i < v.texts.size(); ++i) out += (i ? ";" : "") + v.texts[i];
  }
  return out;
}

void AppendScalar(Value& value, const VARIANT& v, bool first) {
  switch (v.vt) {
    case VT_BSTR:
      if (first) value.kind = Value::Kind::Text;
      value.texts.push_back(Narrow(v.bstrVal, SysStringLen(v.bstrVal)));
      break;
    case VT_DATE:
      if (first) value.kind = Value::Kind::Date;
      value.numbers.push_back(v.date);
      break;
    case VT_EMPTY:
      if (first) value.kind = Value::Kind::Text;
      value.texts.emplace_back();
      break;
    default: {
      VARIANT n;
      VariantInit(&n);
      if (FAILED(VariantChangeType(&n, &v, 0, VT_R8))) throw NotesError{4000, "Type mismatch"};
      if (first) value.kind = Value::Kind::Number;
      value.numbers.push_back(n.dblVal);
    }
  }
}

Value ValueFromVariant(const VARIANT& v) {
  Value value;
  if (v.vt & VT_ARRAY) {
    if (!v.parray) return value;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    for (LONG i = lo; i <= hi; ++i) {
      VARIANT element;
      VariantInit(&element);
      if (v.parray->vt == VT_VARIANT) {
        SafeArrayGetElement(v.parray, &i, &element);
      } else if (v.parray->vt == VT_BSTR) {
        BSTR b = nullptr;
        SafeArrayGetElement(v.parray, &i, &b);
        element.vt = VT_BSTR;
        element.bstrVal = b;
      } else {
        throw NotesError{4000, "Type mismatch"};
      }
      AppendScalar(value, element, i == lo);
      VariantClear(&element);
    }
    return value;
  }
  AppendScalar(value, v, true);
  return value;
}

void SetArray(VARIANT& result, const Value* value) {
  std::vector<VARIANT> elements;
  auto text = [&](const std::string& t) {
    VARIANT e;
    VariantInit(&e);
    e.vt = VT_BSTR;
    e.bstrVal = Widen(t);
    elements.push_back(e);
  };
  if (!value) {
    text("");
  } else if (value->kind == Value::Kind::Number || value->kind == Value::Kind::Date) {
    for (double n : value->numbers) {
      VARIANT e;
      VariantInit(&e);
      e.vt = value->kind == Value::Kind::Date ? VT_DATE : VT_R8;
      e.dblVal = n;
      elements.push_back(e);
    }
  } else if (value->kind == Value::Kind::RichText) {
    text(value->texts.empty() ? std::string() : value->texts[0]);
  } else {
    for (const std::string& t : value->texts) text(t);
    if (value->texts.empty()) text("");
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
    SafeArrayPutElement(array, &i, &elements[static_cast<size_t>(i)]);
    VariantClear(&elements[static_cast<size_t>(i)]);
  }
  result.vt = VT_ARRAY | VT_VARIANT;
  result.parray = array;
}

class ItemObject : public DispatchObject {
 public:
  ItemObject(std::shared_ptr<DocumentState> doc, std::string name, bool rich)
      : DispatchObject(rich ? ObjectKind::RichTextItem : ObjectKind::Item), doc_(std::move(doc)),
        name_(std::move(name)), rich_(rich) {}

 protected:
  HRESULT Call(DISPID id, WORD, std::span<VARIANT> args, VARIANT& result) override {
    if (doc_->removed) throw NotesError{4091, "Document has been removed"};
    Value& value = doc_->data.items[name_];
    if (id == kItemText) {
      SetText(result, PlainText(value));
      return S_OK;
    }
    if (id == kItemAppendToTextList && !rich_) {
      value.kind = Value::Kind::Text;
      value.texts.push_back(Text(args, 0));
      return S_OK;
    }
    if (id == kRichTextAppendText && rich_) {
      value.kind = Value::Kind::RichText;
      if (value.texts.empty()) value.texts.emplace_back();
      value.texts[0] += ParagraphBreaks(Text(args, 0));
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<DocumentState> doc_;
  std::string name_;
  bool rich_;
};

class DocumentObject : public DispatchObject {
 public:
  DocumentObject(std::shared_ptr<Backend> backend, DocumentData data)
      : DispatchObject(ObjectKind::Document), state_(std::make_shared<DocumentState>()) {
    state_->backend = std::move(backend);
    state_->data = std::move(data);
  }
  int64_t Seq() const { return state_->data.seq; }

 protected:
  HRESULT Call(DISPID id, WORD, std::span<VARIANT> args, VARIANT& result) override {
    DocumentState& s = *state_;
    if (s.removed) throw NotesError{4091, "Document has been removed"};
    auto& items = s.data.items;
    switch (id) {
      case kDocumentUniversalId: SetText(result, s.data.unid); return S_OK;
      case kDocumentLastModified:
        result.vt = VT_DATE;
        result.date = s.data.modified;
        return S_OK;
      case kDocumentGetItemValue: {
        const auto it = items.find(Text(args, 0));
        SetArray(result, it == items.end() ? nullptr : &it->second);
        return S_OK;
      }
      case kDocumentHasItem:
        result.vt = VT_BOOL;
        result.boolVal = items.count(Text(args, 0)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      case kDocumentRemoveItem: items.erase(Text(args, 0)); return S_OK;
      case kDocumentReplaceItemValue: {
        const std::string name = Text(args, 0);
        if (args.size() < 2) throw NotesError{4000, "Missing argument"};
        Value v = ValueFromVariant(args[1]);
        const auto it = items.find(name);
        if (it != items.end()) it->second = std::move(v);
        else items.emplace(name, std::move(v));
        SetObject(result, new ItemObject(state_, name, false));
        return S_OK;
      }
      case kDocumentCreateRichTextItem: {
        const std::string name = Text(args, 0);
        items[name] = Value::Rich("");
        SetObject(result, new ItemObject(state_, name, true));
        return S_OK;
      }
      case kDocumentGetFirstItem: {
        const std::string name = Text(args, 0);
        const auto it = items.find(name);
        if (it == items.end()) SetNothing(result);
        else SetObject(result, new ItemObject(state_, it->first, it->second.kind == Value::Kind::RichText));
        return S_OK;
      }
      case kDocumentPutInFolder:
        if (s.data.seq == 0) s.backend->Save(s.data);
        s.backend->AddToFolder(s.data, Text(args, 0));
        return S_OK;
      case kDocumentRemove:
        s.backend->Remove(s.data.unid);
        s.removed = true;
        result.vt = VT_BOOL;
        result.boolVal = VARIANT_TRUE;
        return S_OK;
      case kDocumentSave:
        s.backend->Save(s.data);
        result.vt = VT_BOOL;
        result.boolVal = VARIANT_TRUE;
        return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  std::shared_ptr<DocumentState> state_;
};

}  // namespace

DispatchObject* NewDocument(std::shared_ptr<Backend> backend, DocumentData data) {
  return new DocumentObject(std::move(backend), std::move(data));
}

bool DocumentSeq(IDispatch* document, int64_t& seq) {
  auto* doc = dynamic_cast<DocumentObject*>(document);
  if (!doc) return false;
  seq = doc->Seq();
  return true;
}

}  // namespace notesemu
