"""The guest of the real-driver tests: Debian's stock kernel and a busybox
initramfs with the serial, USB and 9p modules.

The kernel comes from Debian's package (the one linux-image-amd64 names),
fetched with apt-get download and unpacked into the cache folder; it is never
installed. Everything is made once and kept in the cache folder; a lock makes
parallel tests wait for the one that prepares it.
"""

import fcntl
import glob
import gzip
import hashlib
import lzma
import os
import shutil
import subprocess
import tempfile

# Modules the scenarios load, with what each needs (from modules.dep).
WANTED_MODULES = [
    # the FTDI adapter behind the xHCI controller
    "xhci-pci", "usbserial", "ftdi_sio",
    # cdc_acm through a USB gadget inside the guest
    "dummy_hcd", "g_serial", "usb_f_acm", "cdc-acm",
    # the host's root and the run's folder, shared over 9p
    "9p", "9pnet_virtio", "virtio_pci",
]

# Parts of the kernel package the guest needs.
PACKAGE_PARTS = [
    "./boot/vmlinuz-*",
    "./lib/modules/*/modules.builtin",
    "./lib/modules/*/modules.order",
    "./lib/modules/*/kernel/drivers/usb/*",
    "./lib/modules/*/kernel/drivers/tty/*",
    "./lib/modules/*/kernel/drivers/virtio/*",
    "./lib/modules/*/kernel/fs/configfs/*",
    "./lib/modules/*/kernel/fs/9p/*",
    "./lib/modules/*/kernel/net/9p/*",
    "./lib/modules/*/kernel/fs/netfs/*",
    "./lib/modules/*/kernel/fs/fscache/*",
]

INIT = """#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /usr/bin /usr/sbin /tmp /mnt
/bin/busybox mount -t proc proc /proc
/bin/busybox --install -s
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
sh /scenario.sh
echo "SCENARIO-END rc=$?"
poweroff -f
"""


class NoGuest(Exception):
    """No guest can run here; the message says why."""


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def kernel_package():
    """The kernel package Debian's linux-image-amd64 currently names. Without
    package lists (a machine whose lists were cleared) they are fetched once,
    as the set-up does before it installs anything."""
    for attempt in range(2):
        out = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], capture_output=True,
                             text=True).stdout
        for line in out.splitlines():
            words = line.split()
            if len(words) == 2 and words[0] == "Depends:" and \
                    words[1].startswith("linux-image-") and words[1][len("linux-image-")].isdigit():
                return words[1]
        if attempt == 0 and os.geteuid() == 0:
            subprocess.run(["apt-get", "update"], capture_output=True)
    raise NoGuest("apt-cache names no kernel package for linux-image-amd64 "
                  "(no package lists: run apt-get update)")


def fetch_kernel(cache):
    """Unpacks the kernel package into cache/kernel; returns (root, version)."""
    root = os.path.join(cache, "kernel")
    done = os.path.join(root, ".unpacked")
    if not os.path.exists(done):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        package = kernel_package()
        with tempfile.TemporaryDirectory(dir=cache) as tmp:
            try:
                run(["apt-get", "download", package], cwd=tmp)
            except subprocess.CalledProcessError as e:
                raise NoGuest(f"apt-get download {package} failed: {e.stderr.strip()}")
            deb = glob.glob(os.path.join(tmp, "*.deb"))[0]
            tar = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
            run(["tar", "-x", "-C", root, "--wildcards"] + PACKAGE_PARTS, stdin=tar.stdout)
            if tar.wait() != 0:
                raise NoGuest(f"dpkg-deb could not unpack {deb}")
        version = os.listdir(os.path.join(root, "lib", "modules"))[0]
        # The package has no module dependency list: depmod makes it at install.
        run(["busybox", "depmod", "-b", root, version])
        extract_vmlinux(glob.glob(os.path.join(root, "boot", "vmlinuz-*"))[0],
                        os.path.join(root, "vmlinux"))
        open(done, "w").close()
    version = os.listdir(os.path.join(root, "lib", "modules"))[0]
    return root, version


def extract_vmlinux(bzimage, out):
    """The compressed ELF kernel inside the bzImage: booted directly (PVH),
    it skips real mode and the decompressor, which are slow under emulation."""
    data = open(bzimage, "rb").read()
    start = data.find(b"\xfd7zXZ\x00")
    if start < 0:
        raise NoGuest(f"{bzimage} holds no xz-compressed kernel")
    d = lzma.LZMADecompressor(format=lzma.FORMAT_XZ)
    elf = d.decompress(data[start:])
    if not elf.startswith(b"\x7fELF"):
        raise NoGuest(f"{bzimage}: the compressed kernel is no ELF file")
    with open(out + ".tmp", "wb") as f:
        f.write(elf)
    os.replace(out + ".tmp", out)


