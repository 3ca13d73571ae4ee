"""The overland family's calls on a cell's ponded water (src/overland/overland_water.hpp).

No two owner calls share a body, and outside the overland folder no call sets a depth to the
caller's value or clears one without handing back what it took: callers say what moved, never
the new depth.
"""
import os
import re

CALL = re.compile(r"\binline\s+[\w:<>&*\s]+?\b(\w+)\s*\(([^()]*)\)\s*\{")
# A depth written by a plain assignment: the element itself, or a reference bound to it.
DEPTH_REFERENCE = re.compile(r"\b(?:double|auto)\s*&\s*(\w+)\s*=\s*m\s*\.\s*overland\s*\.\s*ov_depth\s*\[")


def body_end(text, pos):
    """The index just past the brace group that opens at pos."""
    depth = 0
    for i in range(pos, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def owner_calls(text):
    """{name: (parameters, body)} of the owner's inline calls."""
    calls = {}
    for hit in CALL.finditer(text):
        open_at = hit.end() - 1
        calls[hit.group(1)] = (hit.group(2), text[open_at:body_end(text, open_at)])
    return calls


def depth_names(body):
    """The patterns that name a cell's depth in the body: the element, and references bound to it."""
    return [r"ov_depth\s*\[[^\]]*\]"] + [r"\b%s\b" % re.escape(n) for n in DEPTH_REFERENCE.findall(body)]


def depth_writes(body):
    """[(operator, value)] of the writes to a cell's depth in the body (an increment is a change)."""
    names = "|".join(depth_names(body))
    writes = re.findall(r"(?:%s)\s*([-+*/]?=)(?!=)\s*([^;]*);" % names, body)
    writes += [(op, "1") for op in re.findall(r"(\+\+|--)\s*(?:%s)" % names, body)]
    writes += [(op, "1") for op in re.findall(r"(?:%s)\s*(\+\+|--)" % names, body)]
    return writes


def hands_back_what_it_took(body):
    """Whether the body returns a value it read from the depth before clearing it."""
    names = "|".join(depth_names(body))
    taken = re.findall(r"\bdouble\s+(\w+)\s*=\s*(?:%s)\s*;" % names, body)
    return any(re.search(r"\breturn\s+%s\s*;" % re.escape(t), body) for t in taken)


def water_call_faults(owner_header, sources, code_of, root):
    text = code_of(owner_header)
    calls = owner_calls(text)
    found = []
    bodies = {}
    for name, (_, body) in sorted(calls.items()):
        bodies.setdefault(re.sub(r"\s+", " ", body), []).append(name)
    found += [f"{os.path.relpath(owner_header, root)}: {', '.join(names)} share one body"
              for names in bodies.values() if len(names) > 1]
    # Setting a depth to the caller's value (or any value not worked from the depth itself), or
    # clearing one without handing back what was there.
    setters = set()
    for name, (_, body) in calls.items():
        own = re.compile("|".join(depth_names(body)))
        for op, value in depth_writes(body):
            if op != "=":
                continue
            value = value.strip()
            if re.fullmatch(r"[\d.]+", value):
                if not hands_back_what_it_took(body):
                    setters.add(name)
            elif not own.search(value):
                setters.add(name)
    if setters:
        used = re.compile(r"\b(%s)\s*\(" % "|".join(sorted(setters)))
        owner_folder = os.path.dirname(owner_header)
        for path in sources:
            if os.path.dirname(path) == owner_folder:
                continue
            code = code_of(path)
            for hit in used.finditer(code):
                line = code.count("\n", 0, hit.start()) + 1
                found.append(f"{os.path.relpath(path, root)}:{line}: {hit.group(1)} sets or clears a depth; "
                             "say what moved with the owner's transfer")
    return found
