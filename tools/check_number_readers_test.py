#!/usr/bin/env python3
"""The number-reader scan on small trees: each bypass is found, words and templates are not."""
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_number_readers as scan  # noqa: E402

CASES = [
    # (source, bypasses found)
    ('int f(const char* t) { return std::atoi(t); }', 1),
    ('double f(const char* t) { return strtod(t, nullptr); }', 1),
    ('void f(FILE* g, int& v) { std::fscanf(g, "%d", &v); }', 1),
    ('void f(FILE* g, double& v) {\n  std::fscanf(g,\n    " %*s %lf", &v);\n}', 1),
    ('void f(FILE* g, char* w) { std::fscanf(g, "%255s", w); }', 0),
    ('void f(FILE* g) { std::fscanf(g, "%*[^\\n]"); }', 0),
    ('#include <sstream>\nvoid f(std::istringstream& in) { int n; in >> n; }', 1),
    ('#include <sstream>\nvoid f(std::istringstream& in) { std::string w; in >> w; }', 0),
    ('std::vector<std::vector<int>> lines(int c);', 0),
    ('// std::atoi(t) in a comment\nint x;', 0),
    ('int f(const std::string& s) { return std::stoi(s); }', 1),
]


def main():
    failures = 0
    for source, expected in CASES:
        found = scan.scan_file("src/x/a.cpp", source)
        if len(found) != expected:
            print(f"expected {expected} bypass(es), found {found} in:\n{source}")
            failures += 1
    with tempfile.TemporaryDirectory() as root:
        src = pathlib.Path(root) / "src" / "x"
        src.mkdir(parents=True)
        (src / "a.cpp").write_text("int f(const char* t) { return std::atol(t); }\n")
        if not any("src/x/a.cpp:1: atol" in f for f in scan.check(root)):
            print("a tree with a bypass passed")
            failures += 1
        (src / "a.cpp").write_text("int f();\n")
        if [f for f in scan.check(root) if "src/x/" in f]:
            print("a clean tree failed")
            failures += 1
    print("ok" if failures == 0 else f"{failures} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
