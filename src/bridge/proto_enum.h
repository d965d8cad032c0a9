#pragma once

// Reading enum fields of the core messages.
//
// The generated getters hand back whatever number was on the wire, also one
// that the enum does not list. Readers go through readEnum, which turns such a
// number into the enum's value 0 (its unknown value).

#include <google/protobuf/generated_enum_reflection.h>

#include <string>
#include <string_view>
#include <type_traits>

template <class E>
concept ProtoEnum = google::protobuf::is_proto_enum<E>::value;

// Whether the enum lists this number.
template <ProtoEnum E>
bool isKnownEnumValue(int raw) {
    return google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(raw) != nullptr;
}

// The value of a raw number; a number the enum does not list reads as value 0.
template <ProtoEnum E>
E readEnum(int raw) {
    return isKnownEnumValue<E>(raw) ? static_cast<E>(raw) : static_cast<E>(0);
}

// The same for a value read through a generated getter.
template <ProtoEnum E>
E readEnum(E value) {
    return readEnum<E>(static_cast<int>(value));
}

// The declared name of a value, e.g. "TRANSFER_STATUS_PAUSED". A number the
// enum does not list gives the name of value 0, as it reads.
template <ProtoEnum E>
std::string_view enumName(E value) {
    const auto* descriptor = google::protobuf::GetEnumDescriptor<E>();
    const auto* entry = descriptor->FindValueByNumber(static_cast<int>(readEnum(value)));
    return entry->name();
}
