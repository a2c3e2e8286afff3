// CObject stands for the root of the framework's classes: a virtual destructor, so that
// an owner may delete any framework object through a base pointer.
#pragma once

class CObject {
 public:
  virtual ~CObject() = default;
};
