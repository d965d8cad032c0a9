#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

// Owns one of the process's services and makes it the one `T::instance()` gives while it lives,
// for code that cannot be handed it (views made from QML, free functions). The application holds
// these; a process without it (tests, tools) gets one made on first use and kept to the end.
// Making an owner once one was made on first use throws std::logic_error: whoever asked first
// holds that other one, and would quietly miss the owner's.
template <class T>
class ProcessService {
public:
    explicit ProcessService(std::unique_ptr<T> object) : object_(std::move(object)) {
        if (own_ != nullptr) {
            throw std::logic_error(
                std::string("a service was asked for before its owner made it: ") +
                typeid(T).name());
        }
        previous_ = std::exchange(current_, object_.get());
    }
    ~ProcessService() { current_ = previous_; }
    ProcessService(const ProcessService&) = delete;
    ProcessService& operator=(const ProcessService&) = delete;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }

    // The owned one while it lives, else the one `make` gives (once, kept to the end).
    template <class Make>
    static T& currentOr(Make make) {
        if (current_ != nullptr) {
            return *current_;
        }
        if (own_ == nullptr) {
            own_ = make();
        }
        return *own_;
    }

private:
    std::unique_ptr<T> object_;
    T* previous_ = nullptr;
    static inline T* current_ = nullptr;
    // Made on first use where no owner lives; kept to the end.
    static inline T* own_ = nullptr;
};