def module_closure(root, version):
    """Every module file the wanted modules need, relative to the modules folder."""
    moddir = os.path.join(root, "lib", "modules", version)
    deps = {}
    for line in open(os.path.join(moddir, "modules.dep")):
        path, _, rest = line.partition(":")
        deps[path] = rest.split()
    by_name = {}
    for path in deps:
        name = os.path.basename(path).split(".ko")[0]
        by_name[name] = path
        by_name[name.replace("-", "_")] = path
    needed = set()
    for name in WANTED_MODULES:
        path = by_name.get(name) or by_name.get(name.replace("-", "_"))
        if path is None:
            builtin = open(os.path.join(moddir, "modules.builtin")).read()
            if f"/{name}.ko" in builtin or f"/{name.replace('_', '-')}.ko" in builtin:
                continue
            raise NoGuest(f"the guest kernel {version} has no module {name}")
        needed.add(path)
        needed.update(deps[path])
    return moddir, sorted(needed)


def build_base(cache, root, version):
    """The initramfs without the scenario: busybox, /init, the modules. Its
    name carries what it is made of, so a change here makes a new one."""
    recipe = hashlib.sha1(repr((version, WANTED_MODULES, INIT)).encode()).hexdigest()[:12]
    out = os.path.join(cache, f"base-{recipe}.cpio.gz")
    if os.path.exists(out):
        return out
    for old in glob.glob(os.path.join(cache, "base-*.cpio.gz")):
        os.remove(old)
    moddir, modules = module_closure(root, version)
    with tempfile.TemporaryDirectory(dir=cache) as stage:
        # The guest's / is this folder: others than root must enter it.
        os.chmod(stage, 0o755)
        for d in ["bin", "sbin", "usr/bin", "usr/sbin", "proc", "sys", "dev", "tmp", "etc", "mnt"]:
            os.makedirs(os.path.join(stage, d), exist_ok=True)
        os.chmod(os.path.join(stage, "tmp"), 0o1777)
        shutil.copy("/bin/busybox", os.path.join(stage, "bin", "busybox"))
        with open(os.path.join(stage, "init"), "w") as f:
            f.write(INIT)
        os.chmod(os.path.join(stage, "init"), 0o755)
        with open(os.path.join(stage, "etc", "passwd"), "w") as f:
            f.write("root:x:0:0::/:/bin/sh\nuser:x:1000:1000::/:/bin/sh\n")
        with open(os.path.join(stage, "etc", "group"), "w") as f:
            f.write("root:x:0:\nuser:x:1000:\n")
        target = os.path.join(stage, "lib", "modules", version)
        for rel in modules:
            os.makedirs(os.path.join(target, os.path.dirname(rel)), exist_ok=True)
            shutil.copy(os.path.join(moddir, rel), os.path.join(target, rel))
        for f in ["modules.builtin", "modules.order"]:
            shutil.copy(os.path.join(moddir, f), os.path.join(target, f))
        run(["busybox", "depmod", "-b", stage, version])
        pack(stage, out)
    return out


def pack(folder, out, names=None):
    """A gzip'd newc cpio of folder (every piece gzip'd: an uncompressed cpio
    appended to a compressed one is ignored unless it happens to be aligned)."""
    listing = names if names is not None else run(
        ["find", ".", "-print"], cwd=folder).stdout.split("\n")
    data = "\n".join(n for n in listing if n) + "\n"
    cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=folder, input=data.encode(),
                          capture_output=True, check=True).stdout
    with open(out + ".tmp", "wb") as f:
        f.write(gzip.compress(cpio, compresslevel=1))
    os.replace(out + ".tmp", out)


def prepare(cache):
    """Makes (or finds) the guest: returns (vmlinux, base initramfs).
    Raises NoGuest when it cannot be made here."""
    for tool in ["qemu-system-x86_64", "busybox", "cpio", "apt-get", "dpkg-deb"]:
        if shutil.which(tool) is None:
            raise NoGuest(f"{tool} is missing (the set-up installs qemu-system-x86, "
                          "busybox-static and cpio)")
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        root, version = fetch_kernel(cache)
        base = build_base(cache, root, version)
    return os.path.join(root, "vmlinux"), base


def initrd_with(base, scenario_text, out):
    """The base initramfs with /scenario.sh appended."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "scenario.sh"), "w") as f:
            f.write(scenario_text)
        piece = os.path.join(d, "scenario.cpio.gz")
        pack(d, piece, ["scenario.sh"])
        with open(out, "wb") as f:
            f.write(open(base, "rb").read())
            f.write(open(piece, "rb").read())
