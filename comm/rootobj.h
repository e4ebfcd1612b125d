// The root object type of the port object and of the transfer protocols'
// object: a constructor, a virtual destructor and no fields.
#pragma once

namespace orv {

class RootObj {
 public:
  RootObj() = default;  // Init
  virtual ~RootObj() = default;  // Done
  RootObj(const RootObj&) = delete;
  RootObj& operator=(const RootObj&) = delete;
};

}  // namespace orv
