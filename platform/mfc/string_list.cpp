// CStringList: a doubly linked list of texts walked by POSITION.
#include <stdexcept>

#include "afx.h"

CStringList::~CStringList() { RemoveAll(); }

CStringList::Node* CStringList::Link(Node* before, LPCSTR text) {
  // Inserts a node in front of `before` (null: at the tail).
  auto node = std::make_unique<Node>();
  node->text = text;
  Node* raw = node.get();
  if (!before) {
    node->prev = tail_;
    if (tail_)
      tail_->next = std::move(node);
    else
      head_ = std::move(node);
    tail_ = raw;
  } else {
    node->prev = before->prev;
    std::unique_ptr<Node>& slot = before->prev ? before->prev->next : head_;
    node->next = std::move(slot);
    before->prev = raw;
    slot = std::move(node);
  }
  ++count_;
  return raw;
}

POSITION CStringList::AddHead(LPCSTR text) { return Link(head_.get(), text); }
POSITION CStringList::AddTail(LPCSTR text) { return Link(nullptr, text); }

void CStringList::AddTail(const CStringList& other) {
  for (Node* n = other.head_.get(); n; n = n->next.get()) AddTail(n->text);
}

CString& CStringList::GetHead() {
  if (!head_) throw std::out_of_range("CStringList::GetHead on an empty list");
  return head_->text;
}
const CString& CStringList::GetHead() const { return const_cast<CStringList*>(this)->GetHead(); }
CString& CStringList::GetTail() {
  if (!tail_) throw std::out_of_range("CStringList::GetTail on an empty list");
  return tail_->text;
}
const CString& CStringList::GetTail() const { return const_cast<CStringList*>(this)->GetTail(); }

CString CStringList::RemoveHead() {
  CString text = GetHead();
  RemoveAt(head_.get());
  return text;
}

CString CStringList::RemoveTail() {
  CString text = GetTail();
  RemoveAt(tail_);
  return text;
}

void CStringList::RemoveAll() {
  // Unlinks from the tail so that no destructor recurses down a long list.
  while (tail_) RemoveAt(tail_);
}

POSITION CStringList::GetHeadPosition() const { return head_.get(); }
POSITION CStringList::GetTailPosition() const { return tail_; }

CString& CStringList::GetNext(POSITION& pos) {
  Node* n = NodeOf(pos);
  pos = n->next.get();
  return n->text;
}
const CString& CStringList::GetNext(POSITION& pos) const { return const_cast<CStringList*>(this)->GetNext(pos); }

CString& CStringList::GetPrev(POSITION& pos) {
  Node* n = NodeOf(pos);
  pos = n->prev;
  return n->text;
}

CString& CStringList::GetAt(POSITION pos) { return NodeOf(pos)->text; }
const CString& CStringList::GetAt(POSITION pos) const { return NodeOf(pos)->text; }
void CStringList::SetAt(POSITION pos, LPCSTR text) { NodeOf(pos)->text = text; }

void CStringList::RemoveAt(POSITION pos) {
  Node* n = NodeOf(pos);
  Node* next = n->next.get();
  if (next)
    next->prev = n->prev;
  else
    tail_ = n->prev;
  std::unique_ptr<Node>& slot = n->prev ? n->prev->next : head_;
  slot = std::move(n->next);  // frees n
  --count_;
}

POSITION CStringList::InsertBefore(POSITION pos, LPCSTR text) { return Link(pos ? NodeOf(pos) : head_.get(), text); }

POSITION CStringList::InsertAfter(POSITION pos, LPCSTR text) {
  if (!pos) return AddTail(text);
  return Link(NodeOf(pos)->next.get(), text);
}

POSITION CStringList::Find(LPCSTR text, POSITION startAfter) const {
  Node* n = startAfter ? NodeOf(startAfter)->next.get() : head_.get();
  for (; n; n = n->next.get())
    if (n->text == text) return n;
  return nullptr;
}

POSITION CStringList::FindIndex(int index) const {
  if (index < 0) return nullptr;
  Node* n = head_.get();
  while (n && index-- > 0) n = n->next.get();
  return n;
}
