#!/usr/bin/env python3
"""Checks that each fact of the model record has one owner.

1. No field of the model record is declared again in another record header (src/record/),
   as a field of the record or of a struct held there, unless it is a reference or pointer
   to the fact the first one owns.
2. No working copy of a card that no code reads: every `m.copy = m.card;` of the run
   parameters and of the families' set-ups (src/*/*_parameters.cpp) is read somewhere in src/
   outside its own assignment.
3. No source file in src/ is longer than 800 lines.
4. No field of the record is written and never read, beyond the fields tools/unread_fields.txt
   names (a list that may only shrink: a named field that is now read, or gone, fails too).
5. No source file writes a field of another family (a field declared in
   src/record/<family>_state.hpp, written from outside src/<family>/), beyond the writes
   tools/foreign_writes.txt allows ("file field count" lines; a count that is not exactly met
   fails, so the list only shrinks). So a field kept by one family, such as the roughness the
   overland faces read (dist_rough), is written in its owner's folder alone.
6. Outside the overland folder (the owner of the cells' ponded water and of the lakes' water),
   no source file changes ov_depth or lake_volume but through the owner's calls
   (src/overland/overland_water.hpp): no assignment to them, no non-const reference or pointer
   bound to them or to their elements (a declaration, a .data(), an address, a range-for), and
   no argument of them to a parameter that is a non-const reference or pointer. No allow-list.
7. No source file in src/ is empty: one that declares or defines nothing (only includes and
   empty namespaces) is removed, not kept as a placeholder.
8. No function keeps a static (or thread_local) variable that can change: what a run needs
   between calls lives in the record, which each run builds afresh, so that the many runs of a
   calibration in one process do not share it. Constant statics (tables made once) are fine;
   FUNCTION_STATICS names the few kept on purpose, and a name listed there that is gone fails.
9. The owner's calls on a cell's ponded water (src/overland/overland_water.hpp) say what they
   move: no two calls share a body, and outside the overland folder no call sets a depth to the
   caller's value or clears it without handing back what it took (tools/water_calls.py).

11. Every field the run writes after its set-up (outside src/input/ and SETUP_FILES) is carried by a checkpoint
   or is listed in tools/derived_fields.txt as derived from carried ones or from the run's inputs.
   A field is carried when a family names it in its checkpoint code: the files of the families'
   folders that name the stores the hotstart companions write and take up
   (src/<family>/carried_*.cpp, src/overland/overland_carry.cpp). The run's checkpoint code
   (src/run/carried_*.cpp and hotstart_*.cpp) carries the run's own fields alone (its clock and
   event cycle): a family's field it names is not carried by that, so each family keeps the list
   of its own stores.
   A listed field that is now carried, or no longer written, fails too: a new store cannot be
   forgotten silently. So does a count of carried fields in the list's header that is not the
   count the checkpoint code carries.

12. Every file the run writes through the record is the output record's
   (src/record/output_state.hpp): no other record header declares a FILE pointer, nor a
   checked_file that the code opens for writing or appending. No allow-list.

10. Each project card is defined once (tools/card_checks.py): no constant names a card's code
   again (codes), no working copy of a card (cardcopies), and MANNING_N reaches the faces as
   manning_n and dist_rough alone (manning).

12. Only src/soil/ asks which infiltration method the run uses: outside it no source file tests
   inf_method or names a method (infiltration_method::...), but for the card reader's setting of
   the card's choice (inf_method = infiltration_method::...) and the record's declarations, and no
   file outside it names a method's flag (green_ampt_on, inf_redist_on, inf_layered_soil_on,
   inf_richards_on). The rest of the run reads the chosen method's answers (m.infiltration->...).
   Inside src/soil/ the same holds per method: a method's enumerator, its entry, its row or its flag
   is named, and inf_method tested, only in the method's own files (SOIL_METHODS) and the family's
   table (infiltration_schemes.cpp, with the rows' declarations); the family's shared steps read the
   entry's answers and the row's (method_keeps).
   The same holds for the overland scheme (overtype, overland_method::..., only in src/overland/;
   the rest reads m.overland.routing->...) and the channel routing (chan_method, channel_method::...
   and the flags chan_explic_on, chan_mesh_on, chan_drain_on, only in src/channel/, and the card
   table's refusal of the schemes no process simulates; the rest reads m.channel_routing->...).

13. The balance formula (src/output/basin_water.cpp, event_books.cpp, term_walk.hpp) names no field
   of the record but its own (the families' entries, its marks and its results): each family fills
   its terms and declares them stored, entered or left, and the formula adds them in its order, so
   no family's figure is summed by hand and no configuration is asked there. No allow-list.

A field declared and never used (neither read nor written) is one that check 4 finds.

A field is reached as m.field or through a member of the record (m.overland.field); it is read
where its value is used, not only assigned, filled, sized, added to or handed to a helper that
only writes it (FILLERS, OUT_ARGUMENTS). A class's record reference declared in
an included header (model_state& m_;) and a process timer macro (PLUVO_TIMER(m, chan), whose timers
the state files' TIMER lines write in full) read the fields they name; the benchmarks in bench/
read the held records' figures they report.

Prints what it finds and exits 1 when any list is not empty.
usage: check_record.py [--only fields|copies|lengths|unread|foreign|owned|empty|statics|water|codes|cardcopies|manning|carried|handles|methods|balance]... [--write-allow-lists] [source root]
  --write-allow-lists  writes the allow-lists from the tree as it is, then checks.
"""
import fnmatch
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from water_calls import water_call_faults  # noqa: E402
import card_checks  # noqa: E402

MAX_LINES = 800

args = sys.argv[1:]
only = set()
write_lists = False
while args and args[0].startswith("--"):
    if args[0] == "--only" and len(args) >= 2:
        only.add(args[1])
        args = args[2:]
    elif args[0] == "--write-allow-lists":
        write_lists = True
        args = args[1:]
    else:
        sys.exit(f"check_record.py: unknown option {args[0]}")
root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
src = os.path.join(root, "src")
record = os.path.join(src, "record")


def code_of(path):
    """The file's text without comments and string literals."""
    text = open(path, encoding="utf-8").read()
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


