#!/usr/bin/env python3
"""Every relative link and image in README.md and docs/*.md must point at a file that exists,
and a link with an anchor at a heading of its target file, named as GitHub names it.

    check_links.py ROOT                    check the documents under ROOT
    check_links.py --catches-broken ROOT   show, on a copy with broken links, that they are caught
"""
import pathlib
import re
import shutil
import sys
import tempfile

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
# Inline links and images, [text](target) and ![alt](target), with an optional title.
INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
COMMENT = re.compile(r"<!--.*?-->", re.S)


def documents(root):
    return [root / "README.md"] + sorted((root / "docs").glob("*.md"))


def prose_lines(text):
    """The lines outside fenced code blocks and HTML comments, with their numbers."""
    text = COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def anchor(heading):
    """GitHub's anchor for a heading: its text as shown, lower case, without punctuation, spaces
    as hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # links keep their text
    text = text.replace("`", "").replace("*", "")
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    names = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        name = anchor(match.group(2))
        count = seen.get(name, 0)
        seen[name] = count + 1
        names.add(name if count == 0 else f"{name}-{count}")
    return names


def links(path):
    for number, line in prose_lines(path.read_text(encoding="utf-8")):
        bare = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        for match in INLINE.finditer(bare):
            yield number, match.group(1)
        match = REFERENCE.match(bare)
        if match:
            yield number, match.group(1)


def broken_links(root):
    problems = []
    cache = {}
    for document in documents(root):
        if not document.exists():
            problems.append(f"{document.relative_to(root)}: missing")
            continue
        for number, target in links(document):
            if not target or re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue  # absolute URLs and mail addresses are not checked here
            where = f"{document.relative_to(root)}:{number}: {target}"
            path_part, _, fragment = target.partition("#")
            resolved = (document.parent / path_part).resolve() if path_part else document
            if not resolved.exists():
                problems.append(f"{where}: no such file")
                continue
            if fragment:
                if resolved.suffix != ".md" or not resolved.is_file():
                    problems.append(f"{where}: an anchor into a file that has no headings")
                    continue
                if resolved not in cache:
                    cache[resolved] = anchors(resolved)
                if fragment not in cache[resolved]:
                    problems.append(f"{where}: no heading with this anchor")
    return problems


def catches_broken(root):
    """Adds a broken file link, image and anchor to a copy, and expects exactly those three."""
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch)
        shutil.copy(root / "README.md", copy / "README.md")
        shutil.copytree(root / "docs", copy / "docs")
        shutil.copytree(root / "demo", copy / "demo", ignore=shutil.ignore_patterns("*.wav"))
        before = broken_links(copy)
        if before:
            print("the unchanged copy already has broken links:", *before, sep="\n  ")
            return 1
        readme = copy / "README.md"
        readme.write_text(readme.read_text(encoding="utf-8") +
                          "\n![gone](demo/no-such-plot.png) and [gone](docs/no-such-file.md)\n",
                          encoding="utf-8")
        first = sorted((copy / "docs").glob("*.md"))[0]
        first.write_text(first.read_text(encoding="utf-8") +
                         "\nSee [nothing](../README.md#no-such-heading).\n", encoding="utf-8")
        found = broken_links(copy)
        expected = ["docs/no-such-file.md: no such file", "demo/no-such-plot.png: no such file",
                    "../README.md#no-such-heading: no heading with this anchor"]
        missed = [e for e in expected if not any(p.endswith(e) for p in found)]
        if missed or len(found) != len(expected):
            print("expected exactly these to be reported:", *expected, sep="\n  ")
            print("reported:", *found, sep="\n  ")
            return 1
        print("caught:", *found, sep="\n  ")
        return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--catches-broken":
        return catches_broken(pathlib.Path(argv[2]).resolve())
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    problems = broken_links(root)
    for problem in problems:
        print(problem)
    checked = sum(1 for d in documents(root) if d.exists() for _ in links(d))
    print(f"{checked} links in {len(documents(root))} documents, {len(problems)} broken")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
