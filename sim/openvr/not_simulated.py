#!/usr/bin/env python3
"""Writes, for each named OpenVR interface, a complete implementation in which no method is simulated.

Reads clang's JSON syntax tree of the OpenVR header the runtime module is built against (standard
input) and writes a C++ header (standard output) with one struct `NotSimulated<Interface>` per
interface named on the command line. Every pure virtual method of that interface, in the header's
own order, is overridden: it calls vrsim::notSimulated("Interface::Method") (one line in vrsim's
log per method), writes the error into each error output, zeroes every other output (a buffer as
long as the size parameter after it says; a method that frees or releases what it is given keeps
it) and returns the interface's error for the method's result type, or an empty value.
The hand-written interface objects derive from these (as `<Interface>Base`) and override what
vrsim simulates, so the method table handed out is always the header's exactly.

An argument --free=Interface::Method names a method that the module's own sources simulate as
the free function sdk_Interface::Method (declared here, so its signature is the header's): methods
that only the SDK's header declares.

With --calls first, writes instead the tests' table of every method of those interfaces, each
called with zero and null arguments; --declared-only then leaves out those the header does not
declare (an older release's header).
"""
import json
import re
import sys

# The error a method of each result type returns when it is not simulated.
ERRORS = {
    "vr::EVROverlayError": "vr::VROverlayError_RequestFailed",
    "vr::EVRCompositorError": "vr::VRCompositorError_RequestFailed",
    "vr::EVRInputError": "vr::VRInputError_NoData",
    "vr::EVRRenderModelError": "vr::VRRenderModelError_NotSupported",
    "vr::EVRFirmwareError": "vr::VRFirmwareError_Fail",
    "vr::ETrackedPropertyError": "vr::TrackedProp_NotYetAvailable",
    "vr::EVRInitError": "vr::VRInitError_Init_InterfaceNotFound",
    "vr::TrackedDeviceIndex_t": "vr::k_unTrackedDeviceIndexInvalid",
    "vr::EVRSettingsError": "vr::VRSettingsError_IPCFailed",
    "vr::EVRApplicationError": "vr::VRApplicationError_NotImplemented",
    "vr::EVRNotificationError": "vr::VRNotificationError_ServiceUnavailable",
    "vr::EVRTrackedCameraError": "vr::VRTrackedCameraError_OperationFailed",
}


# A parameter that gives the size of the buffer before it: in bytes when named so, or when it is a
# size of anything but characters; else in elements.
SIZE_NAME = re.compile(r"(size|count|bytes|len|^unc|^cch|^cb|^nc)", re.I)
BYTES_NAME = re.compile(r"(bytes|^uncb|^cb)", re.I)
INTEGER = {"uint32_t", "uint64_t", "int32_t", "int", "unsigned int", "size_t"}
# Methods whose writable pointers are the caller's inputs: what they set, update, show, import,
# free or release.
TAKES_INPUTS = ("Set", "Update", "Show", "Import", "Free", "Release")


def output_zeroing(method_name, params):
    """The statements that zero a method's outputs: every pointer to something writable, except the
    error outputs (they get the error), a Vulkan object (the caller's, and incomplete here), an
    array sized by a count the caller passes by pointer (only the count is zeroed), and the
    pointers of methods that take inputs so."""
    if method_name.startswith(TAKES_INPUTS):
        return ""
    out = ""
    for i, (ptype, pname) in enumerate(params):
        if not ptype.endswith("*"):
            continue
        pointee = ptype[:-1].strip()
        writable = not pointee.startswith("const ") or pointee.endswith("*")
        if not writable or pointee.endswith("const") or pointee in ERRORS or pointee.startswith("Vk"):
            continue
        before = params[i - 1] if i > 0 else None
        if before and before[0].endswith("*") and SIZE_NAME.search(before[1]):
            continue
        after = params[i + 1] if i + 1 < len(params) else None
        if after and after[0] in INTEGER and SIZE_NAME.search(after[1]):
            chars = pointee in ("char", "void")
            inbytes = BYTES_NAME.search(after[1]) or ("size" in after[1].lower() and not chars)
            out += f"    zeroOutput({pname}, {after[1]}, {'true' if inbytes else 'false'});\n"
        elif pointee != "void":
            out += f"    zeroOutput({pname});\n"
    return out


def split_function_type(qual):
    """'R (A, B)' -> 'R': the result type, before the parameter list's opening bracket."""
    depth = 0
    for i in range(len(qual) - 1, -1, -1):
        if qual[i] == ")":
            depth += 1
        elif qual[i] == "(":
            depth -= 1
            if depth == 0:
                return qual[:i].strip()
    raise SystemExit(f"not_simulated.py: cannot read the function type {qual!r}")


def find_classes(node, names, found):
    if node.get("kind") == "CXXRecordDecl" and node.get("name") in names and node.get("completeDefinition"):
        found[node["name"]] = node
    for child in node.get("inner", []):
        find_classes(child, names, found)