# A data member: a type, a name, then an initialiser, an array extent or the end of the line.
FIELD = re.compile(
    r"^\s*(?!return\b|using\b|typedef\b|friend\b|static_assert\b|namespace\b|struct\b|enum\b|class\b)"
    r"(?:const\s+)?(?:static\s+)?(?:constexpr\s+)?"
    r"(?P<type>[A-Za-z_][\w:]*(?:\s*<[^;{}()]*>)?(?:\s*const)?\s*[*&]*)\s+"
    r"(?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*(?:=[^;]*|\{[^;]*\})?;",
    re.M)


def member_lists():
    """The X-macro lists of the record headers: {macro name: [member names]}."""
    lists = {}
    for name in os.listdir(record):
        text = code_of(os.path.join(record, name)).replace("\\\n", " ")
        for macro, body in re.findall(r"#define\s+(\w+)\(X\)([^\n]*)", text):
            lists[macro] = re.findall(r"\bX\((\w+)\)", body)
    return lists


def struct_fields(path, lists):
    """{struct name: [(field, is_reference)]} for the data members of each struct of the header."""
    text = re.sub(r"#(?:define|undef)[^\n]*(\\\n[^\n]*)*", "", code_of(path))
    structs = {}
    scopes = []  # the struct name, or None for any other brace
    pos = 0
    for match in re.finditer(r"[{};]", text):
        ch = match.group()
        stmt = text[pos:match.start()]
        pos = match.end()
        if ch == "{":
            head = re.search(r"\b(?:struct|class|union)\s+(\w+)[^;()]*$", stmt)
            scopes.append(head.group(1) if head else None)
            if head:
                structs.setdefault(head.group(1), [])
        elif ch == "}":
            if scopes:
                scopes.pop()
        elif scopes and scopes[-1]:
            for macro in re.findall(r"\b(\w+)\(\w+\)", stmt):
                structs[scopes[-1]].extend((field, False) for field in lists.get(macro, []))
            stmt = re.sub(r"\b\w+\(\w+\)", "", stmt)
            if "(" in stmt.split("=")[0]:
                continue
            m = FIELD.match(stmt.strip("\n") + ";")
            if m:
                structs[scopes[-1]].append((m.group("name"), "*" in m.group("type") or "&" in m.group("type")))
    return structs


def record_members():
    """{member name: struct} for the members of the model record that are family state structs."""
    text = code_of(os.path.join(record, "model_state.hpp"))
    body = re.search(r"struct\s+model_state\b[^{]*\{(.*?)\n\};", text, re.S).group(1)
    return dict((name, kind) for kind, name in re.findall(r"^\s*(\w+_state)\s+(\w+)\s*;", body, re.M))


def record_parts():
    """The structs the model record is composed of (its bases and its state members), with their bases."""
    text = code_of(os.path.join(record, "model_state.hpp"))
    bases = re.search(r"struct\s+model_state\s*:([^{]*)\{", text).group(1)
    parts = set(re.findall(r"\w+", bases)) | set(record_members().values())
    for name in os.listdir(record):
        for more in re.findall(r"struct\s+(\w+)\s*:([^{;]*)\{", code_of(os.path.join(record, name))):
            if more[0] in parts:
                parts.update(re.findall(r"\w+", more[1]))
    return parts


def twice_declared():
    """A record field (a member of one of the record's parts) whose name is declared again in
    another state header, as a record field or as a member of a struct held there."""
    parts = record_parts()
    headers = {}
    lists = member_lists()
    for name in sorted(os.listdir(record)):
        if name.endswith(".hpp"):
            headers[name] = struct_fields(os.path.join(record, name), lists)
    owner = {}
    for header, structs in headers.items():
        for struct, fields in structs.items():
            if struct in parts:
                for field, by_reference in fields:
                    if not by_reference:
                        owner.setdefault(field, header)
    found = set()
    for header, structs in headers.items():
        for struct, fields in structs.items():
            for field, by_reference in fields:
                if field in owner and owner[field] != header and not by_reference:
                    found.add(f"{field}: {owner[field]} and {header} ({struct})")
    return sorted(found)


def source_files():
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".cpp", ".hpp")):
                yield os.path.join(dirpath, name)


def bench_files():
    bench = os.path.join(root, "bench")
    for dirpath, _, names in os.walk(bench):
        for name in sorted(names):
            if name.endswith((".cpp", ".hpp")):
                yield os.path.join(dirpath, name)


def unread_copies():
    # The run parameters and each family's set-up from the cards (src/<folder>/*_parameters.cpp).
    params = [path for path in source_files() if path.endswith("_parameters.cpp")]
    copies = [copy for path in params
              for copy in re.findall(r"\bm\.(?:\w+\.)?(\w+)\s*=\s*m\.(?:\w+\.)?\w+;", code_of(path))]
    texts = {path: code_of(path) for path in source_files() if not path.startswith(record + os.sep)}
    found = []
    for copy in sorted(set(copies)):
        uses = 0
        written = re.compile(r"\b%s\s*=[^=]" % re.escape(copy))
        for text in texts.values():
            for hit in re.finditer(r"\b%s\b" % re.escape(copy), text):
                if not written.match(text, hit.start()):
                    uses += 1
        if uses == 0:
            found.append(copy)
    return found


def long_files():
    found = []
    for path in source_files():
        with open(path, encoding="utf-8") as f:
            lines = sum(1 for _ in f)
        if lines > MAX_LINES:
            found.append(f"{os.path.relpath(path, root)}: {lines} lines")
    return found


# Who reads and who writes each field of the record.

FAMILY_FOLDER = {"lake": "overland"}  # a family whose state header has no folder of its own
WRITE_METHODS = {"assign", "resize", "push_back", "emplace_back", "clear", "fill", "reset", "insert", "erase",
                 "swap", "pop_back", "shrink_to_fit", "reserve", "emplace"}
# Helpers whose first argument is the array they fill, size or add to (or, for step_taken, the
# clock they set). (open_stream is not one: it hands out the stream of an open file and changes nothing.)
FILLERS = {"zeroed", "size_for", "grow_cells", "assign_fresh", "ensure_cells", "size_if_missing", "clear_cell", "fill", "std::fill",
           "fill_n", "std::fill_n", "memset", "std::memset", "checked_file_close", "swap",
           "std::swap", "step_taken", "add", "make", "zero_if_present"}
