#!/usr/bin/env bash
# Builds Debian's Mesa for the headset's GPU driver (freedreno, no LLVM: GBM, EGL, GLES) with its
# DRM shim, our patch to the shim applied (tools/drm-shim/mesa-MAJOR.MINOR.patch), and prints the
# installed tree's directory. The source comes from Debian's archive through apt-get source, with
# a private apt configuration (sources, lists and cache under the cache directory, the deb-src lines
# made from this machine's own apt sources); nothing of the machine's configuration changes.
#   scripts/mesa-shim.sh stable|backports
# stable is the release's own Mesa (22.3 on Debian 12), backports the newest in <codename>-backports.
# A tree is kept under ${XDG_CACHE_HOME:-$HOME/.cache}/tzo/mesa/VERSION-HASH, HASH covering the
# patch and this script, so a second run only reads the version from the lists and prints the path.
# Progress goes to standard error; the path alone to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 1 && ($1 == stable || $1 == backports) ]] || { echo "usage: $0 stable|backports" >&2; exit 2; }
which=$1
project=$PWD
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tzo
say() { echo "mesa-shim: $*" >&2; }
mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" "$cache/mesa" "$cache/src"

# Debian's python with its mako, whatever python an environment puts first on PATH.
export PATH=/usr/bin:/bin:/usr/sbin:/sbin

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || { say "no VERSION_CODENAME in /etc/os-release"; exit 1; }

# One run at a time reads and writes the private apt directory and builds a tree.
exec 9>"$cache/mesa/.lock"
flock 9

# deb-src lines for every Debian archive the machine's own sources name (one-line and deb822
# formats), and the backports suite of the archive that carries the release itself.
python3 - "$codename" >"$cache/apt/sources.list.new" <<'EOF'
import glob, re, sys
codename = sys.argv[1]
entries = []  # (uri, suites, components, signed_by)
def add(uri, suites, comps, signed):
    if uri.startswith(("http://", "https://")) and "debian" in uri:
        entries.append((uri, suites, comps, signed))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r"\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)", line)
        if m:
            opts = m.group(1) or ""
            signed = re.search(r"signed-by=(\S+?)\]?(\s|$)", opts)
            add(m.group(2), [m.group(3)], m.group(4).split(), signed.group(1).rstrip("]") if signed else "")
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in open(path).read().split("\n\n"):
        fields = {}
        for line in stanza.splitlines():
            if ":" in line and not line.startswith((" ", "#")):
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        for uri in fields.get("uris", "").split():
            add(uri, fields.get("suites", "").split(), fields.get("components", "main").split(), fields.get("signed-by", ""))
seen = set()
for uri, suites, comps, signed in entries:
    if codename in suites:
        suites = suites + [codename + "-backports"]
    opt = f"[signed-by={signed}] " if signed.startswith("/") else ""
    for suite in suites:
        # Binary lists only where a newer build tool may be needed.
        for kind in ("deb-src", "deb") if suite.endswith("-backports") else ("deb-src",):
            line = f"{kind} {opt}{uri} {suite} {' '.join(comps)}"
            if line not in seen:
                seen.add(line)
                print(line)
EOF
grep -q '^deb-src' "$cache/apt/sources.list.new" || { say "no Debian archive in this machine's apt sources"; exit 1; }
mv "$cache/apt/sources.list.new" "$cache/apt/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt/cache" -o APT::Sandbox::User=root)
# The lists are fetched once a day at most.
if [[ -z $(find "$cache/apt/lists" -maxdepth 1 -name '*_Sources*' -mmin -1440 2>/dev/null) ]]; then
  say "fetching the source lists"
  apt-get "${apt_opts[@]}" update -q >"$cache/apt/update.log" 2>&1 || { cat "$cache/apt/update.log" >&2; exit 1; }
fi
versions=$(apt-cache "${apt_opts[@]}" showsrc mesa 2>/dev/null | sed -n 's/^Version: //p')
if [[ $which == backports ]]; then
  version=$(grep -- '~bpo' <<<"$versions" | sort -V | tail -1 || true)
else
  version=$(grep -v -- '~bpo' <<<"$versions" | sort -V | tail -1 || true)
