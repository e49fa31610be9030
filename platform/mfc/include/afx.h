// The class library's base: CObject with run-time classes (dynamic
// creation of documents, frames and views), CString and CStringList.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>

#include <windows.h>

#ifndef TRUE
#define TRUE 1
#endif

struct __POSITION {};
typedef __POSITION* POSITION;

class CObject;

// What DECLARE_DYNCREATE gives a class: its name, its base and a way to
// make one.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  const CRuntimeClass* m_pBaseClass;
  CObject* (*m_pfnCreateObject)();

  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
  virtual void AssertValid() const {}

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(name) (&name::class##name)
#define DECLARE_DYNAMIC(name)               \
 public:                                    \
  static const CRuntimeClass class##name;   \
  const CRuntimeClass* GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(name) \
  DECLARE_DYNAMIC(name)         \
  static CObject* CreateObject();
#define IMPLEMENT_DYNAMIC(name, base)                                                     \
  const CRuntimeClass name::class##name = {#name, RUNTIME_CLASS(base), nullptr};          \
  const CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }
#define IMPLEMENT_DYNCREATE(name, base)                                                   \
  CObject* name::CreateObject() { return new name; }                                     \
  const CRuntimeClass name::class##name = {#name, RUNTIME_CLASS(base), &name::CreateObject}; \
  const CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }

// A text in the ANSI code page (UTF-8 here).  Formatting goes through
// printf: pass a CString to Format as (LPCTSTR)text.
class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(LPCSTR text) : s_(text ? text : "") {}  // NOLINT: implicit as in the class library
  CString(LPCSTR text, int length) : s_(text ? std::string(text, static_cast<size_t>(length)) : std::string()) {}
  CString(char ch, int repeat = 1) : s_(static_cast<size_t>(repeat), ch) {}
  explicit CString(std::string_view text) : s_(text) {}
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCSTR text) {
    s_ = text ? text : "";
    return *this;
  }
  CString& operator=(char ch) {
    s_.assign(1, ch);
    return *this;
  }

  operator LPCSTR() const { return s_.c_str(); }  // NOLINT
  LPCSTR GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int index) const { return s_.at(static_cast<size_t>(index)); }
  void SetAt(int index, char ch) { s_.at(static_cast<size_t>(index)) = ch; }
  char operator[](int index) const { return GetAt(index); }

  CString& operator+=(const CString& other) {
    s_ += other.s_;
    return *this;
  }
  CString& operator+=(LPCSTR text) {
    if (text) s_ += text;
    return *this;
  }
  CString& operator+=(char ch) {
    s_ += ch;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, LPCSTR b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(LPCSTR a, const CString& b) { return CString((a ? a : "") + b.s_); }
  friend CString operator+(const CString& a, char b) { return CString(a.s_ + b); }

  int Compare(LPCSTR other) const;
  int CompareNoCase(LPCSTR other) const;
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString& a, LPCSTR b) { return a.Compare(b) != 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(LPCSTR format, va_list args);
  void AppendFormat(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
  // String `id` of the current resource module; FALSE (text emptied) when
  // it has none.
  BOOL LoadString(UINT id);

  // Positions are byte offsets; -1 when not found.
  int Find(char ch, int start = 0) const;
  int Find(LPCSTR sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR chars) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanExcluding(LPCSTR chars) const;

  // Returns the number of replacements.
  int Replace(char from, char to);
  int Replace(LPCSTR from, LPCSTR to);
  int Remove(char ch);
  int Insert(int index, LPCSTR text);
  int Insert(int index, char ch);
  int Delete(int index, int count = 1);
  CString& MakeLower();
  CString& MakeUpper();
  CString& MakeReverse();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim();
  CString& TrimLeft(char ch);
  CString& TrimRight(char ch);

  // A writable buffer of at least `minLength` bytes plus the terminator;
  // ReleaseBuffer(-1) takes the length up to the first NUL.
  LPSTR GetBuffer(int minLength = 0);
  LPSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

 private:
  std::string s_;
};

// A list of texts (the send-to file list), walked by POSITION.
class CStringList : public CObject {
 public:
  CStringList() = default;
  ~CStringList() override;
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  int GetCount() const { return count_; }
  int GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  POSITION AddHead(LPCSTR text);
  POSITION AddTail(LPCSTR text);
  void AddTail(const CStringList& other);
  CString& GetHead();
  const CString& GetHead() const;
  CString& GetTail();
  const CString& GetTail() const;
  CString RemoveHead();
  CString RemoveTail();
  void RemoveAll();

  POSITION GetHeadPosition() const;
  POSITION GetTailPosition() const;
  // Returns the text at `pos` and moves `pos` on (null after the tail).
  CString& GetNext(POSITION& pos);
  const CString& GetNext(POSITION& pos) const;
  CString& GetPrev(POSITION& pos);
  CString& GetAt(POSITION pos);
  const CString& GetAt(POSITION pos) const;
  void SetAt(POSITION pos, LPCSTR text);
  void RemoveAt(POSITION pos);
  POSITION InsertBefore(POSITION pos, LPCSTR text);
  POSITION InsertAfter(POSITION pos, LPCSTR text);
  POSITION Find(LPCSTR text, POSITION startAfter = nullptr) const;
  POSITION FindIndex(int index) const;

 private:
  struct Node : __POSITION {
    CString text;
    Node* prev = nullptr;
    std::unique_ptr<Node> next;
  };
  static Node* NodeOf(POSITION pos) { return static_cast<Node*>(pos); }
  Node* Link(Node* before, LPCSTR text);

  std::unique_ptr<Node> head_;
  Node* tail_ = nullptr;
  int count_ = 0;
};