# Helpers that only write some of their arguments, further along the list: {name: argument indexes}.
# A field handed there whole (the argument is the field and nothing more) is written, not read.
OUT_ARGUMENTS = {"start_pair": {0, 1}, "two_store_balance_step": {2, 3}, "read_locations": {2},
                 "read_wetland_table": {2, 3}, "sacramento_et_step": {2}}
ASSIGN = re.compile(r"\s*(?:=(?!=)|\+=|-=|\*=|/=|%=|\|=|&=|\^=|<<=|>>=|\+\+|--)")
UNREAD_LIST = os.path.join(root, "tools", "unread_fields.txt")
FOREIGN_LIST = os.path.join(root, "tools", "foreign_writes.txt")
DERIVED_LIST = os.path.join(root, "tools", "derived_fields.txt")


def field_families():
    """{field: family} for every field of the record's parts; a part's bases belong to its family."""
    parts = record_parts()
    lists = member_lists()
    structs, bases = {}, {}
    for name in sorted(os.listdir(record)):
        if not name.endswith(".hpp"):
            continue
        family = name[:-len("_state.hpp")] if name.endswith("_state.hpp") else None
        text = code_of(os.path.join(record, name))
        for struct, fields in struct_fields(os.path.join(record, name), lists).items():
            structs[struct] = (family, fields)
        for struct, more in re.findall(r"struct\s+(\w+)\s*:([^{;]*)\{", text):
            bases[struct] = re.findall(r"\w+", more)
    owner = {}

    def take(struct, family):
        own, fields = structs.get(struct, (None, []))
        for field, by_reference in fields:
            if not by_reference:
                owner.setdefault(field, family or own)
        for base in bases.get(struct, []):
            take(base, family or own)

    for part in sorted(parts):
        if part in structs and structs[part][0]:
            take(part, structs[part][0])
    return {field: family for field, family in owner.items() if family}


def closing(text, pos):
    """The index just past the bracket group that opens at pos."""
    depth = 0
    for i in range(pos, len(text)):
        if text[i] in "[(":
            depth += 1
        elif text[i] in "])":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def chain_end(text, pos):
    """(end, last member named) of the element and member chain that follows text[:pos]."""
    method = None
    while True:
        ws = re.match(r"\s*", text[pos:]).end()
        if text.startswith("[", pos + ws):
            pos, method = closing(text, pos + ws), None
            continue
        member = re.match(r"\s*(?:\.|->)\s*(\w+)", text[pos:])
        if not member:
            return pos, method
        pos, method = pos + member.end(), member.group(1)


def out_argument(text, start, end):
    """Whether the access text[start:end] is, whole, an argument a helper of OUT_ARGUMENTS writes."""
    pos, method = chain_end(text, end)
    if method or not re.match(r"\s*[,)]", text[pos:]):
        return False
    call = call_around(text, start)
    return bool(call) and call[1] in OUT_ARGUMENTS.get(call[0].split("::")[-1], ())


def is_write(text, start, end):
    """Whether the field access text[start:end] changes the field rather than uses its value."""
    before = text[max(0, start - 400):start].rstrip()
    if before.endswith(("++", "--")):
        return True
    call = re.search(r"([\w:]+)\s*\(\s*&?\s*$", before)
    if call and call.group(1) in FILLERS:
        return True
    if out_argument(text, start, end):
        return True
    if before.endswith("&") and not before.endswith("&&"):
        # An address in the list of a range-for: the loop fills each array it names.
        # The list may be long: its loop is looked for further back.
        wide = text[max(0, start - 4000):start].rstrip()
        if re.search(r"\bfor\s*\((?!\s*const\b)[^;{}()]*:\s*\{[^{}]*$", wide):
            return True
    pos, method = chain_end(text, end)
    if method and re.match(r"\s*\(", text[pos:]):
        return method in WRITE_METHODS
    if method and method in ("begin", "data"):
        return False
    return bool(ASSIGN.match(text, pos))


ACCESSES = []


def record_accesses():
    """[(file, field, is_write)] for every access of a record field in src/ outside src/record/."""
    if not ACCESSES:
        ACCESSES.append(find_accesses())
    return ACCESSES[0]


def record_reference_members(text):
    """Names of the record references a class keeps as members (model_state& m_;) in the
    project headers the text includes: the class's member functions reach the record through them."""
    names = set()
    for header in re.findall(r'#\s*include\s*"([^"]+)"', text):
        path = os.path.join(src, header)
        if os.path.isfile(path):
            names.update(re.findall(r"^\s*model_state\s*&\s*(\w+)\s*;", code_of(path), re.M))
    return names


def timer_fields(text, families):
    """The fields a timer macro names at each of its uses: {field: uses}. A macro whose body is
    a list of the record's m.name##_suffix fields binds them by reference; the timers so made are
    written in full to the state files' TIMER lines, which reads each of them."""
    found = []
    for macro, obj, body in MACROS:
        for use in re.finditer(r"\b%s\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)" % macro, text):
            for suffix in re.findall(r"\b%s\.name##(\w+)" % obj, body):
                if use.group(2) + suffix in families:
                    found.append(use.group(2) + suffix)
    return found


def timer_macros():
    """[(macro, record parameter, body)] for the macros of src/ that bind record fields by name."""
    found = []
    for path in source_files():
        raw = open(path, encoding="utf-8").read().replace("\\\n", " ")
        for macro, obj, body in re.findall(r"#define\s+(\w+)\(\s*(\w+)\s*,\s*name\s*\)([^\n]*)", raw):
            if re.search(r"\b%s\.name##\w+" % obj, body):
                found.append((macro, obj, body))
    return found


MACROS = []


