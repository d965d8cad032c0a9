#pragma once

#include <google/protobuf/message.h>

#include <string>
#include <vector>

// Fills every field of a message, recursively, with a value that differs from
// its default: scalars non-zero, texts and bytes non-empty, enums their last
// value, lists and maps two entries each. Members of a oneof are left alone.
void fillAllFields(google::protobuf::Message& message);

// Names (as "Message.field") of the fields that are still at their default,
// looking into every sub-message, list element and map value; oneofs are
// skipped unless one of their members is set.
std::vector<std::string> fieldsAtDefault(const google::protobuf::Message& message);
