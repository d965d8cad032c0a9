// The whole schema written out as text (every message, field number, type and
// enum value) and compared with the listing checked in beside this test. The
// core reads and writes the same schema, so any change to a wire number, type
// or enum value has to show up here as a deliberate edit of the listing.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <QFile>

#include <string>

#include "core2app/entity/device.pb.h"
#include "core2app/entity/others.pb.h"
#include "core2app/entity/record.pb.h"
#include "core2app/entity/transfer_model.pb.h"
#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

namespace {

// Builds the type text for one field by the rule that a map field becomes "map<K, V>" from its
// entry's key and value fields, while any other field gets its message or enum full name or scalar
// type name, with "repeated"/"[packed]" and "optional" put in front.
std::string typeOf(const FieldDescriptor& field) {
    // A map field is also repeated, so this early return keeps "repeated" off it; the entry's
    // field 0 is the key and field 1 the value, e.g. "map<int64, pkg.Msg>".
    if (field.is_map()) {
        const Descriptor& entry = *field.message_type();
        return "map<" + typeOf(*entry.field(0)) + ", " + typeOf(*entry.field(1)) + ">";
    }
    std::string type;
    if (field.type() == FieldDescriptor::TYPE_MESSAGE) {
        type = field.message_type()->full_name();
    } else if (field.type() == FieldDescriptor::TYPE_ENUM) {
        type = field.enum_type()->full_name();
    } else {
        type = field.type_name();
    }
    // Packing is part of the listing because packed and unpacked elements are written differently
    // on the wire, so a change of packing shows as a diff.
    if (field.is_repeated()) {
        type = "repeated " + type + (field.is_packed() ? " [packed]" : "");
    }
    // Only a proto3 field declared "optional" gets this prefix, so gaining or losing presence
    // tracking also changes the listing.
    if (field.has_optional_keyword())
        type = "optional " + type;
    return type;
}

// Appends one "message" line and then one indented line per field in declaration order; nested
// types (map entries) get no lines of their own, as they appear only inside typeOf's map text.
void listMessage(const Descriptor& message, std::string& out) {
    out += "message " + message.full_name() + "\n";
    for (int i = 0; i < message.field_count(); ++i) {
        const FieldDescriptor& field = *message.field(i);
        out += "  " + std::to_string(field.number()) + " " + field.name() + " " + typeOf(field);
        // real_containing_oneof leaves out the hidden oneof that proto3 makes for an optional
        // field, so such a field shows "optional" but no "oneof".
        if (const auto* oneof = field.real_containing_oneof())
            out += " oneof " + oneof->name();
        out += "\n";
    }
}

// Walks the six schema files in a fixed order and writes their messages first, then their
// top-level enums, so the text is the same on every run and a reorder shows as a diff.
std::string listing() {
    std::string out;
    // Each file is reached through one message it defines; the order here is the order of the
    // listing.
    const FileDescriptor* files[] = {
        core2app::FFIRequest::descriptor()->file(),
        core2app::Event::descriptor()->file(),
        core2app_entity::DeviceInfo::descriptor()->file(),
        core2app_entity::WaitSendItem::descriptor()->file(),
        core2app_entity::ReceiveRecord::descriptor()->file(),
        core2app_entity::TransferItemContext::descriptor()->file(),
    };
    for (const FileDescriptor* file : files) {
        out += "file " + file->name() + " package " + file->package() + "\n";
        for (int m = 0; m < file->message_type_count(); ++m)
            listMessage(*file->message_type(m), out);
        for (int e = 0; e < file->enum_type_count(); ++e) {
            const auto& type = *file->enum_type(e);
            out += "enum " + type.full_name() + "\n";
            // Values come out in declaration order with their numbers, so a renumbered or
            // reordered enum value changes the text.
            for (int v = 0; v < type.value_count(); ++v) {
                out += "  " + std::to_string(type.value(v)->number()) + " " +
                       type.value(v)->name() + "\n";
            }
        }
    }
    return out;
}

}  // namespace

// PLIMO_SCHEMA_LISTING is a macro that gives the listing's path; a listing that cannot be opened
// stops the test before anything is compared.
TEST(SchemaListing, MatchesTheCheckedInListing) {
    QFile expectedFile(QStringLiteral(PLIMO_SCHEMA_LISTING));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly)) << PLIMO_SCHEMA_LISTING;
    const std::string expected = expectedFile.readAll().toStdString();
    const std::string actual = listing();
    // The comparison runs first, so a run that rewrites the listing still fails, and only the next
    // run passes against the new file.
    EXPECT_EQ(actual, expected) << "write the new listing with PLIMO_WRITE_SCHEMA_LISTING=1";
    // The file is rewritten only when the texts differ and the variable is set; an unchanged
    // schema never touches the listing.
    if (actual != expected && qEnvironmentVariableIsSet("PLIMO_WRITE_SCHEMA_LISTING")) {
        QFile out(QStringLiteral(PLIMO_SCHEMA_LISTING));
        // Truncate matters here, because a shorter new listing would otherwise leave the old tail
        // in the file.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.data(), static_cast<qint64>(actual.size()));
    }
}