def find_accesses():
    families = field_families()
    middles = sorted(record_members())
    found = []
    parts = record_parts()
    MACROS[:] = timer_macros()
    for path in source_files():
        if path.startswith(record + os.sep):
            continue
        text = code_of(path)
        names = {"m"}
        names.update(re.findall(r"\b(?:model_state|\w+_state)\s*[&*]\s*(\w+)", text))
        if middles:
            names.update(re.findall(r"\bauto\s*&\s*(\w+)\s*=\s*\w+\s*(?:\.|->)\s*(?:%s)\b\s*;" % "|".join(middles),
                                    text))
        names -= {"operator"}
        middle = r"(?:(?:%s)\s*\.\s*)?" % "|".join(middles) if middles else ""
        access = re.compile(r"(?<![\w.>])(?:%s)\s*(?:\.|->)\s*%s(\w+)\b" % ("|".join(sorted(names)), middle))
        rel = os.path.relpath(path, root)
        for hit in access.finditer(text):
            field = hit.group(1)
            if field in families and not re.match(r"\s*\(", text[hit.end():]):
                found.append((rel, field, is_write(text, hit.start(), hit.end())))
        # A class's record reference (m_) is counted where it reads a field. Its writes are not
        # counted yet: the channel reader's writes to the lakes through it are foreign writes
        # the list does not name, and they must be moved to the lake family, not listed.
        members = sorted(record_reference_members(open(path, encoding="utf-8").read()) - names)
        if members:
            through = re.compile(r"(?<![\w.>])(?:%s)\s*(?:\.|->)\s*%s(\w+)\b" % ("|".join(members), middle))
            for hit in through.finditer(text):
                field = hit.group(1)
                if field in families and not re.match(r"\s*\(", text[hit.end():]) \
                        and not is_write(text, hit.start(), hit.end()):
                    found.append((rel, field, False))
        for field in timer_fields(text, families):
            found.append((rel, field, False))
        # A pointer to a member (a card table's &O::field) is a use of the field.
        aliases = set(re.findall(r"\busing\s+(\w+)\s*=\s*(?:%s)\s*;" % "|".join(sorted(parts)), text))
        for qualifier, field in re.findall(r"\b(\w+)::(\w+)\b", text):
            if field in families and (qualifier in parts or qualifier in aliases):
                found.append((rel, field, False))
    return families, found


def listed(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.split("#")[0].strip() for line in f if line.split("#")[0].strip()]


def held_fields(families):
    """{struct.field: field} for the members of the other structs of the record headers (the
    records a family keeps in its arrays), which are reached by any name (s.field, p->field)."""
    parts = record_parts()
    held = {}
    for name in sorted(os.listdir(record)):
        if name.endswith(".hpp"):
            for struct, fields in struct_fields(os.path.join(record, name), member_lists()).items():
                if struct not in parts:
                    for field, _ in fields:
                        if field not in families:
                            held[f"{struct}.{field}"] = field
    return held


def never_read():
    """{field: whether it is written} for the fields no code reads."""
    families, accesses = record_accesses()
    read = {field for _, field, write in accesses if not write}
    written = {field for _, field, write in accesses if write}
    unread = {field: field in written for field in families if field not in read}
    held = held_fields(families)
    names = set(held.values())
    held_read, held_written = set(), set()
    for path in source_files():
        if path.startswith(record + os.sep):
            continue
        text = code_of(path)
        for hit in re.finditer(r"(?:\.|->)\s*(\w+)\b", text):
            if hit.group(1) in names:
                (held_written if is_write(text, hit.start(), hit.end()) else held_read).add(hit.group(1))
        for qualifier, field in re.findall(r"\b(\w+)::(\w+)\b", text):
            held_read.add(field)
    # The benchmarks are the program's own code: a figure of a held record they report (the
    # explicit scheme's step-reuse counts) is read there. Their writes set up a case and count not.
    for path in bench_files():
        text = code_of(path)
        for hit in re.finditer(r"(?:\.|->)\s*(\w+)\b", text):
            if hit.group(1) in names and not is_write(text, hit.start(), hit.end()):
                held_read.add(hit.group(1))
        # Aggregate initialisers and structured bindings name no member: a struct built so
        # counts as read through its uses alone.
    for key, field in held.items():
        if field not in held_read:
            unread[key] = field in held_written
    return unread


def foreign_counts():
    families, accesses = record_accesses()
    counts = {}
    for rel, field, write in accesses:
        folder = rel.split(os.sep)[1] if rel.count(os.sep) >= 2 else ""
        family = families[field]
        if write and folder != FAMILY_FOLDER.get(family, family):
            counts[(rel, field)] = counts.get((rel, field), 0) + 1
    return counts, sum(1 for _, _, write in accesses if write)


def unread_fields():
    unread = never_read()
    allowed = set(listed(UNREAD_LIST))
    found = [f"{field}: never read{'' if unread[field] else ' nor written'}" for field in sorted(unread)
             if field not in allowed]
    found += [f"{field}: listed in tools/unread_fields.txt but read now (or gone): take it off the list"
              for field in sorted(allowed - set(unread))]
    return found


def foreign_writes():
    counts, _ = foreign_counts()
    allowed = {}
    for line in listed(FOREIGN_LIST):
        rel, field, count = line.split()
        allowed[(rel, field)] = int(count)
    found = []
    for key in sorted(set(counts) | set(allowed)):
        now, was = counts.get(key, 0), allowed.get(key, 0)
        if now > was:
            found.append(f"{key[0]}: writes {key[1]} {now} times, the list allows {was}")
        elif now < was:
            found.append(f"{key[0]}: writes {key[1]} {now} times, the list still allows {was}: lower it")
    return found


# What a checkpoint carries: the fields the families' checkpoint code names (the run's names its
# own alone), against the fields the run writes after its set-up.
def folder_of(rel):
    return rel.split(os.sep)[1] if rel.count(os.sep) >= 2 else ""


def checkpoint_code(rel):
    name = os.path.basename(rel)
    return (name.startswith("carried_") or name.startswith("overland_carry.")
            or (folder_of(rel) == "run" and name.startswith("hotstart_")))


# The run's set-up outside src/input/: the families' parameters, option checks, input files and
# per-cell arrays, which the run calls (run/run_parameters.cpp, option_checks.cpp, input_grids.cpp,
# cell_arrays.cpp) before its first step and a continuation calls again from its own inputs.
SETUP_FILES = {
    "src/run/run_parameters.cpp", "src/run/option_checks.cpp", "src/output/output_options.cpp",
    "src/channel/channel_parameters.cpp", "src/groundwater/groundwater_parameters.cpp",
    "src/hydromet/hydromet_parameters.cpp", "src/overland/overland_parameters.cpp",
    "src/output/output_parameters.cpp", "src/quality/quality_parameters.cpp", "src/soil/soil_parameters.cpp",
    "src/channel/channel_input.cpp", "src/channel/channel_input_setup.cpp", "src/channel/network_setup.cpp",
    "src/groundwater/groundwater_inputs.cpp", "src/groundwater/pipe_network_file.cpp",
    "src/overland/overland_input_setup.cpp", "src/output/output_input_setup.cpp",
    "src/quality/quality_input_setup.cpp", "src/soil/soil_input_setup.cpp", "src/soil/soil_tables_setup.cpp",
    "src/soil/permafrost_setup.cpp", "src/groundwater/groundwater_cell_arrays.cpp",
    "src/hydromet/hydromet_cell_arrays.cpp", "src/overland/overland_cell_arrays.cpp",
    "src/soil/soil_cell_arrays.cpp",
}


