#!/usr/bin/python3
"""Renders docs/page-api.md, the reference of what a page of the service may call, from:

- what the host reports about itself (tavrel_page_api_facts): the commands that the compiled-in
  policy grants and to whom, the opener's URL scope, and the texts of refused calls, each got by
  sending the request through the real bridge;
- the page API's scripts (src/shell/page/page_api.js, src/opener/link_opener_api.js): which
  command each function sends, with which arguments;
- the TypeScript declarations (src/shell/page/tavrel.d.ts, src/opener/opener.d.ts): each
  function's parameters, its result and its documentation.

  page_api_reference.py --facts-from FACTS_PROGRAM --check    fails, with the difference, when
                                                              docs/page-api.md is not what this
                                                              renders
  page_api_reference.py --facts-from FACTS_PROGRAM --write    writes docs/page-api.md

A function without a declaration, a declaration without a function, or a function whose command
the host neither grants nor names stops the rendering with an error.
"""

import argparse
import difflib
import json
import os
import re
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REFERENCE = os.path.join(REPO, "docs", "page-api.md")
SHELL_SCRIPT = os.path.join(REPO, "src", "shell", "page", "page_api.js")
OPENER_SCRIPT = os.path.join(REPO, "src", "opener", "link_opener_api.js")
SHELL_TYPES = os.path.join(REPO, "src", "shell", "page", "tavrel.d.ts")
OPENER_TYPES = os.path.join(REPO, "src", "opener", "opener.d.ts")

IDENTIFIER = re.compile(r"'(plugin:[^']+)'")
# Stands for the keys of an options object that a function sends as they are.
OPTION_KEYS = "…options"
OPENERS = {"(": ")", "{": "}", "[": "]", "<": ">"}


class ReferenceError(Exception):
    pass


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def closing(text, start):
    """The index just past the bracket that closes the one at `start`; strings and comments are
    skipped, and for '<' only angle brackets count ('=>' being no bracket)."""
    if text[start] == "<":
        depth = 0
        for i in range(start, len(text)):
            if text[i] == "<":
                depth += 1
            elif text[i] == ">" and text[i - 1] != "=":
                depth -= 1
                if depth == 0:
                    return i + 1
        raise ReferenceError(f"no closing '>' for the one at {start}")
    stack = []
    i = start
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            i = text.index("\n", i)
            continue
        if text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        if c in "'\"`":
            i = text.index(c, i + 1) + 1
            continue
        if c in "({[":
            stack.append(OPENERS[c])
        elif c in ")}]":
            if not stack or stack.pop() != c:
                raise ReferenceError(f"unbalanced {c!r} at {i}")
            if not stack:
                return i + 1
        i += 1
    raise ReferenceError(f"no closing bracket for the one at {start}")


def top_level_keys(literal):
    """The keys of a JavaScript object literal's own level: '{ a: 1, b: f({c: 2}) }' -> [a, b]."""
    keys, depth, part = [], 0, ""
    for c in literal[1:-1] + ",":
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        if c == "," and depth == 0:
            found = re.match(r"\s*(\w+)\s*:", part)
            if found:
                keys.append(found.group(1))
            part = ""
        else:
            part += c
    return keys


# The page API scripts ---------------------------------------------------------------------------

def named_functions(source):
    """{name: body} of every `function name(...) {...}` in the script."""
    functions = {}
    for found in re.finditer(r"function (\w+)\s*\([^)]*\)\s*\{", source):
        body_start = found.end() - 1
        functions[found.group(1)] = source[body_start:closing(source, body_start)]
    return functions


def sent_arguments(body, functions):
    """The argument keys a function's request carries; optional ones end in '?'."""
    call = re.search(r"invoke\(\s*(?:'[^']*'|\w+)\s*,\s*", body)
    if call is None:
        # A function built on another one (`once` on `listen`): that one's request.
        for name, inner in functions.items():
            if re.search(rf"\b{name}\(", body) and name not in ("invoke",) and inner != body:
                if IDENTIFIER.search(inner) or re.search(r"\binvoke\(", inner):
                    return sent_arguments(inner, functions)
        raise ReferenceError(f"no request in {body[:60]!r}")
    rest = body[call.end():]
    keys = []
    if rest.startswith("withProgram("):
        literal_start = call.end() + len("withProgram(")
        keys = top_level_keys(body[literal_start:closing(body, literal_start)])
        keys += [k + "?" for k in re.findall(r"args\.(\w+)\s*=", functions["withProgram"])]
    elif rest.startswith("{"):
        keys = top_level_keys(body[call.end():closing(body, call.end())])
    elif rest.startswith("args"):
        made = re.search(r"const args = (\{)", body)
        if made is None:
            raise ReferenceError(f"no argument object in {body[:60]!r}")
        keys = top_level_keys(body[made.start(1):closing(body, made.start(1))])
        if "Object.keys(options)" in body:
            keys.append(OPTION_KEYS)
        keys += [k + "?" for k in re.findall(r"args\.(\w+)\s*=", body) if k not in keys
                 and not re.search(rf"args\.{k} !== undefined && args\.{k} !== null", body)]
    else:
        raise ReferenceError(f"cannot read the request of {body[:60]!r}")
    return keys


