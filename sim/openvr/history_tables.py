#!/usr/bin/env python3
"""Writes the runtime module's interface objects for the interface versions of older OpenVR releases.

Usage: history_tables.py OUTDIR CURRENT_AST RELEASE=HEADER=HEADER_AST... -- INTERFACE...

CURRENT_AST is clang's JSON syntax tree of the OpenVR header the module is built against, each
HEADER_AST that of an older release's header HEADER (newest first). For every named interface whose
version an older header declares and the current header does not, OUTDIR/history_RELEASE.cpp gets
one object with that header's method table, in the header's own order. A method whose name, result
and parameter types match a method of the current header's interface, down to the fields of every
structure it passes, calls the current interface object (the values converted as their layouts
allow, the sizes checked when compiling); any other method is not simulated (one line in vrsim's
log) and writes its error, as not_simulated.py's methods do. A version that several releases declare
is written once, from the newest, and its method names must agree across them.
OUTDIR/history_served.cpp maps each such version to its object (vrsim::historyInterface).
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from not_simulated import find_classes, method_text, split_function_type  # noqa: E402

VR_NAME = re.compile(r"\bvr::(\w+)")


class Header:
    """The declarations of one header's namespace vr: records, typedefs, enums, interfaces, versions."""

    def __init__(self, tree, interfaces):
        self.records, self.typedefs, self.enums, self.by_id, self.versions = {}, {}, set(), {}, {}
        self.classes = {}
        find_classes(tree, set(interfaces), self.classes)
        for ns in tree.get("inner", []):
            if ns.get("kind") == "NamespaceDecl" and ns.get("name") == "vr":
                for node in ns.get("inner", []):
                    self.add(node)
        self.shapes = {}

    def add(self, node):
        kind, name = node.get("kind"), node.get("name", "")
        if kind == "CXXRecordDecl" and node.get("completeDefinition"):
            self.by_id[node["id"]] = node
            if name:
                self.records[name] = node
        elif kind in ("TypedefDecl", "TypeAliasDecl"):
            self.typedefs[name] = node
        elif kind == "EnumDecl":
            self.enums.add(name)
        elif kind == "VarDecl" and name.endswith("_Version"):
            literal = find_literal(node)
            if literal:
                self.versions[name[: -len("_Version")]] = literal

    def type_shape(self, text):
        """A type's text, each vr:: name in it replaced by what that name stands for."""
        parts = VR_NAME.split(text)
        return tuple(self.name_shape(p) if i % 2 else " ".join(p.split()) for i, p in enumerate(parts))

    def name_shape(self, name):
        if name not in self.shapes:
            self.shapes[name] = ("unknown", name)  # a cycle reads as itself
            self.shapes[name] = self.resolve(name)
        return self.shapes[name]

    def resolve(self, name):
        if name in self.enums:
            return ("enum", name)
        if name in self.records:
            return self.record_shape(self.records[name])
        if name in self.typedefs:
            for inner in self.typedefs[name].get("inner", []):
                owned = inner.get("ownedTagDecl")
                if owned and owned["id"] in self.by_id:
                    return self.record_shape(self.by_id[owned["id"]])
            return self.type_shape(self.typedefs[name]["type"]["qualType"])
        return ("unknown", name)

    def record_shape(self, node):
        fields = tuple((f["name"], self.type_shape(f["type"]["qualType"]))
                       for f in node.get("inner", []) if f.get("kind") == "FieldDecl")
        return ("union" if node.get("tagUsed") == "union" else "struct", fields)


def find_literal(node):
    if node.get("kind") == "StringLiteral":
        return json.loads(node["value"])
    for child in node.get("inner", []):
        found = find_literal(child)
        if found:
            return found
    return None


def compatible(old, new, grown=False):
    """Whether a value of shape `old` may be read as one of shape `new`. A union may have gained
    members and its members fields at their ends (`grown`): the union's size is checked when
    compiling, and every older member still reads as it did."""
    if isinstance(old, str) or isinstance(new, str):
        return old == new
    if is_record(old) and is_record(new) and new[0] == old[0]:
        if old[0] == "union":
            members = dict(new[1])
            return all(n in members and compatible(s, members[n], True) for n, s in old[1])
        if len(old[1]) > len(new[1]) or (len(old[1]) < len(new[1]) and not grown):
            return False
        return all(a[0] == b[0] and compatible(a[1], b[1]) for a, b in zip(old[1], new[1]))
    if is_record(old) or is_record(new) or old[0] in ("enum", "unknown") or new[0] in ("enum", "unknown"):
        return old == new
    return len(old) == len(new) and all(compatible(a, b, grown) for a, b in zip(old, new))


def is_record(shape):
    return len(shape) == 2 and shape[0] in ("struct", "union") and isinstance(shape[1], tuple)


def methods_of(node):
    return [m for m in node.get("inner", []) if m.get("kind") == "CXXMethodDecl" and m.get("pure")]


def params_of(method):
    return [(p["type"]["qualType"], p.get("name") or f"a{i}")
            for i, p in enumerate(x for x in method.get("inner", []) if x.get("kind") == "ParmVarDecl")]


def signature(header, method):
    result = split_function_type(method["type"]["qualType"])
    return [header.type_shape(result)] + [header.type_shape(t) for t, _ in params_of(method)]