def carried_and_written():
    """(carried fields, {field: first file that writes it after the set-up} for the others)."""
    families, accesses = record_accesses()
    carried = {field for rel, field, _ in accesses
               if checkpoint_code(rel) and (folder_of(rel) != "run" or families[field] == "run")}
    written = {}
    for rel, field, write in sorted(accesses):
        setup = folder_of(rel) == "input" or rel.replace(os.sep, "/") in SETUP_FILES
        if write and not setup and field not in carried:
            written.setdefault(field, rel)
    return carried, written


def uncarried_writes():
    carried, written = carried_and_written()
    allowed = set(listed(DERIVED_LIST))
    found = [f"{rel}: writes {field}, which no checkpoint carries and tools/derived_fields.txt does not list as "
             "derived" for field, rel in sorted(written.items(), key=lambda i: (i[1], i[0])) if field not in allowed]
    found += [f"{field}: listed in tools/derived_fields.txt but "
              f"{'carried by the checkpoint' if field in carried else 'no longer written'}: take it off the list"
              for field in sorted(allowed - set(written))]
    # The header's count of carried fields is checked too: a field newly carried leaves the list
    # as it was, and its count would go stale unseen.
    said = carried_count_said(DERIVED_LIST)
    if said is not None and said != len(carried):
        found.append(f"tools/derived_fields.txt: its header says {said} fields are carried, the checkpoint code "
                     f"carries {len(carried)}: correct it (--write-allow-lists writes it)")
    return found


CARRIED_COUNT = re.compile(r"#\s*(\d+) fields are carried\.")


