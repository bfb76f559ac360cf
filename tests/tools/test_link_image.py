"""The image link refuses code that the firmware cannot run, and makes a PE file of code that it can."""
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
LINK = ROOT / "cmake" / "link_image.sh"
SCRIPT = ROOT / "cmake" / "efi.lds"


def link(tmp_path: Path, body: str, extra: str = "") -> subprocess.CompletedProcess:
    source = tmp_path / "entry.s"
    source.write_text(f"""
  .text
  .globl KovaImageStart
KovaImageStart:
  {body}
  ret
{extra}
  .section .note.GNU-stack,"",@progbits
""")
    subprocess.run(["as", "-o", tmp_path / "entry.o", source], check=True)
    subprocess.run(["ar", "rcs", tmp_path / "libentry.a", tmp_path / "entry.o"], check=True)
    return subprocess.run([LINK, tmp_path / "x", "bsdrv", SCRIPT, ROOT / "tools" / "pe_resource.py", "-", "--",
                           tmp_path / "libentry.a"], capture_output=True, text=True)


def test_clean_code_becomes_a_boot_service_driver(tmp_path):
    result = link(tmp_path, "xor %eax, %eax")
    assert result.returncode == 0, result.stderr
    pe = (tmp_path / "x.efi").read_bytes()
    assert pe[:2] == b"MZ"
    header = int.from_bytes(pe[0x3C:0x40], "little")
    assert pe[header:header + 4] == b"PE\0\0"
    assert int.from_bytes(pe[header + 24 + 68:header + 24 + 70], "little") == 11  # EFI boot service driver


@pytest.mark.parametrize("body, extra, reason", [
    ("mov %fs:0, %rax", "", "thread pointer"),
    ("mov %rax, -0x8(%rsp)", "", "red zone"),
    ("syscall", "", "system call"),
    ("vmovdqa %ymm0, %ymm1", "", "AVX"),
    ("lea tls_value@tpoff(%rax), %rax", '  .section .tbss,"awT",@nobits\ntls_value:\n  .zero 8', "thread_local"),
])
def test_forbidden_code_fails_the_link(tmp_path, body, extra, reason):
    result = link(tmp_path, body, extra)
    assert result.returncode != 0, reason
    assert not (tmp_path / "x.efi").exists()
