/*
 * Keeps a doubly linked list of untyped pointers together with a cursor on the node last found by
 * index. Every node removal goes through Unlink, which mends both neighbours and the ends, clears
 * the cursor when it stood on the node, and keeps the count.
 */
#include "netcore/ptr_list.h"

void vmCPtrList::Append(void* payload) {
  Node* node = new Node{payload, last_, nullptr};
  if (last_)
    last_->next = node;
  else
    first_ = node;
  last_ = node;
  ++count_;
}

bool vmCPtrList::Remove(void* payload) {
  // A node just found by At is removed without walking the list.
  Node* node = (cursor_ && cursor_->payload == payload) ? cursor_ : nullptr;
  for (Node* n = first_; !node && n; n = n->next)
    if (n->payload == payload) node = n;
  if (!node) return false;
  Unlink(node);
  return true;
}

void* vmCPtrList::At(int index) {
  if (index < 0 || index >= count_) return nullptr;
  Node* n = first_;
  // The caller's bounds check above guarantees the walk never runs past the last node.
  for (int i = 0; i < index; ++i) n = n->next;
  cursor_ = n;
  return n->payload;
}

bool vmCPtrList::Contains(const void* payload) const {
  for (Node* n = first_; n; n = n->next)
    if (n->payload == payload) return true;
  return false;
}

// Unlinking always the first node empties the list in order; the payloads are left alone.
void vmCPtrList::Clear() {
  while (first_) Unlink(first_);
}

void vmCPtrList::Unlink(Node* node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    first_ = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    last_ = node->prev;
  // Without this, a later Remove could compare against a freed node.
  if (cursor_ == node) cursor_ = nullptr;
  delete node;
  --count_;
}
