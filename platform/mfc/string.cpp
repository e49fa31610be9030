// CString: the class library's text, over std::string.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "afxwin.h"
#include "suite/resources.h"

int CString::Compare(LPCSTR other) const {
  const int r = std::strcmp(s_.c_str(), other ? other : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(LPCSTR other) const {
  const int r = strcasecmp(s_.c_str(), other ? other : "");
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void CString::FormatV(LPCSTR format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  s_ = std::move(out);
}

void CString::Format(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(LPCSTR format, ...) {
  CString more;
  va_list args;
  va_start(args, format);
  more.FormatV(format, args);
  va_end(args);
  s_ += more.s_;
}

BOOL CString::LoadString(UINT id) {
  const suite::res::ModuleResources* resources = suite::res::Of(AfxGetResourceHandle());
  const std::string* text = resources ? resources->String(id) : nullptr;
  if (!text) {
    s_.clear();
    return FALSE;
  }
  s_ = *text;
  return TRUE;
}

int CString::Find(char ch, int start) const {
  if (start < 0 || static_cast<size_t>(start) > s_.size()) return -1;
  const size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub, int start) const {
  if (!sub || start < 0 || static_cast<size_t>(start) > s_.size()) return -1;
  const size_t at = s_.find(sub, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  const size_t at = s_.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCSTR chars) const {
  const size_t at = s_.find_first_of(chars ? chars : "");
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CString(std::string_view(s_).substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

CString CString::SpanExcluding(LPCSTR chars) const {
  const int at = FindOneOf(chars);
  return at < 0 ? *this : Left(at);
}

int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : s_)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}

int CString::Replace(LPCSTR from, LPCSTR to) {
  if (!from || !*from) return 0;
  const std::string f = from, t = to ? to : "";
  std::string out;
  int n = 0;
  size_t pos = 0;
  for (size_t at; (at = s_.find(f, pos)) != std::string::npos; pos = at + f.size(), ++n) out += s_.substr(pos, at - pos) + t;
  if (n == 0) return 0;
  out += s_.substr(pos);
  s_ = std::move(out);
  return n;
}

int CString::Remove(char ch) {
  const auto before = s_.size();
  std::erase(s_, ch);
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, LPCSTR text) {
  index = std::clamp(index, 0, GetLength());
  s_.insert(static_cast<size_t>(index), text ? text : "");
  return GetLength();
}

int CString::Insert(int index, char ch) {
  const char text[2] = {ch, 0};
  return Insert(index, text);
}

int CString::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0)
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  return GetLength();
}

// Only ASCII letters change case: the text is UTF-8.
CString& CString::MakeLower() {
  for (char& c : s_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return *this;
}

CString& CString::MakeUpper() {
  for (char& c : s_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

CString& CString::TrimLeft() {
  size_t n = 0;
  while (n < s_.size() && IsSpace(s_[n])) ++n;
  s_.erase(0, n);
  return *this;
}

CString& CString::TrimRight() {
  while (!s_.empty() && IsSpace(s_.back())) s_.pop_back();
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft(char ch) {
  size_t n = 0;
  while (n < s_.size() && s_[n] == ch) ++n;
  s_.erase(0, n);
  return *this;
}

CString& CString::TrimRight(char ch) {
  while (!s_.empty() && s_.back() == ch) s_.pop_back();
  return *this;
}

LPSTR CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
  return s_.data();
}

LPSTR CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(std::max(length, 0)));
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0)
    s_.resize(std::strlen(s_.c_str()));
  else
    s_.resize(static_cast<size_t>(newLength));
}
