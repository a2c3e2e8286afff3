// vmCPtrList: the system's doubly linked list of untyped pointers, in insertion order.
// It owns its nodes, never the payloads. A cursor node remembers the last lookup so
// that removing the payload just found by index costs no second walk.
#pragma once

class vmCPtrList {
 public:
  struct Node {
    void* payload;
    Node* prev;
    Node* next;
  };

  vmCPtrList() = default;
  ~vmCPtrList() { Clear(); }
  vmCPtrList(const vmCPtrList&) = delete;
  vmCPtrList& operator=(const vmCPtrList&) = delete;

  void Append(void* payload);
  // Removes the first node holding payload; false when there is none.
  bool Remove(void* payload);
  void* First() const { return first_ ? first_->payload : nullptr; }
  // Walks from the first node and leaves the cursor on the node found.
  void* At(int index);
  bool Contains(const void* payload) const;
  // Frees the nodes, never the payloads.
  void Clear();
  int Count() const { return count_; }
  Node* Head() const { return first_; }

 private:
  void Unlink(Node* node);

  int count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  Node* cursor_ = nullptr;
};

// Typed view of a vmCPtrList. Iteration must not remove the node it stands on:
// take Snapshot() first when the loop body may change the list.
template <class T>
class vmCPtrListOf {
 public:
  class Iterator {
   public:
    explicit Iterator(vmCPtrList::Node* n) : n_(n) {}
    T* operator*() const { return static_cast<T*>(n_->payload); }
    Iterator& operator++() {
      n_ = n_->next;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return n_ != o.n_; }

   private:
    vmCPtrList::Node* n_;
  };

  void Append(T* p) { list_.Append(p); }
  bool Remove(T* p) { return list_.Remove(p); }
  T* First() const { return static_cast<T*>(list_.First()); }
  T* At(int i) { return static_cast<T*>(list_.At(i)); }
  bool Contains(const T* p) const { return list_.Contains(p); }
  void Clear() { list_.Clear(); }
  int Count() const { return list_.Count(); }
  Iterator begin() const { return Iterator(list_.Head()); }
  Iterator end() const { return Iterator(nullptr); }

  template <class Vector>
  void CopyTo(Vector& out) const {
    out.clear();
    for (T* p : *this) out.push_back(p);
  }

 private:
  vmCPtrList list_;
};
