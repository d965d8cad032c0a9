/*
 * Fills protobuf messages through reflection with values that differ from their defaults, then
 * lists the fields still at default, and the round-trip tests use the two together. fillAllFields
 * walks every field outside a oneof. Maps and lists get two entries each, and sub-messages are
 * filled recursively. Singular scalars go to setScalar with index 0, list elements to addScalar
 * and map entries to fillMapEntry. Values depend on the index, and for unsigned scalars on the
 * field number too, so the two elements of a list differ. fieldsAtDefault walks the same shape and
 * names whatever is unset, descending into set sub-messages.
 */
#include "message_filler.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

// Large values, so that varints of several bytes and signed values go over
// the wire.
constexpr uint64_t kBigUnsigned = 0xF000'0000'0000'0001ULL;
constexpr int64_t kNegative = -1'234'567'890'123LL;

// For example, a field named label with index 1 gets "label-Grüße-1".
std::string textFor(const FieldDescriptor& field, int index) {
    // Non-ASCII on purpose: text fields must carry UTF-8 unchanged.
    return field.name() + "-Grüße-" + std::to_string(index);
}

// The explicit length keeps all three bytes even though the first is zero; index 0 yields those
// bytes followed by "0".
std::string bytesFor(int index) {
    return std::string("\x00\xff\x01", 3) + std::to_string(index);
}

// Declared ahead so that fillMapEntry, which comes before their definitions, can call setScalar.
void addScalar(Message& message, const FieldDescriptor& field, int index);
void setScalar(Message& message, const FieldDescriptor& field, int index);

// Map entries are messages with a key field and a value field. The key is set from index + 1, so
// an int32 key gets −7 − 1 = −8 and then −9. A message value is filled in full.
void fillMapEntry(Message& entry, int index) {
    const auto* descriptor = entry.GetDescriptor();
    const auto* key = descriptor->FindFieldByName("key");
    const auto* value = descriptor->FindFieldByName("value");
    // Distinct keys, so that both entries survive.
    setScalar(entry, *key, index + 1);
    if (value->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        fillAllFields(*entry.GetReflection()->MutableMessage(&entry, value));
    } else {
        setScalar(entry, *value, index);
    }
}

// Signed types go negative and unsigned ones set the high bit, so each needs a varint of several
// bytes, and bool is always true. Adding the field number to unsigned values keeps neighbouring
// fields from carrying equal values. For example, a uint32 field numbered 3 at index 0 gets
// 0xF0000001 + 3 = 0xF0000004.
void setScalar(Message& message, const FieldDescriptor& field, int index) {
    const Reflection* reflection = message.GetReflection();
    switch (field.cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            reflection->SetInt32(&message, &field, -7 - index);
            break;
        case FieldDescriptor::CPPTYPE_INT64:
            reflection->SetInt64(&message, &field, kNegative - index);
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            reflection->SetUInt32(&message, &field, 0xF000'0001U + field.number() + index);
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            reflection->SetUInt64(&message, &field, kBigUnsigned + field.number() + index);
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            reflection->SetBool(&message, &field, true);
            break;
        case FieldDescriptor::CPPTYPE_ENUM: {
            const auto* type = field.enum_type();
            // Takes the number of the last declared value rather than its position, since enum
            // numbers need not be consecutive.
            reflection->SetEnumValue(&message, &field,
                                     type->value(type->value_count() - 1)->number());
            break;
        }
        case FieldDescriptor::CPPTYPE_STRING:
            // Text and bytes share CPPTYPE_STRING, so the field's wire type picks the filler.
            reflection->SetString(&message, &field,
                                  field.type() == FieldDescriptor::TYPE_BYTES
                                      ? bytesFor(index)
                                      : textFor(field, index));
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
        case FieldDescriptor::CPPTYPE_FLOAT:
        case FieldDescriptor::CPPTYPE_MESSAGE:
            // ADD_FAILURE marks the test failed but lets it go on, naming the field that has no
            // filler.
            ADD_FAILURE() << "no scalar filler for " << field.full_name();
            break;
    }
}

// Lists are filled only for uint64 and string elements, and other element types fail the test by
// name. Elements differ by index: kBigUnsigned, then kBigUnsigned + 1.
void addScalar(Message& message, const FieldDescriptor& field, int index) {
    const Reflection* reflection = message.GetReflection();
    switch (field.cpp_type()) {
        case FieldDescriptor::CPPTYPE_UINT64:
            reflection->AddUInt64(&message, &field, kBigUnsigned + index);
            break;
        case FieldDescriptor::CPPTYPE_STRING:
            reflection->AddString(&message, &field, textFor(field, index));
            break;
        default:
            ADD_FAILURE() << "no list filler for " << field.full_name();
            break;
    }
}

}  // namespace

void fillAllFields(Message& message) {
    const auto* descriptor = message.GetDescriptor();
    const Reflection* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor& field = *descriptor->field(i);
        // Setting several members of one oneof leaves only the last one set, so the caller fills
        // the member it wants.
        if (field.containing_oneof() != nullptr)
            continue;
        // Map fields also count as repeated, so the map check must come first.
        if (field.is_map()) {
            for (int index = 0; index < 2; ++index) {
                fillMapEntry(*reflection->AddMessage(&message, &field), index);
            }
        } else if (field.is_repeated()) {
            for (int index = 0; index < 2; ++index) {
                if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                    fillAllFields(*reflection->AddMessage(&message, &field));
                } else {
                    addScalar(message, field, index);
                }
            }
        } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            fillAllFields(*reflection->MutableMessage(&message, &field));
        } else {
            setScalar(message, field, 0);
        }
    }
}

// A oneof member is checked only when it is the one set. Lists count as set when non-empty, and
// singular fields go by HasField, which for scalars without explicit presence means non-default.
// Set sub-messages, list elements and map entries are then searched in turn.
std::vector<std::string> fieldsAtDefault(const Message& message) {
    std::vector<std::string> missing;
    const auto* descriptor = message.GetDescriptor();
    const Reflection* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor& field = *descriptor->field(i);
        const auto* oneof = field.containing_oneof();
        if (oneof != nullptr && reflection->GetOneofFieldDescriptor(message, oneof) != &field) {
            continue;
        }
        const bool set = field.is_repeated() ? reflection->FieldSize(message, &field) > 0
                                             : reflection->HasField(message, &field);
        if (!set) {
            missing.push_back(field.full_name());
            continue;
        }
        if (field.cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        // Appends a child's names; full names show which message type each one belongs to.
        const auto collect = [&missing](const Message& child) {
            for (auto& name : fieldsAtDefault(child))
                missing.push_back(std::move(name));
        };
        if (field.is_repeated()) {
            for (int index = 0; index < reflection->FieldSize(message, &field); ++index) {
                collect(reflection->GetRepeatedMessage(message, &field, index));
            }
        } else {
            collect(reflection->GetMessage(message, &field));
        }
    }
    return missing;
}
