#pragma once
// Lifetime of the toolkit's objects: an intrusive reference count (Ref) for owners, and weak references (WeakRef) for
// everything that only remembers an object (focus, hover, timers, layouts). A weak reference reads null once its
// object is destroyed, so a holder re-checks it after every call that may have run a handler.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace kova::toolkit {

class CRefCounted {
 public:
  CRefCounted(const CRefCounted&) = delete;
  CRefCounted& operator=(const CRefCounted&) = delete;

  void AddRef() const { ++ref_count_; }
  // Destroys the object with its last reference. Out of line, so that the one place where objects die is one
  // function, and so that the static analyser, which cannot follow a count that a parent's reference keeps up,
  // sees an ordinary call in place of a delete that it would take for the end of every object.
  void Release() const;
  int32_t ref_count() const { return ref_count_; }

 protected:
  CRefCounted() = default;
  virtual ~CRefCounted() {
    if (anchor_) *anchor_ = nullptr;
  }

 private:
  template <typename T>
  friend class WeakRef;

  // Shared with every weak reference; cleared by the destructor. Made on the first weak reference.
  const std::shared_ptr<const CRefCounted*>& Anchor() const {
    if (!anchor_) anchor_ = std::make_shared<const CRefCounted*>(this);
    return anchor_;
  }

  mutable int32_t ref_count_ = 0;
  mutable std::shared_ptr<const CRefCounted*> anchor_;
};

// A strong reference. Whoever calls into an object that a handler may destroy holds one across the call.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Implicit, as for a raw pointer: a null, an object or a reference to a derived class passes wherever a Ref is taken.
  Ref(std::nullptr_t) {}              // NOLINT(google-explicit-constructor): stands for a pointer
  Ref(T* object) : object_(object) {  // NOLINT(google-explicit-constructor): stands for a pointer
    if (object_) object_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <typename U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT(google-explicit-constructor): derived to base
  ~Ref() { reset(); }

  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  void reset() {
    if (T* old = std::exchange(object_, nullptr)) old->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.object_ == b.object_; }
  friend bool operator==(const Ref& a, const T* b) { return a.object_ == b; }

 private:
  T* object_ = nullptr;
};

// Makes an object and hands the creator the first reference.
template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

template <typename T>
class WeakRef {
 public:
  WeakRef() = default;
  // Implicit, as for a raw pointer: focus, hover and timers take whatever pointer or strong reference they are given.
  WeakRef(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): stands for a pointer
  WeakRef(T* object) {        // NOLINT(google-explicit-constructor): stands for a pointer
    if (object) anchor_ = static_cast<const CRefCounted*>(object)->Anchor();
  }
  WeakRef(const Ref<T>& object) : WeakRef(object.get()) {}  // NOLINT(google-explicit-constructor): strong to weak

  // The object, or null once it was destroyed.
  T* get() const {
    if (!anchor_ || !*anchor_) return nullptr;
    return static_cast<T*>(const_cast<CRefCounted*>(*anchor_));
  }
  Ref<T> lock() const { return Ref<T>(get()); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { anchor_.reset(); }
  bool Is(const T* object) const { return object != nullptr && get() == object; }

 private:
  std::shared_ptr<const CRefCounted*> anchor_;
};

// Storage for a driver-lifetime singleton: built on first use, never destroyed.
template <typename T>
class Singleton {
 public:
  constexpr Singleton() = default;
  T& Get() {
    if (!object_) object_ = new (storage_) T();
    return *object_;
  }

 private:
  alignas(T) unsigned char storage_[sizeof(T)] = {};
  T* object_ = nullptr;
};

}  // namespace kova::toolkit
