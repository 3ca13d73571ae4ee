"""The checks of tools/check_record.py that hold each project card defined once.

codes   No source file names a card's code again: no constant that holds a code of the card
        table (src/input/project_card_table.hpp), whether as card_code("KEYWORD"), as a number
        under the keyword's name, or under a code_ name. The handlers take the code from the
        table where they use it.
copies  No working copy of a card: in the families' set-ups (src/*/*_parameters.cpp) a
        statement m.[family.]x = m.y; whose m.y is a field of the option blocks the cards write
        (src/record/option_blocks.hpp) is a working copy; the family reads the block instead,
        and a value the set-up works out from cards has a name of its own.
manning The uniform roughness reaches the faces as MANNING_N, manning_n, dist_rough: no record
        field but the option block's is named manning_n*, and manning_n is read only by the
        card's row, the reader's range check and the overland family's roughness set-up.
"""
import os
import re

CARD_ROW = re.compile(r'\{"([A-Z0-9_]+)",\s*(\d+),')
# What may read MANNING_N's value: the card's row, its range check, the one set-up of dist_rough.
MANNING_READERS = {
    os.path.join("src", "input", "project_card_table.hpp"),
    os.path.join("src", "input", "run_parameters.cpp"),
    os.path.join("src", "overland", "roughness.cpp"),
}


def card_keywords(src):
    path = os.path.join(src, "input", "project_card_table.hpp")
    if not os.path.exists(path):
        return {}
    return {keyword: int(code) for keyword, code in CARD_ROW.findall(open(path, encoding="utf-8").read())}


def named_codes(root, src, code_of, source_files):
    keywords = card_keywords(src)
    found = []
    for path in source_files():
        rel = os.path.relpath(path, root)
        text = code_of(path)
        for hit in re.finditer(r"\b(?:static\s+)?(?:constexpr|const)\s+(?:int|auto)\s+(\w+)\s*=\s*([^;]*);", text):
            name, value = hit.group(1), hit.group(2).strip()
            line = text.count("\n", 0, hit.start()) + 1
            by_table = re.match(r"(?:pluvo::)?card_code\s*\(", value)
            by_name = re.fullmatch(r"\d+", value) and keywords.get(name.upper()) == int(value)
            if by_table or by_name or name.startswith("code_"):
                found.append(f"{rel}:{line}: constant {name} names a card's code again; take it from the table")
    return found


def option_fields(src, lists, struct_fields):
    path = os.path.join(src, "record", "option_blocks.hpp")
    if not os.path.exists(path):
        return set()
    return {field for fields in struct_fields(path, lists).values() for field, _ in fields}


COPY = re.compile(r"\bm\.(?:\w+\.)?(\w+)\s*=\s*m\.(\w+)\s*;")


def card_copies_now(root, src, code_of, source_files, lists, struct_fields):
    cards = option_fields(src, lists, struct_fields)
    now = []
    for path in source_files():
        if not path.endswith("_parameters.cpp"):
            continue
        rel = os.path.relpath(path, root)
        for copy, card in COPY.findall(code_of(path)):
            if card in cards and copy != card:
                now.append((rel, copy, card))
    return now


def card_copies(root, src, code_of, source_files, lists, struct_fields):
    now = card_copies_now(root, src, code_of, source_files, lists, struct_fields)
    return [f"{rel}: {copy} is a working copy of the card field {card}; read the option block"
            for rel, copy, card in sorted(set(now))]


def manning_path(root, src, code_of, source_files, record):
    found = []
    for path in source_files():
        rel = os.path.relpath(path, root)
        text = code_of(path)
        if path.startswith(record + os.sep) and not path.endswith("option_blocks.hpp"):
            for name in sorted(set(re.findall(r"\b(manning_n\w*)\s*(?:=|;|\{)", text))):
                found.append(f"{rel}: declares {name}; MANNING_N's value is the option block's manning_n")
        elif not path.startswith(record + os.sep) and rel not in MANNING_READERS and re.search(r"\bmanning_n\b", text):
            found.append(f"{rel}: reads manning_n; only the overland roughness set-up takes it to dist_rough")
    return found