def carried_count_said(path):
    """The count of carried fields the list's header gives, or None without one."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        for line in f:
            found = CARRIED_COUNT.fullmatch(line.strip())
            if found:
                return int(found.group(1))
    return None


# The owner's water: changed outside its folder only through the owner's calls.
OWNED_WATER = {"ov_depth", "lake_volume"}
WRITABLE = re.compile(r"[&*]")


def writable_type(declared):
    """Whether a declared type (of a variable or parameter) can change what it is bound to."""
    declared = re.sub(r"<[^<>]*>", "", re.sub(r"<[^<>]*>", "", declared))  # template arguments say nothing
    return bool(WRITABLE.search(declared)) and not re.search(r"\bconst\b", declared)


def top_level_split(text):
    """The comma-separated items of a parameter or argument list, brackets kept whole."""
    items, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif ch == "," and depth == 0:
            items.append(text[start:i])
            start = i + 1
    items.append(text[start:])
    return [item.strip() for item in items]


PARAMETERS = {}


def parameter_types(name):
    """[[parameter declaration]] of every function named name declared in src/ (its overloads)."""
    if not PARAMETERS:
        decl = re.compile(r"(?<![\w.>:])(?:[\w:]+(?:\s*<[^;{}()]*>)?[\s*&]+)(\w+)\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)"
                          r"\s*(?:const\s*)?(?:noexcept\s*)?[;{]")
        for path in source_files():
            for hit in decl.finditer(code_of(path)):
                if hit.group(1) not in ("if", "while", "for", "switch", "return", "sizeof"):
                    PARAMETERS.setdefault(hit.group(1), []).append(top_level_split(hit.group(2)))
    return PARAMETERS.get(name, [])


def call_around(text, start):
    """(callee, argument index) when the expression at start is an argument of a call."""
    depth, i = 0, start - 1
    index = 0
    while i >= 0:
        ch = text[i]
        if ch in ")]}":
            depth += 1
        elif ch in "([{":
            if depth == 0:
                if ch != "(":
                    return None
                callee = re.search(r"([\w:]+)\s*$", text[:i])
                return (callee.group(1), index) if callee else None
            depth -= 1
        elif ch == "," and depth == 0:
            index += 1
        elif ch == ";" or (ch in "{}" and depth == 0):
            return None
        i -= 1
    return None


def owned_water_aliases():
    """Every place outside the owner's folder that changes, or can change, the owner's water."""
    families, _ = record_accesses()
    found = []
    for path in source_files():
        if path.startswith(record + os.sep):
            continue
        rel = os.path.relpath(path, root)
        text = code_of(path)
        for hit in re.finditer(r"(?:\.|->)\s*(%s)\b" % "|".join(sorted(OWNED_WATER)), text):
            field = hit.group(1)
            family = families.get(field)
            if family is None or rel.split(os.sep)[1] == FAMILY_FOLDER.get(family, family):
                continue
            line = text.count("\n", 0, hit.start()) + 1
            # The whole expression: the owner chain before the field, element and member chains after.
            back = re.search(r"(?:\b\w+\s*(?:\.|->)\s*)*\b\w+\s*$", text[:hit.start()])
            begin = back.start() if back else hit.start()
            end, method = chain_end(text, hit.end())
            if method and re.match(r"\s*\(", text[end:]):
                end = closing(text, end + re.match(r"\s*", text[end:]).end())
            if is_write(text, begin, hit.end()):
                found.append(f"{rel}:{line}: changes {field} itself; use the owner's call for the transfer")
                continue
            if method and method not in ("data", "begin", "end", "front", "back", "at"):
                continue  # a size, an empty test or another const use
            before = text[:begin].rstrip()
            address = before.endswith("&") and not before.endswith("&&")
            if address:
                before = before[:-1].rstrip()
            # A binding: a declaration initialised with the expression.
            bound = re.search(r"([\w:]+(?:\s*<[^;{}()]*>)?(?:\s*\bconst\b)?[\s*&]*?)\s*[\s*&]\s*(\w+)\s*=$", before)
            decl = re.search(r"((?:\bconst\s+)?[\w:]+(?:\s*<[^;{}()=]*>)?(?:\s*\bconst\b)?\s*[*&]+)\s*\w+\s*=$", before)
            if decl:
                if writable_type(decl.group(1)):
                    found.append(f"{rel}:{line}: binds a writable reference or pointer to {field}")
                continue
            if bound:
                continue  # a value copied into a variable
            # An address in the list of a range-for.
            if re.search(r"\bfor\s*\((?!\s*const\b)[^;{}()]*:\s*\{[^{}]*$", before):
                found.append(f"{rel}:{line}: a range-for takes {field} for writing")
                continue
            if re.search(r"\bfor\s*\(\s*const\b[^;{}()]*:\s*\{[^{}]*$", before):
                continue
            call = call_around(text, begin - (1 if address else 0))
            if call:
                name, index = call
                if name in FILLERS:
                    found.append(f"{rel}:{line}: hands {field} to {name}(), which changes it")
                    continue
                for params in parameter_types(name.split("::")[-1]):
                    if index < len(params) and writable_type(params[index].split("=")[0]) and \
                            (address or method in ("data", "begin", "end") or "&" in params[index]):
                        found.append(f"{rel}:{line}: hands {field} to {name}(), which may change it")
                        break
                continue
            if address or method in ("data", "begin", "end"):
                found.append(f"{rel}:{line}: takes a writable address of {field}")
    return found


def empty_files():
    """Source files that declare or define nothing: only preprocessor lines and empty namespaces."""
    found = []
    for path in source_files():
        text = without_preprocessor(code_of(path))
        while True:
            shorter = re.sub(r"\bnamespace\s*[\w:]*\s*\{\s*\}", "", text)
            if shorter == text:
                break
            text = shorter
        if not text.strip():
            found.append(f"{os.path.relpath(path, root)}: declares nothing; remove it")
    return found


# Function-level statics kept on purpose: {(file, name): why}. They hold no run's state.
FUNCTION_STATICS = {
    ("src/common/checked_file.cpp", "memo"): "the paths' identities of the run under way, forgotten at its start and end",
    ("src/common/crew.cpp", "c"): "the process's thread crew, shared by every run on purpose",
    ("src/channel/explicit_routing.cpp", "flow"): "per-thread scratch, every element written before it is read",
    ("src/channel/explicit_routing.cpp", "per_node"): "per-thread scratch, every element written before it is read",
    ("src/channel/explicit_routing.cpp", "w"): "per-thread scratch, every element written before it is read",
}
STATIC_VARIABLE = re.compile(
    r"^(?:(?:static|thread_local)\s+)+(?P<type>(?:const\s+|constexpr\s+)*[\w:]+(?:\s*<[^;{}]*>)?[\s*&]*?(?:\bconst\b)?[\s*&]*)"
    r"\b(?P<name>\w+)\s*(?:\[[^\]]*\]\s*)*(?:[;={,]|$)")


def changeable(declared):
    """Whether a variable of the declared type can change: not a constant, nor a constant pointer."""
    if re.search(r"\bconstexpr\b", declared):
        return False
    if "*" in declared:
        return not re.search(r"\*\s*const\s*$", declared.strip())
    return not re.search(r"\bconst\b", declared)


def without_preprocessor(text):
    """The text with its preprocessor lines blanked, lines kept."""
    return re.sub(r"^[ \t]*#[^\n]*(\\\n[^\n]*)*", lambda hit: "\n" * hit.group().count("\n"), text, flags=re.M)


def function_statics():
    """[(file, name, line)] of the static and thread_local variables declared inside a function."""
    found = []
    for path in source_files():
        rel = os.path.relpath(path, root)
        text = without_preprocessor(code_of(path))
        scopes = []  # True: a function body or a block within one
        pos = 0
        for match in re.finditer(r"[{};]", text):
            stmt = text[pos:match.start()]
            pos = match.end()
            in_code = bool(scopes) and scopes[-1]
            if in_code and match.group() in ";{":
                hit = STATIC_VARIABLE.match(stmt.strip())
                if hit and changeable(hit.group("type")):
                    found.append((rel, hit.group("name"), text.count("\n", 0, match.start()) + 1))
            if match.group() == "{":
                kind = re.search(r"\b(?:namespace|struct|class|union|enum)\b[^;(){}]*$|\bextern\s*\"\"\s*$", stmt)
                scopes.append(in_code or not kind)
            elif match.group() == "}" and scopes:
                scopes.pop()
    return found


def run_statics():
    found = []
    seen = set()
    for rel, name, line in function_statics():
        seen.add((rel, name))
        if (rel, name) not in FUNCTION_STATICS:
            found.append(f"{rel}:{line}: function-level static {name} outlives the run; keep it in the record")
    found += [f"{rel}: no function-level static {name} now: take it off FUNCTION_STATICS"
              for rel, name in sorted(set(FUNCTION_STATICS) - seen)]
    return found


# The output record holds every output file's handle.
OUTPUT_RECORD = "output_state.hpp"
WRITE_MODE = re.compile("'[wa]'|\"[wa]\\+?b?\"")


def call_arguments(text, pos):
    """The argument list of the innermost call around pos ("" outside any)."""
    depth, start = 0, pos
    while start > 0:
        start -= 1
        if text[start] in ";{}":
            return ""
        if text[start] == ")":
            depth += 1
        elif text[start] == "(":
            if depth == 0:
                break
            depth -= 1
    end, depth = pos, 0
    while end < len(text) and text[end] not in ";{}":
        if text[end] == "(":
            depth += 1
        elif text[end] == ")":
            if depth == 0:
                break
            depth -= 1
        end += 1
    return text[start:end]


def foreign_output_handles():
    handles, found = {}, []
    for name in sorted(os.listdir(record)):
        if not name.endswith(".hpp") or name == OUTPUT_RECORD:
            continue
        text = code_of(os.path.join(record, name))
        for field in re.findall(r"\bchecked_file\s+(\w+)\s*(?:\[[^\]]*\]\s*)?;", text):
            handles[field] = name
        for field in re.findall(r"\b(?:std::)?FILE\s*\*\s*(\w+)\s*[;=]", text):
            found.append(f"src/record/{name}: holds the stream {field}; an output's handle is the output record's")
    if handles:
        named = re.compile(r"\b(%s)\b" % "|".join(sorted(handles)))
        for path in source_files():
            # Comments out, string literals kept: the open mode is one.
            text = re.sub(r"//[^\n]*", "", open(path, encoding="utf-8").read())
            for hit in named.finditer(text):
                if WRITE_MODE.search(call_arguments(text, hit.start())):
                    found.append(f"{os.path.relpath(path, root)}: opens {hit.group(1)} of "
                                 f"src/record/{handles[hit.group(1)]} for writing; an output's handle is the output "
                                 "record's")
    reported = outputs_opened_outside()
    found += [line for _, line in reported]
    found += writes_opened_outside({hit for hit, _ in reported})
    return found


def output_record_handles():
    """The files of the output record's lists, each a handle of the record itself."""
    path = os.path.join(record, OUTPUT_RECORD)
    return set(re.findall(r"\bX\((\w+)\)", code_of(path))) if os.path.exists(path) else set()