fi
[[ -n $version ]] || { say "no $which source of mesa in the lists"; exit 1; }
upstream=${version%%-*}
upstream=${upstream#*:}
patch_file=$project/tools/drm-shim/mesa-$(cut -d. -f1-2 <<<"$upstream").patch
[[ -f $patch_file ]] || { say "no shim patch for Mesa $upstream ($patch_file)"; exit 1; }
hash=$(cat "$patch_file" "$project/scripts/mesa-shim.sh" | sha256sum | cut -c1-12)
tree=$cache/mesa/$upstream-$hash
if [[ -f $tree/.done ]]; then
  echo "$tree"
  exit 0
fi

# Debian's build tools for this Mesa: its meson when the release's is too old for it, from the
# same archive, unpacked under the cache.
missing=()
for p in meson ninja-build bison flex python3-mako python3-yaml pkg-config libdrm-dev libexpat1-dev zlib1g-dev dpkg-dev; do
  # The native package of a library that a foreign architecture may also have.
  status=$(dpkg-query -W -f='${Status}' "$p:$(dpkg --print-architecture)" 2>/dev/null ||
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ -z ${CI:-} ]]; then
    say "missing Debian packages to build Mesa: ${missing[*]}"
    say "install them (apt-get install ${missing[*]}) or run with CI=true as root"
    exit 1
  fi
  [[ $(id -u) -eq 0 ]] || { say "installing ${missing[*]} needs root"; exit 1; }
  say "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

rm -rf "$tree.tmp"
mkdir -p "$tree.tmp"
work=$tree.tmp
trap 'rm -rf "$work"' EXIT
(cd "$cache/src" && apt-get "${apt_opts[@]}" source --download-only "mesa=$version" >"$work/source.log" 2>&1) ||
  { cat "$work/source.log" >&2; exit 1; }
say "unpacking mesa $version"
dpkg-source --no-check -x "$cache/src/mesa_${version#*:}.dsc" "$work/src" >"$work/unpack.log" 2>&1 ||
  { cat "$work/unpack.log" >&2; exit 1; }
patch -d "$work/src" -p1 --no-backup-if-mismatch -s <"$patch_file" || { say "$patch_file does not apply to Mesa $upstream"; exit 1; }

meson=(meson)
need=$(sed -n "s/.*meson_version *: *'>= *\([0-9.]*\)'.*/\1/p" "$work/src/meson.build" | head -1)
have=$(meson --version)
if [[ -n $need ]] && ! printf '%s\n%s\n' "$need" "$have" | sort -V -C; then
  say "Mesa $upstream needs meson $need (this release has $have): Debian's from $codename-backports"
  mkdir -p "$cache/tools" && rm -rf "$cache/tools/meson"
  (cd "$cache/tools" && rm -f meson_*.deb && apt-get "${apt_opts[@]}" download "meson/$codename-backports" >"$work/meson.log" 2>&1) ||
    { cat "$work/meson.log" >&2; exit 1; }
  dpkg-deb -x "$cache"/tools/meson_*.deb "$cache/tools/meson"
  export PYTHONPATH=$cache/tools/meson/usr/lib/python3/dist-packages
  meson=(python3 "$cache/tools/meson/usr/bin/meson")
fi

# glvnd is a boolean option in older trees, a feature in newer ones.
glvnd=-Dglvnd=disabled
for options in "$work/src"/meson_options.txt "$work/src"/meson.options; do
  [[ -f $options ]] && grep -A2 "'glvnd'," "$options" | grep -q "type *: *'boolean'" && glvnd=-Dglvnd=false
done
say "building Mesa $upstream (freedreno, GBM, EGL, GLES, the DRM shim) in $work"
# No fallback is ever downloaded: an optional dependency that is missing stays missing.
"${meson[@]}" setup "$work/build" "$work/src" --wrap-mode=nodownload -Dprefix="$tree" -Dlibdir=lib \
  -Dbuildtype=release -Dplatforms= -Dgallium-drivers=freedreno -Dvulkan-drivers= -Dllvm=disabled \
  -Dglx=disabled "$glvnd" -Degl=enabled -Dgbm=enabled -Dgles1=disabled -Dgles2=enabled \
  -Dopengl=true -Dshared-glapi=enabled -Dtools=drm-shim -Dvalgrind=disabled -Dlibunwind=disabled \
  -Dzstd=disabled -Dgallium-vdpau=disabled -Dgallium-va=disabled -Dgallium-xa=disabled \
  -Dlmsensors=disabled -Dbuild-tests=false >"$work/setup.log" 2>&1 || { tail -30 "$work/setup.log" >&2; exit 1; }
ninja -C "$work/build" >"$work/build.log" 2>&1 || { grep -E 'error|FAILED' "$work/build.log" | head -20 >&2; exit 1; }
rm -rf "$tree"
ninja -C "$work/build" install >"$work/install.log" 2>&1 || { tail -20 "$work/install.log" >&2; exit 1; }
echo "$version" >"$tree/.done"
echo "$tree"
