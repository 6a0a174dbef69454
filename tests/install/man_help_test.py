#!/usr/bin/env python3
"""The man pages' sources against the programs' own --help, so that neither drifts:
  man_help_test.py vitrd|gizmod|vrsim PAGE.scd COMMAND...   (COMMAND... runs the program; --help is added)
vitrd and gizmod: the options the help lists are the page's OPTIONS, with the same defaults, and every help
line keeps its text in the help's text column. vrsim: the modes and the run and env options are the
page's, and the ctl commands the help lists are the page's COMMANDS. Every page has the sections a
daemon's page has. One line per failure; exit 1 when any."""
import re
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS", "SIGNALS",
            "SEE ALSO"]
failures = []


def fail(line):
    failures.append(line)
    print("FAIL " + line)


def sections(page):
    """{heading: [lines]} of an scdoc page."""
    out, current = {}, None
    for line in page.splitlines():
        m = re.match(r"^# (.+)$", line)
        if m:
            current = m.group(1)
            out[current] = []
        elif current:
            out[current].append(line)
    return out


def tagged_items(lines):
    """[(tag line, description)] of a section's tagged paragraphs: a tag line, then tab-indented
    text; a paragraph of prose has no such text and is no item."""
    items = []
    for line in lines:
        if line.startswith("\t") and items:
            items[-1][1].append(line.strip())
        elif line.strip():
            items.append((line, []))
    return [(tag, " ".join(text)) for tag, text in items if text]


def bold_words(tag):
    return re.findall(r"\*([^*\s]+)\*", tag)


def default_of(text):
    m = re.search(r"\(default ((?:[^;),]|,(?! ))+)", text)
    return m.group(1).strip().rstrip(".") if m else None


def help_column(lines):
    """The column the help's option texts start at: the most common one."""
    columns = {}
    for line in lines:
        m = re.match(r"^(  --\S+(?: \S+)*?)  +\S", line)
        if m:
            col = len(m.group(0)) - 1
            columns[col] = columns.get(col, 0) + 1
    return max(columns, key=columns.get) if columns else None


def check_options(program, help_text, page):
    lines = help_text.splitlines()
    col = help_column(lines)
    # An option line either ends before the text column or reaches it after two spaces: an option
    # whose synopsis runs into its text leaves one space, and the help reads as one long option.
    for line in lines:
        if line.startswith("  --") and len(line) > col and not (line[col - 2:col] == "  " and line[col] != " "):
            fail(f"{program} --help: the option runs into its text (column {col + 1}): {line.strip()}")
    # Each option with its text (continuation lines are indented to the column).
    help_options, current = {}, None
    for line in lines:
        m = re.match(r"^  (--[a-z][a-z-]*)", line)
        if m:
            current = m.group(1)
            help_options[current] = line[col:] if len(line) > col else ""
        elif current and line.startswith(" " * col):
            help_options[current] += " " + line.strip()
        else:
            current = None
    # Options the help names only inside another's text (--no-feed) are options too.
    for name in re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", help_text):
        help_options.setdefault(name, "")
    page_options = {}
    for tag, text in tagged_items(sections(page).get("OPTIONS", [])):
        words = bold_words(tag)
        if words and words[0].startswith("--"):
            page_options[words[0]] = text
    page_options.pop("--help", None)
    for name in sorted(set(help_options) - set(page_options)):
        fail(f"{program}(1): --help lists {name}, OPTIONS does not")
    for name in sorted(set(page_options) - set(help_options)):
        fail(f"{program}(1): OPTIONS has {name}, --help does not")
    for name in sorted(set(help_options) & set(page_options)):
        said, paged = default_of(help_options[name]), default_of(page_options[name])
        if said != paged:
            fail(f"{program}(1): {name} defaults to {said} in --help, {paged} in the page")


def check_vrsim(help_text, page):
    parts = sections(page)
    modes = set(re.findall(r"^  vrsim (\w+)", help_text, re.M))
    page_modes = set(re.findall(r"^\*vrsim (\w+)\*", "\n".join(parts.get("SYNOPSIS", [])), re.M))
    if modes != page_modes:
        fail(f"vrsim(1): modes {sorted(page_modes)} in SYNOPSIS, {sorted(modes)} in --help")
    # The options before a mode's command: those of the run and env lines.
    options = set()
    for line in re.findall(r"^  vrsim (?:run|env) (.*)$", help_text, re.M):
        options |= set(re.findall(r"(--[a-z-]+)", line))
    page_options = {bold_words(tag)[0] for tag, _ in tagged_items(parts.get("OPTIONS", [])) if bold_words(tag)}
    page_options.discard("--help")
    if options != page_options:
        fail(f"vrsim(1): OPTIONS {sorted(page_options)}, --help's run and env options {sorted(options)}")
    # ctl's commands: the first word of each alternative on the lines under "vrsim ctl", and the
    # options each takes.
    lines = help_text.splitlines()
    start = next((n + 1 for n, line in enumerate(lines) if line.startswith("  vrsim ctl ")), len(lines))
    commands, command_options, command = set(), {}, None
    for line in lines[start:]:
        if not line.startswith("      "):
            break
        for alternative in line.strip().split(" | "):
            first = alternative.split()[0]
            if not first.startswith("["):
                command = first
                commands.add(command)
            command_options.setdefault(command, set()).update(re.findall(r"(--[a-z-]+)", alternative))
    page_commands = {}
    for tag, _ in tagged_items(parts.get("COMMANDS", [])):
        words = bold_words(tag)
        if words and not words[0].startswith("-"):
            page_commands.setdefault(words[0], set()).update(w for w in words if w.startswith("--"))
    for name in sorted(commands - set(page_commands)):
        fail(f"vrsim(1): --help lists ctl {name}, COMMANDS does not")
    for name in sorted(set(page_commands) - commands):
        fail(f"vrsim(1): COMMANDS has ctl {name}, --help does not")
    for name in sorted(commands & set(page_commands)):
        for option in sorted(command_options.get(name, set()) - page_commands[name]):
            fail(f"vrsim(1): ctl {name} takes {option} in --help, not in the page")


def main():
    program, page_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    for heading in SECTIONS:
        if heading not in sections(page):
            fail(f"{program}(1) has no {heading} section")
    done = subprocess.run(command + ["--help"], capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or not done.stdout:
        fail(f"{program} --help: exit {done.returncode}, {len(done.stdout)} bytes")
    elif program in ("vitrd", "gizmod"):
        check_options(program, done.stdout, page)
    else:
        check_vrsim(done.stdout, page)
    if program == "vrsim" and "COMMANDS" not in sections(page):
        fail("vrsim(1) has no COMMANDS section")
    print(f"{program}(1) and {program} --help: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