def outputs_opened_outside():
    """Opens of an output record's handle outside src/output/: a family passes its name there."""
    handles = output_record_handles()
    if not handles:
        return []
    output = os.path.join(src, "output") + os.sep
    opened = re.compile(r"\bchecked_file_open\s*\(\s*[\w.>-]*[.>](%s)\b" % "|".join(sorted(handles)))
    found = []
    for path in source_files():
        if path.startswith(output):
            continue
        rel = os.path.relpath(path, root)
        for hit in opened.finditer(code_of(path)):
            found.append(((rel, hit.start()), f"{rel}: opens {hit.group(1)} of the output record; an output is "
                          "opened through src/output/"))
    return found


# What may open a file for writing outside src/output/, and why (a path, or a folder ending in /).
WRITE_OPENS_ALLOWED = {
    "src/common/checked_file.cpp": "the checked opener itself: every open passes the file plan's gate here",
    "src/calibration/": "the calibration drivers sit beside output/ and may not link it; their logs and results "
                        "open through the checked opener or the toolbox's gated one and close checked",
}
OPENER = re.compile(r"\b(?:std::)?(fopen|freopen|fdopen|checked_file_open)\s*\(|\b(?:std::)?(w?ofstream|w?fstream)\b")
READ_MODE = re.compile("'r'|\"rb?\"")


def text_with_strings(path):
    """The file's text without comments; string literals kept (an open mode is one)."""
    text = re.sub(r"//[^\n]*", "", open(path, encoding="utf-8").read())
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def writes_opened_outside(reported):
    """Files opened for writing (or with a mode the line does not show) outside src/output/ and the
    allow list: an output is opened through src/output/. Calls at reported are named already."""
    output = os.path.join(src, "output") + os.sep
    found, used = [], set()
    for path in source_files():
        rel = os.path.relpath(path, root)
        if path.startswith(output):
            continue
        allowed = [key for key in WRITE_OPENS_ALLOWED if rel == key or (key.endswith("/") and rel.startswith(key))]
        text, bare = text_with_strings(path), code_of(path)
        for hit in OPENER.finditer(text):
            # A declaration or definition of an opener is no open.
            if hit.group(1) and re.search(r"\b(?!return\b)[A-Za-z_]\w*(?:\s*[*&])?\s+$", text[:hit.start()]):
                continue
            if hit.group(1) and READ_MODE.search(call_arguments(text, hit.end())):
                continue
            if allowed:
                used.update(allowed)
                continue
            line = text.count("\n", 0, hit.start()) + 1
            if any(r == rel and text.count("\n", 0, hit.start()) == bare.count("\n", 0, at)
                   for r, at in reported):
                continue
            found.append(f"{rel}:{line}: opens a file for writing; an output is opened, written and closed through "
                         "src/output/")
    found += [f"{key}: opens nothing for writing now: take it off WRITE_OPENS_ALLOWED"
              for key in sorted(set(WRITE_OPENS_ALLOWED) - used) if os.path.exists(os.path.join(root, key))]
    return found


# Per process option with schemes: the folder that owns it, its card field, its enum and the old
# flags that named a scheme, and the card files that may set it (the channel schemes no process
# simulates are refused there; the infiltration methods' cards are made there from their rows).
SCHEME_OPTIONS = (("soil", "inf_method", "infiltration_method",
                   ("green_ampt_on", "inf_redist_on", "inf_layered_soil_on", "inf_richards_on"),
                   ("src/input/project_cards.hpp", "src/input/project_card_table.hpp")),
                  ("overland", "overtype", "overland_method", (), ()),
                  ("channel", "chan_method", "channel_method", ("chan_explic_on", "chan_mesh_on", "chan_drain_on"),
                   ("src/input/project_cards.cpp",)))


# Inside src/soil/ a method is named only in its own files (the table and its declarations aside):
# each method, its entry, its row, its old flag and its own files there. The shared steps ask the
# entry and the row's answers (method_keeps).
SOIL_METHODS = (("green_ampt", "green_ampt_scheme", "green_ampt_method", "green_ampt_on", ("green_ampt.cpp",)),
                ("green_ampt_redistribution", "redistribution_scheme", "redistribution_method", "inf_redist_on",
                 ("green_ampt_redist.cpp", "redistribution_start.cpp")),
                ("layered_green_ampt", "layered_green_ampt_scheme", "layered_green_ampt_method", "inf_layered_soil_on",
                 ("layered_green_ampt.cpp",)),
                ("richards", "richards_scheme", "richards_method", "inf_richards_on", ("richards_*",)))
SOIL_TABLE = ("infiltration_schemes.cpp", "infiltration_methods.hpp")


def soil_method_tests():
    """Lines of src/soil/ that name an infiltration method (its enumerator, entry, row or flag), or
    test inf_method, outside the method's own files."""
    found = []
    home = os.path.join(src, "soil")
    if not os.path.isdir(home):
        return found
    names = {}
    for method, entry, row, flag, _ in SOIL_METHODS:
        for name in (f"infiltration_method::{method}", entry, row, flag):
            names[name] = method
    named = re.compile(r"\binfiltration_method::\w+|\b(?:" + "|".join(
        re.escape(n) for n in names if "::" not in n) + r")\b")
    for name in sorted(os.listdir(home)):
        if name in SOIL_TABLE or not name.endswith((".cpp", ".hpp")):
            continue
        own = {method for method, _, _, _, files in SOIL_METHODS if any(fnmatch.fnmatch(name, f) for f in files)}
        rel = os.path.relpath(os.path.join(home, name), root)
        for number, line in enumerate(code_of(os.path.join(home, name)).split("\n"), 1):
            methods = {names.get(hit, hit) for hit in named.findall(line)}
            if (methods - own - {"infiltration_method::none"}) or (re.search(r"\binf_method\b", line) and not own):
                found.append(f"{rel}:{number}: {line.strip()}")
    return found


