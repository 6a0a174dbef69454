#!/usr/bin/env python3
"""Writes a C++ probe that states every fact our OpenVR header declares, as static_asserts.

Reads clang's JSON syntax tree of platform/openvr/openvr.h (standard input) and writes, to standard
output, a program that includes our header and prints a translation unit of static_asserts: each
interface method's exact type, each exported or inline function's type, each typedef, each record's
field types, size, alignment and field offsets, each enumerator's enumeration and value, and each
integer constant's value. Types are spelled as the syntax tree spells them (qualified with vr::), so
the printed unit, compiled against another declaration of the API, fails wherever that declaration
differs. The interface version strings are left out: they name the API revision we speak, and the
daemons take them from whichever header they are built against.
"""
import json
import sys


def own_decls(tree):
    """The declarations of namespace vr, extern "C" blocks flattened into it."""
    for node in tree.get("inner", []):
        if node.get("kind") == "NamespaceDecl" and node.get("name") == "vr":
            for decl in node.get("inner", []):
                if decl.get("kind") == "LinkageSpecDecl":
                    yield from decl.get("inner", [])
                else:
                    yield decl


def qual_type(node):
    return node.get("type", {}).get("qualType", "")


def main():
    tree = json.load(sys.stdin)
    static = []  # facts the syntax tree already spells out
    probed = []  # (format, expression) pairs whose values the probe prints
    anonymous = None
    for decl in own_decls(tree):
        kind = decl.get("kind")
        name = decl.get("name")
        if decl.get("isImplicit"):
            continue
        if kind == "CXXRecordDecl" and decl.get("completeDefinition"):
            if not name:
                anonymous = decl  # named by the typedef that follows it
                continue
            record(static, probed, "vr::" + name, decl)
        elif kind == "TypedefDecl":
            if anonymous is not None and qual_type(decl).endswith(name):
                record(static, probed, "vr::" + name, anonymous)
                anonymous = None
            else:
                static.append(f"static_assert(std::is_same_v<vr::{name}, {qual_type(decl)}>);")
        elif kind == "EnumDecl" and name:
            for item in decl.get("inner", []):
                if item.get("kind") != "EnumConstantDecl":
                    continue
                constant = "vr::" + item["name"]
                static.append(f"static_assert(std::is_same_v<decltype({constant}), vr::{name}>);")
                probed.append((f"static_assert(static_cast<long long>({constant}) == %lldLL);",
                               f"static_cast<long long>({constant})"))
        elif kind == "VarDecl":
            if "char" in qual_type(decl):
                continue  # the interface version strings
            constant = "vr::" + name
            static.append(f"static_assert(std::is_same_v<decltype({constant}), {qual_type(decl)}>);")
            probed.append((f"static_assert(static_cast<unsigned long long>({constant}) == %lluULL);",
                           f"static_cast<unsigned long long>({constant})"))
        elif kind == "FunctionDecl":
            static.append(f"[[maybe_unused]] static auto* const check_{name} = "
                          f"static_cast<std::add_pointer_t<{qual_type(decl)}>>(&vr::{name});")

    out = sys.stdout
    out.write("// Generated: prints what our OpenVR header declares, as checks on another header.\n")
    out.write("#include <cstddef>\n#include <cstdio>\n#include <type_traits>\n#include <openvr.h>\n\n")
    out.write("static void line(const char* text) { std::puts(text); }\n\n")
    out.write("int main() {\n")
    out.write('  line("#include <cstddef>");\n  line("#include <cstdint>");\n')
    out.write('  line("#include <type_traits>");\n  line("#include <openvr.h>");\n')
    out.write('  line("template <class C, class F> using Member = F C::*;");\n')
    for text in static:
        out.write(f"  line({json.dumps(text)});\n")
    for fmt, expression in probed:
        out.write(f"  std::printf({json.dumps(fmt + chr(10))}, {expression});\n")
    out.write("  return 0;\n}\n")


def record(static, probed, qualified, decl):
    """A record's layout, and for an interface the exact type of each of its methods."""
    fields = [d for d in decl.get("inner", []) if d.get("kind") == "FieldDecl"]
    methods = [d for d in decl.get("inner", []) if d.get("kind") == "CXXMethodDecl"
               and not d.get("isImplicit")]
    for method in methods:
        static.append(f"[[maybe_unused]] static auto const check_{qualified[4:]}_{method['name']} = "
                      f"static_cast<Member<{qualified}, {qual_type(method)}>>(&{qualified}::{method['name']});")
    if methods:
        return  # an interface: its layout is the runtime's business
    for field in fields:
        static.append(f"static_assert(std::is_same_v<decltype({qualified}::{field['name']}), "
                      f"{qual_type(field)}>);")
        probed.append((f"static_assert(offsetof({qualified}, {field['name']}) == %zu);",
                       f"offsetof({qualified}, {field['name']})"))
    probed.append((f"static_assert(sizeof({qualified}) == %zu);", f"sizeof({qualified})"))
    probed.append((f"static_assert(alignof({qualified}) == %zu);", f"alignof({qualified})"))


if __name__ == "__main__":
    main()