def method_text(interface, method, free):
    name = method["name"]
    result = split_function_type(method["type"]["qualType"])
    if f"{interface}::{name}" in free:
        params = [(p["type"]["qualType"], p.get("name") or f"a{i}")
                  for i, p in enumerate(x for x in method.get("inner", []) if x.get("kind") == "ParmVarDecl")]
        decl = f"{result} {name}({', '.join(f'{t} {n}' for t, n in params)})"
        args = ", ".join(n for _, n in params)
        return f"  {decl} override {{ return sdk_{interface}::{name}({args}); }}\n", f"{decl};\n"
    params = []
    outs = []
    for i, p in enumerate(x for x in method.get("inner", []) if x.get("kind") == "ParmVarDecl"):
        ptype = p["type"]["qualType"]
        pname = p.get("name") or f"a{i}"
        params.append(f"{ptype} {pname}")
        pointee = ptype[:-1].strip() if ptype.endswith("*") else ""
        if pointee in ERRORS and pointee.startswith("vr::E"):
            outs.append(f"    if ({pname}) *{pname} = {ERRORS[pointee]};\n")
    named = [(p.rsplit(" ", 1)[0], p.rsplit(" ", 1)[1]) for p in params]
    body = f'    notSimulated("{interface}::{name}");\n' + "".join(outs) + output_zeroing(name, named)
    if result == "void":
        pass
    elif result == "bool":
        body += "    return false;\n"
    elif result == "const char *":
        body += '    return "";\n'
    elif result.endswith("*"):
        body += "    return nullptr;\n"
    elif result in ERRORS:
        body += f"    return {ERRORS[result]};\n"
    else:
        body += f"    return {result}{{}};\n"
    unused = "".join(f"    (void){p.split()[-1]};\n" for p in params)
    return f"  {result} {name}({', '.join(params)}) override {{\n{unused}{body}  }}\n", ""


def zero_argument(ptype):
    return f"static_cast<{ptype}>(nullptr)" if ptype.endswith("*") else f"std::type_identity_t<{ptype}>{{}}"


def write_calls(out, names, found):
    """Tests' tables: every method of each interface, called with zero and null arguments."""
    out.write("// Generated from the OpenVR header by sim/openvr/not_simulated.py --calls.\n#pragma once\n\n")
    out.write("#include <openvr.h>\n\n#include <type_traits>\n#include <vector>\n\n")
    out.write("struct MethodCall {\n  const char* name;  // Interface::Method\n  void (*call)(void* object);\n};\n\n")
    out.write("struct InterfaceCalls {\n  const char* interface;\n  const char* version;\n"
              "  std::vector<MethodCall> methods;  // in the method table's order\n};\n\n")
    out.write("inline std::vector<InterfaceCalls> interfaceCalls() {\n  return {\n")
    for interface in names:
        out.write(f'    {{"{interface}", vr::{interface}_Version, {{\n')
        for m in found[interface].get("inner", []):
            if m.get("kind") != "CXXMethodDecl" or not m.get("pure"):
                continue
            args = ", ".join(zero_argument(p["type"]["qualType"])
                             for p in m.get("inner", []) if p.get("kind") == "ParmVarDecl")
            out.write(f'      {{"{interface}::{m["name"]}", [](void* o) {{ '
                      f'(void)static_cast<vr::{interface}*>(o)->{m["name"]}({args}); }}}},\n')
        out.write("    }},\n")
    out.write("  };\n}\n")


def main():
    args = sys.argv[1:]
    calls = bool(args) and args[0] == "--calls"
    if calls:
        args = args[1:]
    free = {a.split("=", 1)[1] for a in args if a.startswith("--free=")}
    names = [a for a in args if not a.startswith("--")]
    tree = json.load(sys.stdin)
    found = {}
    find_classes(tree, set(names), found)
    out = sys.stdout
    if calls and "--declared-only" in args:
        names = [n for n in names if n in found]
    missing = [n for n in names if n not in found]
    if missing:
        raise SystemExit(f"not_simulated.py: the header declares no interface {missing[0]}")
    if calls:
        write_calls(out, names, found)
        return
    out.write("// Generated from the OpenVR header by sim/openvr/not_simulated.py.\n#pragma once\n\n")
    out.write("#include <openvr.h>\n\n#include \"not_simulated.h\"\n\nnamespace vrsim {\n")
    for interface in names:
        methods, declarations = [], []
        for m in found[interface].get("inner", []):
            if m.get("kind") == "CXXMethodDecl" and m.get("pure"):
                text, declaration = method_text(interface, m, free)
                methods.append(text)
                if declaration:
                    declarations.append(declaration)
        if declarations:
            out.write(f"\n// Simulated in the runtime module's own sources.\nnamespace sdk_{interface} {{\n")
            out.write("".join(declarations) + "}\n")
        out.write(f"\nstruct NotSimulated{interface} : vr::{interface} {{\n")
        out.write("".join(methods))
        out.write("};\n")
        out.write(f"using {interface}Base = NotSimulated{interface};\n")
    out.write("\n}  // namespace vrsim\n")


if __name__ == "__main__":
    main()