def script_functions(source, group_pattern):
    """{(group, function): (command identifier, argument keys)} of a page API script."""
    functions = named_functions(source)
    found = {}
    for group_match in re.finditer(group_pattern, source):
        group = group_match.group("group")
        start = group_match.end() - 1
        block = source[start:closing(source, start)]
        members = list(re.finditer(r"^ {6}(\w+): ", block, re.M))
        if not members:
            members = list(re.finditer(r"^ {6}(\w+): (\w+),?$", block, re.M))
        for index, member in enumerate(members):
            end = members[index + 1].start() if index + 1 < len(members) else len(block) - 1
            text = block[member.end():end].strip().rstrip(",")
            if re.fullmatch(r"\w+", text):
                text = functions[text]
            helper = re.match(r"(plain|labelled|onResource)\('([^']+)'(?:, '(\w+)')?\)$", text)
            if helper:
                kind, identifier, extra = helper.groups()
                keys = {"plain": [], "labelled": ["label?"],
                        "onResource": ["rid"] + ([extra] if extra else [])}[kind]
            else:
                identifiers = IDENTIFIER.findall(text)
                target = text
                if not identifiers:
                    # Built on a named function: its command.
                    for name, inner in functions.items():
                        if re.search(rf"\b{name}\(", text) and IDENTIFIER.search(inner):
                            identifiers, target = IDENTIFIER.findall(inner), inner
                            break
                if not identifiers:
                    raise ReferenceError(f"{group}.{member.group(1)} sends no command")
                identifier = identifiers[0]
                keys = sent_arguments(target, functions)
            found[(group, member.group(1))] = (identifier, keys)
    return found


# The TypeScript declarations --------------------------------------------------------------------

def comment_text(comment):
    """A doc comment as Markdown: its paragraphs apart, each "- " item of a list on a line."""
    paragraphs, current = [], []
    for line in comment.splitlines():
        line = re.sub(r"^\s*/?\*+/?\s?", "", line).rstrip()
        line = re.sub(r"\s*\*/$", "", line).strip()
        if not line:
            if current:
                paragraphs.append(current)
            current = []
        elif line.startswith("- ") or not current:
            current.append(line)
        else:
            current[-1] += " " + line
    if current:
        paragraphs.append(current)
    return "\n\n".join("\n".join(lines) for lines in paragraphs)


def declared_members(block):
    """[(name, signature, documentation)] of one interface body or group body, in order."""
    members = []
    i, doc = 1, ""
    while i < len(block) - 1:
        rest = block[i:]
        space = re.match(r"\s+", rest)
        if space:
            i += space.end()
            continue
        if rest.startswith("/**"):
            end = block.index("*/", i) + 2
            doc = comment_text(block[i:end])
            i = end
            continue
        if rest.startswith("//"):
            i = block.index("\n", i)
            continue
        member = re.match(r"(readonly\s+)?(\w+)(\??)\s*(<|\(|:)", rest)
        if member is None:
            raise ReferenceError(f"cannot read the declaration at {rest[:60]!r}")
        name = member.group(2)
        j = i + member.end() - 1
        if block[j] == "<":
            j = closing(block, j)
        if block[j] == "(":
            end = statement_end(block, closing(block, j))
            signature = " ".join(block[i:end].split())
            signature = re.sub(r",\s*\)", ")", re.sub(r"\(\s+", "(", signature))
            members.append((name, signature, doc))
            i = end + 1
        else:  # a group: `name: { ... };`
            body_start = block.index("{", j)
            body_end = closing(block, body_start)
            members.append((name, block[body_start:body_end], doc))
            i = block.index(";", body_end) + 1
        doc = ""
    return members


def statement_end(text, i):
    """The index of the ';' that ends the declaration, past any braces of its type."""
    while text[i] != ";":
        i = closing(text, i) if text[i] in "{([" else i + 1
    return i


def interface_body(source, name):
    found = re.search(rf"interface {name} \{{", source)
    if found is None:
        raise ReferenceError(f"no interface {name}")
    start = found.end() - 1
    return source[start:closing(source, start)]