def forwarded_text(interface, method, header, current, ns, checked):
    """The method calling the current interface object's method of the same name, or None."""
    name = method["name"]
    match = [m for m in methods_of(current.classes[interface]) if m["name"] == name]
    if len(match) != 1:
        return None
    now = match[0]
    old_sig, new_sig = signature(header, method), signature(current, now)
    if len(old_sig) != len(new_sig) or not all(compatible(a, b) for a, b in zip(old_sig, new_sig)):
        return None
    result = split_function_type(method["type"]["qualType"])
    new_params = params_of(now)
    params = params_of(method)
    for text in [result, method["type"]["qualType"]]:
        checked.update(VR_NAME.findall(text))
    args = ", ".join(f"abiCast<{nt}>({n})" for (_, n), (nt, _) in zip(params, new_params))
    call = f"now()->{name}({args})"
    body = f"    {call};\n" if result == "void" else f"    return abiCast<{old(result, ns)}>({call});\n"
    decl = f"{old(result, ns)} {name}({', '.join(f'{old(t, ns)} {n}' for t, n in params)})"
    return f"  {decl} override {{\n{body}  }}\n"


def old(text, ns):
    return VR_NAME.sub(lambda m: f"{ns}::{m.group(1)}", text)


def release_namespace(release):
    return "vr_" + re.sub(r"\W", "_", release)


def defined_macros(path):
    """The macros an OpenVR header defines (its include guards among them): forgotten before it is
    read after the current header, which defines them too."""
    with open(path) as f:
        return sorted(set(re.findall(r"^\s*#\s*define\s+(\w+)", f.read(), re.M)))


def write_release(out, release, path, objects, header, current, checked):
    ns = release_namespace(release)
    out.write(f"// Generated by sim/openvr/history_tables.py: the OpenVR {release} header's interface tables.\n")
    out.write("#include <openvr.h>\n\n#include \"history_abi.h\"\n\n")
    out.write(f"// The {release} header, its namespace renamed so that both headers' declarations coexist;\n")
    out.write("// its free functions are the library's, not this module's, and are left out.\n")
    out.write("".join(f"#undef {g}\n" for g in defined_macros(path)) + "#define OPENVR_INTERFACE_INTERNAL\n")
    out.write(f"#define VRHeadsetView {ns}_VRHeadsetView\n#define vr {ns}\n")
    out.write("#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Wunused-variable\"\n")
    out.write(f"#include <history/{release}/openvr.h>\n#pragma GCC diagnostic pop\n#undef vr\n#undef VRHeadsetView\n\n")
    out.write("#include \"not_simulated.h\"\n#include \"served.h\"\n\nnamespace vrsim {\nnamespace {\n")
    names = set()
    for interface, version, methods in objects:
        cls = f"{interface}_{version.split('_')[-1]}"
        names.add(cls)
        out.write(f"\nstruct {cls} : {ns}::{interface} {{\n")
        out.write(f"  static vr::{interface}* now() {{\n"
                  f"    return static_cast<vr::{interface}*>(servedInterface(vr::{interface}_Version));\n  }}\n")
        for m in methods:
            text = forwarded_text(interface, m, header, current, ns, checked)
            if text is None:
                text, _ = method_text(interface, m, set())
                text = old(text, ns)
            out.write(text)
        out.write("};\n")
    out.write("\n}  // namespace\n\n")
    for name in sorted(checked):
        if name in header.records or name in header.typedefs:
            out.write(f"static_assert(sizeof({ns}::{name}) == sizeof(vr::{name}) && "
                      f"alignof({ns}::{name}) == alignof(vr::{name}));\n")
    fn = f"history_{re.sub(chr(92) + 'W', '_', release)}"
    out.write(f"\nvoid* {fn}(const char* version) {{\n")
    for interface, version, _ in objects:
        cls = f"{interface}_{version.split('_')[-1]}"
        out.write(f"  static {cls} o{cls};\n"
                  f"  if (sameVersion(version, \"{version}\")) return static_cast<{ns}::{interface}*>(&o{cls});\n")
    out.write("  return nullptr;\n}\n\n}  // namespace vrsim\n")
    return fn


def main():
    args = sys.argv[1:]
    split = args.index("--")
    outdir, current_ast, releases, interfaces = args[0], args[1], args[2:split], args[split + 1:]
    with open(current_ast) as f:
        current = Header(json.load(f), interfaces)
    served = {current.versions.get(i) for i in interfaces}
    written = {}  # version -> (release, method names)
    functions = []
    for spec in releases:
        release, path, ast = spec.split("=", 2)
        with open(ast) as f:
            header = Header(json.load(f), interfaces)
        objects = []
        for interface in interfaces:
            version = header.versions.get(interface)
            if interface not in header.classes or not version or version in served:
                continue
            names = [m["name"] for m in methods_of(header.classes[interface])]
            if version in written:
                if written[version][1] != names:
                    raise SystemExit(f"history_tables.py: {version} of {release} differs from {written[version][0]}'s")
                continue
            written[version] = (release, names)
            objects.append((interface, version, methods_of(header.classes[interface])))
        with open(os.path.join(outdir, f"history_{release}.cpp"), "w") as out:
            functions.append(write_release(out, release, path, objects, header, current, set()))
    with open(os.path.join(outdir, "history_served.cpp"), "w") as out:
        out.write("// Generated by sim/openvr/history_tables.py: the older releases' interface versions.\n")
        out.write("#include \"served.h\"\n\nnamespace vrsim {\n\n")
        out.write("".join(f"void* {fn}(const char* version);\n" for fn in functions))
        out.write("\nvoid* historyInterface(const char* version) {\n")
        for fn in functions:
            out.write(f"  if (void* o = {fn}(version)) return o;\n")
        out.write("  return nullptr;\n}\n\n}  // namespace vrsim\n")


if __name__ == "__main__":
    main()
