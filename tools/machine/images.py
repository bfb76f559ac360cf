"""Disk images of the machine: a USB stick and a GPT disk with a real boot loader.

Both are FAT volumes that mtools opens, so tests and users can put files on them without mounting anything.
"""

import os
import shutil
import stat
import subprocess
import tempfile
from pathlib import Path

SECTOR = 512
USB_SECTORS = 131072  # 64 MiB, one FAT volume over the whole image
DISK_SECTORS = 262144  # 128 MiB
ESP_FIRST = 2048  # 1 MiB in, as partitioning tools align
ESP_SECTORS = 245760  # 120 MiB
BOOT_LOADER = Path("/usr/lib/systemd/boot/efi/systemd-bootx64.efi")
BUSYBOX = Path("/bin/busybox")
KERNEL_PACKAGE = "linux-image-amd64"


def _mtools_env():
    return dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="0")


def _run(command, **kwargs):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, env=_mtools_env(), **kwargs)


def make_usb_image(path, files=None, label="KOVA-USB"):
    """A FAT stick. `files` maps names on the stick ("EFI/BOOT/X.EFI") to bytes or to host paths."""
    path = Path(path)
    path.unlink(missing_ok=True)
    _run(["mformat", "-C", "-i", str(path), "-T", str(USB_SECTORS), "-h", "16", "-s", "32", "-v", label, "::"])
    if files:
        put_files(str(path), files)
    return path


def put_files(image, files):
    """Copies files into a FAT image (an mtools image name, which may carry an @@offset), making folders."""
    folders = {"/".join(name.strip("/").split("/")[:depth]) for name in files
               for depth in range(1, name.strip("/").count("/") + 1)}
    for folder in sorted(folders, key=lambda f: f.count("/")):
        # mmd fails on a folder that is there already, which is fine.
        subprocess.run(["mmd", "-i", image, "::/" + folder], env=_mtools_env(), stdin=subprocess.DEVNULL,
                       capture_output=True)
    with tempfile.TemporaryDirectory(prefix="kova-files-") as scratch:
        for index, (name, content) in enumerate(files.items()):
            source = Path(content) if isinstance(content, (str, Path)) else Path(scratch) / str(index)
            if isinstance(content, (bytes, bytearray)):
                source.write_bytes(content)
            _run(["mcopy", "-o", "-i", image, str(source), "::/" + name.strip("/")])


def list_files(image):
    """The names of all files on a FAT image, with their folders."""
    out = subprocess.run(["mdir", "-/", "-b", "-i", str(image), "::/"], capture_output=True, text=True,
                         env=_mtools_env(), check=True).stdout
    return sorted(line.removeprefix("::/").strip() for line in out.splitlines() if line.strip())


def read_file(image, name):
    return subprocess.run(["mtype", "-i", str(image), "::/" + name.strip("/")], capture_output=True,
                          env=_mtools_env(), check=True).stdout


def cache_folder():
    """Downloads shared by every worktree, beside the third-party builds."""
    folder = Path(os.environ.get("KOVA_CACHE", Path.home() / ".cache" / "kova-setup")) / "machine"
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def debian_kernel(progress=print):
    """Debian's kernel as an EFI file, fetched once into the cache; None when it cannot be had."""
    cached = cache_folder() / "vmlinuz"
    if cached.exists():
        return cached
    apt = ["apt-get", "-q", "-o", "APT::Sandbox::User=root"] if os.geteuid() == 0 else ["apt-get", "-q"]
    depends = subprocess.run(["apt-cache", "depends", "--no-recommends", "--no-suggests", KERNEL_PACKAGE],
                             capture_output=True, text=True).stdout
    real = [line.split(":", 1)[1].strip() for line in depends.splitlines() if line.strip().startswith("Depends:")]
    if not real:
        return None
    progress(f"==> Fetching Debian's kernel ({real[0]}), once")
    with tempfile.TemporaryDirectory(prefix="kova-kernel-") as scratch:
        if subprocess.run([*apt, "download", real[0]], cwd=scratch, stdin=subprocess.DEVNULL).returncode != 0:
            return None
        deb = next(Path(scratch).glob("*.deb"))
        subprocess.run(["dpkg-deb", "-x", str(deb), scratch + "/root"], check=True)
        kernels = sorted(Path(scratch, "root", "boot").glob("vmlinuz-*"))
        if not kernels:
            return None
        shutil.copyfile(kernels[0], str(cached) + ".part")
        os.replace(str(cached) + ".part", cached)
    return cached


_INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mkdir -p /proc /sys /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo
echo "Linux is up on the Kova test machine. 'poweroff -f' turns the machine off."
# Each prompt is also announced on the serial port, so that a test types only once the shell reads.
export PS1='$(echo kova-shell-prompt >/dev/ttyS0)# '
exec setsid cttyhack sh
"""
# What the shell writes to the serial port with each prompt.
SHELL_PROMPT = b"kova-shell-prompt"


def _cpio_newc(entries):
    """An uncompressed initramfs archive. `entries` are (name, mode, bytes)."""
    out = bytearray()

    def add(name, mode, data, number):
        encoded = name.encode() + b"\0"
        fields = [number, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0]
        out.extend(b"070701" + b"".join(b"%08X" % f for f in fields) + encoded)
        out.extend(b"\0" * (-len(out) % 4))
        out.extend(data)
        out.extend(b"\0" * (-len(out) % 4))

    for number, (name, mode, data) in enumerate(entries, start=1):
        add(name, mode, data, number)
    add("TRAILER!!!", 0, b"", 0)
    return bytes(out)


def initramfs():
    """A tiny user space: busybox and a shell on the screen."""
    directory = stat.S_IFDIR | 0o755
    program = stat.S_IFREG | 0o755
    return _cpio_newc([("bin", directory, b""), ("dev", directory, b""), ("proc", directory, b""),
                       ("sys", directory, b""), ("bin/busybox", program, BUSYBOX.read_bytes()),
                       ("init", program, _INIT.encode())])


def make_boot_disk(path, progress=print):
    """A GPT disk whose EFI system partition holds systemd-boot and, when it can be fetched, Debian's kernel with a
    loader entry for it."""
    path = Path(path)
    path.unlink(missing_ok=True)
    with open(path, "wb") as disk:
        disk.truncate(DISK_SECTORS * SECTOR)
    _run(["sgdisk", "-n", f"1:{ESP_FIRST}:{ESP_FIRST + ESP_SECTORS - 1}", "-t", "1:ef00",
          "-c", "1:EFI system partition", str(path)], capture_output=True)
    esp = f"{path}@@{ESP_FIRST * SECTOR}"
    _run(["mformat", "-i", esp, "-T", str(ESP_SECTORS), "-h", "16", "-s", "32", "-H", str(ESP_FIRST),
          "-v", "ESP", "::"])
    files = {"EFI/BOOT/BOOTX64.EFI": BOOT_LOADER, "EFI/systemd/systemd-bootx64.efi": BOOT_LOADER,
             "loader/loader.conf": b"timeout 3\ndefault debian.conf\n"}
    kernel = debian_kernel(progress)
    if kernel:
        files["vmlinuz"] = kernel
        files["initrd.img"] = initramfs()
        files["loader/entries/debian.conf"] = (b"title Debian GNU/Linux\nlinux /vmlinuz\ninitrd /initrd.img\n"
                                               b"options console=ttyS0 console=tty0 quiet\n")
    put_files(esp, files)
    return path