def method_tests():
    """Lines outside an option's folder that ask which of its schemes the run uses, and lines of
    src/soil/ that ask it outside the method's own files."""
    found = soil_method_tests()
    for folder, field, enum, flags, card_table in SCHEME_OPTIONS:
        home = os.path.join(src, folder) + os.sep
        setting = re.compile(rf"\b{field}\s*=\s*{enum}(::\w+|\(\w+\))\s*;")
        asked = re.compile(rf"\b{field}\b|\b{enum}::\w+" + "".join(rf"|\b{f}\b" for f in flags))
        for path in source_files():
            rel = os.path.relpath(path, root)
            if path.startswith(home) or path.startswith(record + os.sep) or rel in card_table:
                continue
            for number, line in enumerate(code_of(path).split("\n"), 1):
                if asked.search(setting.sub("", line)):
                    found.append(f"{rel}:{number}: {line.strip()}")
    return found


# The balance formula: it walks the families' declared terms and reads no field of theirs.
BALANCE_FILES = ("src/output/basin_water.cpp", "src/output/event_books.cpp", "src/output/term_walk.hpp")
BALANCE_OWN = {"basin_owners", "basin_marks", "unclosed_windows", "event_input_volume", "event_output_volume",
               "event_balance_error"}


def balance_fields():
    """Lines of the balance formula that name a field of the record beyond the balance's own: a
    family's figure summed, or a configuration asked, by the formula instead of by the family."""
    found = []
    for rel in BALANCE_FILES:
        path = os.path.join(root, rel)
        if not os.path.exists(path):
            continue
        for number, line in enumerate(code_of(path).split("\n"), 1):
            for field in re.findall(r"\bm\s*(?:\.|->)\s*(\w+)", line):
                if field not in BALANCE_OWN:
                    found.append(f"{rel}:{number}: names m.{field}; the balance adds the families' declared terms")
    return found


def write_allow_lists():
    unread = never_read()
    with open(UNREAD_LIST, "w", encoding="utf-8") as f:
        f.write("# Fields of the record that no code reads (tools/check_record.py). This list may only\n"
                "# shrink: read such a field where a process needs it, or remove it.\n")
        for field in sorted(unread):
            f.write(field + "\n")
    counts, writes = foreign_counts()
    with open(FOREIGN_LIST, "w", encoding="utf-8") as f:
        f.write("# Writes to a family's fields from a source file outside the family's folder\n"
                "# (tools/check_record.py): file, field, number of writes. This list may only shrink:\n"
                "# move a write into its owner, or make it one of the owner's calls.\n"
                f"# {sum(counts.values())} of {writes} writes to record fields.\n")
        for (rel, field), count in sorted(counts.items()):
            f.write(f"{rel} {field} {count}\n")
    carried, written = carried_and_written()
    # Each field keeps the reason its line gives.
    reasons = {}
    if os.path.exists(DERIVED_LIST):
        with open(DERIVED_LIST, encoding="utf-8") as f:
            for line in f:
                field, mark, reason = line.rstrip("\n").partition("#")
                if field.strip() and mark:
                    reasons[field.strip()] = "  #" + reason
    with open(DERIVED_LIST, "w", encoding="utf-8") as f:
        f.write("# Fields the run writes after its set-up that no family's checkpoint code carries: each is\n"
                "# derived again, at the continuation's start or in its steps, from carried fields or from the\n"
                "# run's inputs (tools/check_record.py). A field a step keeps from one step to the next is carried\n"
                "# instead (its family names it among the stores the companions carry) and taken off this list.\n"
                "# A line may give, after a #, why its field need not be carried.\n"
                f"# {len(carried)} fields are carried.\n")
        for field in sorted(written):
            f.write(field + reasons.get(field, "") + "\n")
    print(f"wrote {os.path.relpath(DERIVED_LIST, root)} ({len(written)} fields)")
    print(f"wrote {os.path.relpath(UNREAD_LIST, root)} ({len(unread)} fields) and "
          f"{os.path.relpath(FOREIGN_LIST, root)} ({sum(counts.values())} of {writes} writes, "
          f"{len(counts)} lines)")


if write_lists:
    write_allow_lists()

failed = False
for key, title, check in (("fields", "fields declared in two state headers", twice_declared),
                          ("copies", "working copies of cards that no code reads", unread_copies),
                          ("lengths", f"files in src/ over {MAX_LINES} lines", long_files),
                          ("unread", "fields never read, beyond tools/unread_fields.txt", unread_fields),
                          ("foreign", "writes from another family's folder, beyond tools/foreign_writes.txt",
                           foreign_writes),
                          ("owned", "changes of the owner's water outside its calls", owned_water_aliases),
                          ("empty", "empty source files", empty_files),
                          ("statics", "function-level statics that outlive a run", run_statics),
                          ("codes", "card codes named again outside the card table",
                           lambda: card_checks.named_codes(root, src, code_of, source_files)),
                          ("cardcopies", "working copies of cards",
                           lambda: card_checks.card_copies(root, src, code_of, source_files, member_lists(),
                                                           struct_fields)),
                          ("manning", "names of MANNING_N's value beyond manning_n and dist_rough",
                           lambda: card_checks.manning_path(root, src, code_of, source_files, record)),
                          ("carried", "fields the run writes that a checkpoint neither carries nor derives",
                           uncarried_writes),
                          ("handles", "output files held outside the output record", foreign_output_handles),
                          ("methods", "tests of a scheme outside its folder (infiltration, overland, channel)", method_tests),
                          ("balance", "family fields or configurations read by the balance formula", balance_fields),
                          ("water", "cell-water calls that set a depth or clear one unsaid",
                           lambda: water_call_faults(os.path.join(src, "overland", "overland_water.hpp"),
                                                     list(source_files()), code_of, root))):
    if only and key not in only:
        continue
    items = check()
    print(f"{title}: {len(items)}")
    for item in items:
        print("  " + item)
    failed = failed or bool(items)
sys.exit(1 if failed else 0)