def split_signature(signature):
    """(parameters, result) of 'name<T>(a: A, b?: B): Promise<R>'."""
    start = signature.index("(")
    if signature.find("<") != -1 and signature.find("<") < start:
        start = signature.index("(", closing(signature, signature.index("<")))
    end = closing(signature, start)
    result = signature[end:].lstrip(": ").strip()
    promised = re.fullmatch(r"Promise<(.*)>", result)
    return signature[start:end], promised.group(1) if promised else result


def declarations():
    """({group: (documentation, [(name, [signatures], documentation)])}, invoke's declaration)."""
    groups = {}
    invoke = None
    shell = interface_body(read(SHELL_TYPES), "TavrelPageApi")
    for name, body, doc in declared_members(shell):
        if body.startswith("{"):
            groups[name] = (doc, merge_overloads(declared_members(body)))
        elif name == "invoke":
            invoke = (body, doc)
    groups["opener"] = ("The link opener: `window.__TAVREL__.opener`.",
                        merge_overloads(declared_members(
                            interface_body(read(OPENER_TYPES), "OpenerApi"))))
    return groups, invoke


def merge_overloads(members):
    merged = []
    for name, signature, doc in members:
        if merged and merged[-1][0] == name:
            merged[-1][1].append(signature)
        else:
            merged.append((name, [signature], doc))
    return merged


# Rendering ----------------------------------------------------------------------------------------

def cell(text):
    return " ".join(text.split("\n")).replace("|", "\\|")


def code(text):
    """A code span for a table cell; one holding a backtick is fenced with two."""
    text = text.replace("|", "\\|")
    return f"`` {text} ``" if "`" in text else f"`{text}`"


