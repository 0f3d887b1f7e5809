// The root of the control model: objects that a layout names and that report
// their property changes, so that a host can mirror them on screen.
#pragma once

#include <string>
#include <string_view>

namespace lq {

class Object;

// Receives every property change of the objects attached to it (a window
// attaches its views and the layout's constraints).
class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  virtual void objectDidChange(Object& object, std::string_view property) = 0;
};

class Object {
 public:
  virtual ~Object() = default;
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The class name a layout used to create the object (a subclass may report its own).
  virtual std::string className() const { return "Object"; }

  // The name by which layouts, scripts and hosts refer to the object: its outlet name, when it has one.
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  void setChangeSink(ChangeSink* sink) { changeSink_ = sink; }
  ChangeSink* changeSink() const { return changeSink_; }

 protected:
  // Tells the host that `property` changed. Changes from code and from a person
  // are reported alike; this is for mirroring, not a delegate notification.
  void didChange(std::string_view property) {
    if (changeSink_ != nullptr) changeSink_->objectDidChange(*this, property);
  }

 private:
  std::string identifier_;
  ChangeSink* changeSink_ = nullptr;
};

}  // namespace lq
