#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

// Owns one of the process's services and makes it the one `T::instance()` gives while it lives,
// for code that cannot be handed it (views made from QML, free functions). The composition root
// holds these (tests may nest their own owner for a while). Asking while no owner lives, before
// the root made the service or after it went, throws std::logic_error: no second instance is
// ever made on the side.
template <class T>
class ProcessService {
public:
    explicit ProcessService(std::unique_ptr<T> object) : object_(std::move(object)) {
        if (object_ == nullptr) {
            throw std::logic_error(std::string("a service owner was made empty: ") +
                                   typeid(T).name());
        }
        previous_ = std::exchange(current_, object_.get());
    }
    ~ProcessService() { current_ = previous_; }
    ProcessService(const ProcessService&) = delete;
    ProcessService& operator=(const ProcessService&) = delete;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }

    // The innermost owner's; throws std::logic_error when no owner lives.
    static T& current() {
        if (current_ == nullptr) {
            throw std::logic_error(
                std::string("a service was asked for while no owner holds it: ") +
                typeid(T).name());
        }
        return *current_;
    }

    // Whether an owner lives.
    static bool exists() { return current_ != nullptr; }

private:
    std::unique_ptr<T> object_;
    T* previous_ = nullptr;
    static inline T* current_ = nullptr;
};
