"""The program's text tables, so that steps written with the English texts drive a window in
another language: `Catalogue.shown` gives what the window shows for an English text, and
`Catalogue.english` reads a shown text back. Texts with placeholders and plural forms are left
as they are; a step that reads them builds them itself."""

import json
import os

TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src",
                      "i18n", "tables")


def _strings(path):
    with open(path, encoding="utf-8") as file:
        return {key: value for key, value in json.load(file).items() if isinstance(value, str)}


class Catalogue:
    def __init__(self, table, tables=TABLES):
        english = _strings(os.path.join(tables, "en.json"))
        other = _strings(os.path.join(tables, f"{table}.json"))
        self.table = table
        self._shown = {}
        self._english = {}
        # English texts that this table gives in its own words: seen on screen, they were left
        # untranslated.
        self.translated = set()
        for key, text in english.items():
            if "{" in text:
                continue
            shown = other.get(key, text)
            self._shown.setdefault(text, shown)
            self._english.setdefault(shown, text)
            if shown != text:
                self.translated.add(text)
        # A text the table also gives for another English text is English in its own right.
        self.translated -= set(self._english)

    def shown(self, text):
        return self._shown.get(text, text)

    def english(self, text):
        return self._english.get(text, text)

    def format(self, key, **values):
        """A table's text with its placeholders filled in (the plural "other" form)."""
        with open(os.path.join(TABLES, f"{self.table}.json"), encoding="utf-8") as file:
            text = json.load(file)[key]
        if isinstance(text, dict):
            text = text["other"]
        for name, value in values.items():
            text = text.replace("{" + name + "}", str(value))
        return text
