#!/usr/bin/env python3
"""Generates the text key list, the English texts and the typed accessors from en.json.

A text is a string, or {"one": ..., "other": ...} for a text whose wording follows a
{count}: "one" is the singular form, "other" every other count.

Usage: generate_text_accessors.py EN_JSON OUT_DIR
Writes OUT_DIR/text_keys.h, text_keys.cpp, text_accessors.h and text_accessors.cpp.
"""
import json
import re
import sys
from pathlib import Path

# Parameters that always hold whole numbers; the others take text.
INTEGER_PARAMS = {"count", "hours", "minutes", "seconds", "index", "saved", "failed", "skipped"}
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
    "concept", "const", "constexpr", "continue", "default", "delete", "do", "double", "else",
    "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "not", "operator", "or", "private",
    "protected", "public", "register", "requires", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef",
    "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while",
}
PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")
IDENT = re.compile(r"^[A-Za-z][A-Za-z0-9]*$")


def fail(message):
    sys.exit(f"generate_text_accessors: {message}")


def u16_literal(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    return 'u"' + "".join(out) + '"'


def member_name(name):
    return name + "_" if name in CPP_KEYWORDS else name


def class_name(namespace):
    return "".join(part[0].upper() + part[1:] for part in namespace.split(".")) + "Texts"


def enumerator(key):
    return key.replace(".", "_")


def forms(key, value):
    """The (singular, other) forms of a value; singular is "" for a plain text."""
    if isinstance(value, str):
        return "", value
    if (not isinstance(value, dict) or set(value) != {"one", "other"}
            or not all(isinstance(v, str) and v for v in value.values())):
        fail(f"{key}: a text is a string or an object with the strings one and other")
    if sorted(parameters(value["one"])) != sorted(parameters(value["other"])):
        fail(f"{key}: the forms one and other have different placeholders")
    if "count" not in parameters(value["other"]):
        fail(f"{key}: a text with a singular form needs a {{count}}")
    return value["one"], value["other"]


def parameters(text):
    seen = []
    for name in PLACEHOLDER.findall(text):
        if name not in seen:
            seen.append(name)
    return seen


def main():
    if len(sys.argv) != 3:
        fail("usage: generate_text_accessors.py EN_JSON OUT_DIR")
    texts = json.loads(Path(sys.argv[1]).read_text(encoding="utf-8"))
    out_dir = Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    keys = list(texts)
    singular = {}
    for key in keys:
        singular[key], texts[key] = forms(key, texts[key])

    # namespace -> ordered members: ("text", key, name, params) or ("list", name, [keys])
    namespaces = {}
    for key in keys:
        parts = key.split(".")
        if len(parts) < 2 or not all(IDENT.match(p) or p.isdigit() for p in parts):
            fail(f"bad key {key}")
        if not isinstance(texts[key], str) or not texts[key]:
            fail(f"empty or non-text value for {key}")
        if parts[-1].isdigit():
            namespace, name = ".".join(parts[:-2]), parts[-2]
            members = namespaces.setdefault(namespace, [])
            entry = next((m for m in members if m[0] == "list" and m[1] == name), None)
            if entry is None:
                entry = ("list", name, [])
                members.append(entry)
            entry[2].append(key)
        else:
            namespace, name = ".".join(parts[:-1]), parts[-1]
            namespaces.setdefault(namespace, []).append(("text", key, name, parameters(texts[key])))

    for ns in list(namespaces):
        parent = ns.rsplit(".", 1)[0] if "." in ns else None
        while parent is not None:
            namespaces.setdefault(parent, [])
            parent = parent.rsplit(".", 1)[0] if "." in parent else None

    top_level = [ns for ns in namespaces if "." not in ns]
    children = {ns: [c for c in namespaces if c.rsplit(".", 1)[0] == ns and "." in c]
                for ns in namespaces}

    header = ["// Generated from en.json; do not edit.", "#pragma once", "",
              "#include <QStringView>", "", "#include <cstdint>", "#include <optional>", "",
              "// Every key of the catalogue, in catalogue order.",
              "enum class TextKey : std::uint16_t {"]
    header += [f"    {enumerator(k)}," for k in keys]
    header += ["};", "", f"inline constexpr int kTextKeyCount = {len(keys)};", "",
               "// The dotted key, e.g. \"records.receive.accept\".",
               "QStringView textKeyName(TextKey key);",
               "// The key with that exact dotted name (case-sensitive); none for a namespace or",
               "// an unknown name.",
               "std::optional<TextKey> textKeyFromName(QStringView name);",
               "// The English text of a key, placeholders included.",
               "QStringView englishText(TextKey key);",
               "// The English singular form of a key whose wording follows its count; empty",
               "// for the others.",
               "QStringView englishSingularText(TextKey key);", ""]
    (out_dir / "text_keys.h").write_text("\n".join(header), encoding="utf-8")

    source = ["// Generated from en.json; do not edit.", '#include "i18n/text_keys.h"', "",
              "#include <QHash>", "#include <QString>", "", "#include <array>",
              "#include <string_view>", "", "namespace {", "",
              f"constexpr std::array<std::u16string_view, {len(keys)}> kNames = {{"]
    source += [f"    {u16_literal(k)}," for k in keys]
    source += ["};", "", f"constexpr std::array<std::u16string_view, {len(keys)}> kEnglish = {{"]
    source += [f"    {u16_literal(texts[k])}," for k in keys]
    source += ["};", "", f"constexpr std::array<std::u16string_view, {len(keys)}> kEnglishSingular = {{"]
    source += [f"    {u16_literal(singular[k])}," for k in keys]
    source += ["};", "", "QStringView view(std::u16string_view text) {",
               "    return QStringView(text.data(), qsizetype(text.size()));", "}", "",
               "}  // namespace", "",
               "QStringView textKeyName(TextKey key) { return view(kNames[std::size_t(key)]); }", "",
               "QStringView englishText(TextKey key) { return view(kEnglish[std::size_t(key)]); }",
               "", "QStringView englishSingularText(TextKey key) {",
               "    return view(kEnglishSingular[std::size_t(key)]);", "}", "", "std::optional<TextKey> textKeyFromName(QStringView name) {",
               "    static const QHash<QStringView, TextKey> byName = [] {",
               "        QHash<QStringView, TextKey> map;",
               "        map.reserve(kTextKeyCount);",
               "        for (std::size_t i = 0; i < kNames.size(); ++i) {",
               "            map.insert(view(kNames[i]), TextKey(i));", "        }",
               "        return map;", "    }();",
               "    const auto it = byName.constFind(name);",
               "    if (it == byName.cend()) {", "        return std::nullopt;", "    }",
               "    return it.value();", "}", ""]
    (out_dir / "text_keys.cpp").write_text("\n".join(source), encoding="utf-8")

    def signature(params):
        return ", ".join(("qint64 " if p in INTEGER_PARAMS else "QStringView ") + p for p in params)

    acc_h = ["// Generated from en.json; do not edit.", "#pragma once", "",
             '#include "i18n/text_keys.h"', "", "#include <QString>", "#include <QStringList>",
             "", "class Translations;", ""]
    acc_cpp = ["// Generated from en.json; do not edit.", '#include "i18n/text_accessors.h"', "",
               '#include "i18n/translations.h"', ""]
    # Children first so parents can return them by value.
    ordered = sorted(namespaces, key=lambda ns: -ns.count("."))
    for ns in ordered:
        cls = class_name(ns)
        acc_h += [f"// Texts of \"{ns}\".", f"class {cls} {{", "public:",
                  f"    explicit {cls}(const Translations& table) : table_(&table) {{}}", ""]
        for child in children[ns]:
            child_member = member_name(child.rsplit(".", 1)[1])
            acc_h.append(f"    {class_name(child)} {child_member}() const {{ return {class_name(child)}(*table_); }}")
            
        for member in namespaces[ns]:
            if member[0] == "list":
                _, name, list_keys = member
                acc_h.append(f"    QStringList {member_name(name)}() const;")
                items = ", ".join(f"table_->text(TextKey::{enumerator(k)})" for k in list_keys)
                acc_cpp += [f"QStringList {cls}::{member_name(name)}() const {{",
                            f"    return {{{items}}};", "}", ""]
                continue
            _, key, name, params = member
            if not params:
                acc_h.append(f"    QString {member_name(name)}() const;")
                acc_cpp += [f"QString {cls}::{member_name(name)}() const {{",
                            f"    return table_->text(TextKey::{enumerator(key)});", "}", ""]
            else:
                acc_h.append(f"    QString {member_name(name)}({signature(params)}) const;")
                args = ", ".join(f"TextArg(u\"{p}\", {p})" for p in params)
                acc_cpp += [f"QString {cls}::{member_name(name)}({signature(params)}) const {{",
                            f"    return table_->format(TextKey::{enumerator(key)}, {{{args}}});",
                            "}", ""]
        acc_h += ["", "private:", "    const Translations* table_;", "};", ""]

    acc_h += ["// The namespace getters of every table; Translations derives from it.",
              "class TextNamespaces {", "public:"]
    for ns in top_level:
        acc_h.append(f"    {class_name(ns)} {member_name(ns)}() const;")
        acc_cpp += [f"{class_name(ns)} TextNamespaces::{member_name(ns)}() const {{",
                    f"    return {class_name(ns)}(static_cast<const Translations&>(*this));", "}", ""]
    acc_h += ["", "protected:", "    TextNamespaces() = default;", "};", ""]
    (out_dir / "text_accessors.h").write_text("\n".join(acc_h), encoding="utf-8")
    (out_dir / "text_accessors.cpp").write_text("\n".join(acc_cpp), encoding="utf-8")


if __name__ == "__main__":
    main()