def render(facts):
    groups, invoke = declarations()
    functions = script_functions(read(SHELL_SCRIPT), r"(?m)^ {4}(?P<group>\w+): \{$")
    functions.update(script_functions(read(OPENER_SCRIPT),
                                      r"(?P<group>opener)', \{\s*value: Object\.freeze\(\{"))
    granted = {entry["identifier"]: entry for entry in facts["granted"]}
    always = set(facts["always_allowed"])
    refusals = facts["refusals"]
    not_allowed = next(r for r in refusals if r["identifier"] == "plugin:window|set_title")
    template = not_allowed["text"].replace(not_allowed["identifier"], "{}")

    declared = {(group, name) for group, (_, members) in groups.items() for name, _, _ in members}
    for missing in sorted(declared - functions.keys()):
        raise ReferenceError(f"{'.'.join(missing)} is declared but the page API script lacks it")
    for missing in sorted(functions.keys() - declared):
        raise ReferenceError(f"{'.'.join(missing)} is in the page API script but not declared")

    wheres = {json.dumps(entry["where"], sort_keys=True) for entry in facts["granted"]}
    if len(wheres) != 1:
        raise ReferenceError("the grants differ between commands; the reference names one set")
    where = facts["granted"][0]["where"]

    out = []
    add = out.append
    add("# The page API: what a page of the service may call")
    add("")
    add("<!-- Rendered by docs/page_api_reference.py from the host's policy and the page API's "
        "scripts and declarations; a test fails when this file differs. Run "
        "`scripts/page-api-reference.sh` to write it again. -->")
    add("")
    add("The desktop program puts `window.__TAVREL__` on every top-level page it shows. Each "
        "function sends one request to the host and returns a Promise; a refused or failed call "
        "rejects with the message text, a string. The program's compiled-in policy refuses every "
        "command it does not grant.")
    add("")
    add("## Who may call")
    add("")
    origins = ", ".join(code(o) for o in where["origins"])
    windows = ", ".join(code(w) for w in where["windows"])
    add(f"Every granted command is granted alike: to pages in the window {windows} whose origin "
        f"is one of {origins} (\"local\": the pages that the host itself serves). The "
        f"service's address in this build is {code(facts['service_address'])}; a build for "
        "another address grants that address's host and its parent domain instead.")
    add("")
    if invoke is None:
        raise ReferenceError("TavrelPageApi declares no invoke")
    add(f"`{invoke[0]}`: {invoke[1]}")
    add("")
    add("## Refusals")
    add("")
    add("What the host answers to calls it refuses, each obtained by sending the request from "
        "the service's page through the host's bridge:")
    add("")
    add("| Case | Request | Rejects with |")
    add("|---|---|---|")
    for refusal in refusals:
        request = f"{refusal['identifier']} {json.dumps(refusal['args'], ensure_ascii=False)}"
        page = "" if refusal["page"] == facts["service_address"] else f" (from {refusal['page']})"
        add(f"| {cell(refusal['case'])}{cell(page)} | {code(request)} | {code(refusal['text'])} |")
    add("")
    # The declarations' paragraphs of bounds ("Bounds on ...:" and a list each), up to the first
    # blank line.
    bounds = re.search(r"^// Bounds on .*?\n\n", read(SHELL_TYPES), re.S | re.M)
    if bounds:
        for paragraph in re.split(r"^//\n", bounds.group(0), flags=re.M):
            lead, *items = re.split(r"^// - ", paragraph, flags=re.M)
            add(" ".join(re.sub(r"^// ?", "", l).strip() for l in lead.splitlines()).strip())
            add("")
            for item in items:
                add("- " + " ".join(re.sub(r"^// ?", "", l).strip()
                                    for l in item.splitlines()).strip())
            add("")

    used = set()
    add("## Functions and their commands")
    add("")
    add("Each group's functions, the command each one sends (`invoke` sends any command with the "
        "same effect), the arguments of that request (`?`: left out when not given), and what "
        "the call resolves with.")
    for group, (group_doc, members) in groups.items():
        add("")
        add(f"### `{group}`")
        add("")
        if group_doc:
            add(group_doc)
            add("")
        add("| Function | Command | Request arguments | Resolves with | Notes |")
        add("|---|---|---|---|---|")
        for name, signatures, doc in members:
            identifier, keys = functions[(group, name)]
            used.add(identifier)
            parameters = " / ".join(cell(split_signature(s)[0]) for s in signatures)
            result = split_signature(signatures[-1])[1]
            notes = doc
            if identifier not in granted and identifier not in always:
                if not re.fullmatch(r"plugin:[\w:]+\|\w+", identifier):
                    raise ReferenceError(f"{group}.{name} sends {identifier}")
                notes = (f"Not granted: always rejects with "
                         f"\"{template.format(identifier)}\". " + notes).strip()
            elif identifier in granted and "refused" in granted[identifier]:
                notes = f"Rejects with \"{granted[identifier]['refused']}\". " + notes
            arguments = ", ".join("the keys of `options`" if k == OPTION_KEYS else f"`{k}`"
                                  for k in keys) or "none"
            add(f"| `{name}{parameters}` | {code(identifier)} | {arguments} | "
                f"{code(result)} | {cell(notes)} |")

    add("")
    add("## Granted commands without a function")
    add("")
    add("Commands that the policy grants but no function of the page API sends; a page can send "
        "them with `invoke` only.")
    add("")
    add("| Command | Permission | Answer |")
    add("|---|---|---|")
    for identifier, entry in granted.items():
        if identifier in used:
            continue
        answer = (f"rejects with {code(entry['refused'])}" if "refused" in entry
                  else "runs")
        add(f"| {code(identifier)} | {code(entry['permission'])} | {answer} |")
    for identifier in sorted(always):
        add(f"| {code(identifier)} | none: always allowed | runs (see `ChannelFetchReply` in "
            "src/shell/page/tavrel.d.ts) |")

    add("")
    add("## The opener's URL scope")
    add("")
    add("`opener.openUrl` opens only URLs that match one of these patterns; any other URL is "
        "refused with \"Not allowed to open url <url>\" (see Refusals):")
    add("")
    for family, scope in facts["scopes"].items():
        for allowed in scope["allow"]:
            add(f"- allowed ({family}): {code(json.dumps(allowed, ensure_ascii=False))}")
        for denied in scope["deny"]:
            add(f"- refused ({family}): {code(json.dumps(denied, ensure_ascii=False))}")
    add("")
    add("## Every granted command")
    add("")
    add("| Command | Permission |")
    add("|---|---|")
    for identifier, entry in granted.items():
        add(f"| {code(identifier)} | {code(entry['permission'])} |")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--facts-from", required=True, help="the tavrel_page_api_facts program")
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    options = parser.parse_args()
    try:
        facts = json.loads(subprocess.run([options.facts_from], capture_output=False,
                                          stdout=subprocess.PIPE, check=True, text=True).stdout)
        text = render(facts)
    except (ReferenceError, subprocess.CalledProcessError, ValueError) as error:
        print(f"page_api_reference: {error}", file=sys.stderr)
        return 1
    if options.write:
        with open(REFERENCE, "w", encoding="utf-8") as out:
            out.write(text)
        return 0
    current = read(REFERENCE) if os.path.exists(REFERENCE) else ""
    if current == text:
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        current.splitlines(True), text.splitlines(True), "docs/page-api.md (committed)",
        "docs/page-api.md (rendered now)"))
    print("page_api_reference: docs/page-api.md is out of date; "
          "run scripts/page-api-reference.sh to write it again", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
