/*
 * Owns one object through its base class and keeps beside it a function that knows the concrete
 * class, so that copying the holder makes a new object of that class.
 */
#pragma once

#include <concepts>
#include <memory>
#include <utility>

namespace ZARN::Movie {

/// Like `std::optional`, for an object of any class derived from `Base`. Copies are deep.
template <typename Base>
class Polymorphic {
public:
    Polymorphic() = default;

    template <std::derived_from<Base> T>
    Polymorphic(T value) : object(std::make_unique<T>(std::move(value))), clone(&Clone<T>) {}

    // An empty `other` gives an empty copy, also after a move, which leaves the function but not
    // the object.
    Polymorphic(const Polymorphic& other)
        : object(other ? other.clone(*other) : nullptr), clone(other.clone) {}
    Polymorphic(Polymorphic&&) noexcept = default;

    // Taking `other` by value makes the copy before anything here is replaced, so a throwing copy
    // changes nothing.
    Polymorphic& operator=(Polymorphic other) noexcept {
        object = std::move(other.object);
        clone = other.clone;
        return *this;
    }

    explicit operator bool() const { return object != nullptr; }
    Base* Get() { return object.get(); }
    const Base* Get() const { return object.get(); }
    Base& operator*() { return *object; }
    const Base& operator*() const { return *object; }
    Base* operator->() { return Get(); }
    const Base* operator->() const { return Get(); }

private:
    template <typename T>
    static std::unique_ptr<Base> Clone(const Base& original) {
        return std::make_unique<T>(static_cast<const T&>(original));
    }

    std::unique_ptr<Base> object;
    std::unique_ptr<Base> (*clone)(const Base&) = nullptr;
};

}  // namespace ZARN::Movie
